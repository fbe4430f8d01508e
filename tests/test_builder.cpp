// The month closing: the files of each mode in their order, the warnings, the
// closed stamp, the sweep of this month's old account documents, and failures
// that leave the month open.
#include "builder.h"

#include "csv_read.h"
#include "errors.h"
#include "files.h"
#include "report_fixtures.h"
#include "report_pdf_fixtures.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "xlsx_read.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace belvaro;
using namespace belvaro::builder;
using belvaro::testing::make_entry;

namespace {

// A clock that moves on by one minute at every reading.
int ticks = 0;
// The first reading after a reset is 09:00 on 2026-11-02, the second 09:01. Two stamps read
// separately in one test therefore differ, so equal stamps must come from the same reading.
LocalTime stepping_clock() { return {QDate(2026, 11, 2), QTime(9, 0).addSecs(60 * ticks++)}; }

// Every test starts with a fresh temporary folder, a client with three accounts in its chart and a
// saved, open October 2026 of five entries: four to be booked and one in review. The output folder
// is not created here, so tests that plant files in it make it first.
class BuildMonthTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ticks = 0;
        set_clock_for_tests(stepping_clock);
        QDir().mkpath(dir.filePath("belege"));
        client = std::make_shared<Client>();
        client->name = "Muster AG";
        client->folder = dir.filePath("kunde");
        client->accounts = {{"6500", "Buero"}, {"6640", "Reisespesen"}, {"6940", "Bankspesen"}};
        month = std::make_shared<Project>(belvaro::testing::make_month(2026, 10));
        // Must be the path the client derives for this period, since the closing tool is given
        // only the client folder, year and month. The test of the tool asserts that the two agree.
        month->output_dir = dir.filePath("kunde/perioden/2026-10");
        // Numbered by date: b 1, a 2 with its card fee, c 3 (its file is missing).
        month->entries = {receipt("a.pdf", "2026-10-14", "6640"), receipt("b.pdf", "2026-10-03", "6500"),
                          receipt("c.pdf", "2026-10-20", "", false),
                          make_entry({.file = "fee.pdf", .date = "2026-10-14", .brutto = 2.0, .rate = 0, .account = "6940",
                                      .kind = "fee", .linked_to = "a.pdf", .path = dir.filePath("belege/fee.pdf")}),
                          make_entry({.file = "r.pdf", .status = "review", .brutto = 9.0, .path = dir.filePath("belege/r.pdf")})};
        // receipt() draws only its own files, so the fee's file is drawn here. r.pdf is never
        // drawn, and the mode test expects no warning about it.
        fixtures::write(dir.filePath("belege/fee.pdf"), fixtures::receipt_pdf(1, "fee"));
        // Puts the open month on disk, so that after a failed closing the stored state can be
        // compared with the object.
        month->save();
        ASSERT_TRUE(month->closed_at.isEmpty());
    }
    // The clock is set outside the fixture object and would outlive the test, so it is taken out
    // again.
    void TearDown() override { set_clock_for_tests(nullptr); }

    // With drawn false the entry still carries its path but no file exists there, which makes
    // c.pdf the missing receipt. The gross is fixed at 10.00, and expected sums and copy names
    // build on it.
    EntryPtr receipt(const QString& file, const QString& date, const QString& account, bool drawn = true) {
        const QString path = dir.filePath("belege/" + file);
        if (drawn) fixtures::write(path, fixtures::receipt_pdf(1, file));
        return make_entry({.file = file, .date = date, .brutto = 10.0, .account = account, .path = path});
    }
    EmployeePtr anna() {
        auto e = std::make_shared<Employee>();
        e->name = "Anna Muster";
        e->personnel_no = "17";
        e->folder = client->folder + "/mitarbeitende/anna";
        e->company = client;
        return e;
    }
    QString out() const { return dir.filePath("ablage/2026-10"); }
    // Keeps the order of its input, so a comparison also checks the order in which files are
    // reported. A path outside the output folder fails the test but stays in the list.
    QStringList relative(const QStringList& files) const {
        QStringList names;
        for (const QString& f : files) {
            EXPECT_TRUE(f.startsWith(out() + '/')) << f.toStdString();
            names << QDir(out()).relativeFilePath(f);
        }
        return names;
    }
    // Every file below `out`, sorted.
    QStringList on_disk() const {
        QStringList names;
        // Hidden files are listed too, so a leftover temporary file with a leading dot shows up in
        // a comparison. The iterator promises no order, hence the sort.
        QDirIterator it(out(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) names << QDir(out()).relativeFilePath(it.next());
        names.sort();
        return names;
    }
    // Loads the month anew from its state file, so a stamp set only in memory or only on disk
    // fails. Both stamps of a closed month must be equal, which with the stepping clock means that
    // one reading served for both.
    void expect_stamp_in_file_and_object(bool closed) {
        const auto stored = Project::load(month->state_file());
        EXPECT_EQ(stored->closed_at, month->closed_at);
        EXPECT_EQ(stored->updated_at, month->updated_at);
        if (closed) {
            EXPECT_FALSE(month->closed_at.isEmpty());
            EXPECT_EQ(month->closed_at, month->updated_at);
        } else {
            EXPECT_TRUE(month->closed_at.isEmpty());
        }
    }

    QTemporaryDir dir;
    ClientPtr client;
    ProjectPtr month;
};

}  // namespace

TEST_F(BuildMonthTest, JournalTextsThatASpreadsheetWouldCalculateGetAnApostrophe) {
    struct Case {
        const char* vendor;
        const char* category;
        const char* text;  // in the per-receipt journal
    };
    // The vendor is the journal text. The seventh case has none, so its category takes that place
    // and needs the same apostrophe. The last two stay as they are: one has its sign inside the
    // text, the other already starts with an apostrophe.
    const Case cases[] = {
        {"=1+1", "", "'=1+1"},
        {"+41 44 000 00 00", "", "'+41 44 000 00 00"},
        {"-Rabatt", "", "'-Rabatt"},
        {"@SUM(A1)", "", "'@SUM(A1)"},
        {"\tTab", "", "'\tTab"},
        {"\rReturn", "", "'\rReturn"},
        {"", "=HYPERLINK(\"http://x\";\"y\")", "'=HYPERLINK(\"http://x\";\"y\")"},
        {"Bahn =1", "", "Bahn =1"},
        {"'=1", "", "'=1"},
    };
    client->contra_account = "2850";
    month->entries.clear();
    int day = 0;
    for (const Case& c : cases) {
        ++day;
        // One receipt per day from 01 to 09: numbering goes by date, so the journal keeps the
        // order of the cases and record i + 1 belongs to case i.
        const EntryPtr e = receipt(QStringLiteral("v%1.pdf").arg(day), QStringLiteral("2026-10-%1").arg(day, 2, 10, QChar('0')),
                                   "6640");
        e->vendor = QString::fromUtf8(c.vendor);
        e->category = QString::fromUtf8(c.category);
        month->entries.push_back(e);
    }
    month->entries.front()->brutto = -20.0;  // a credit note: its amounts keep their minus
    month->save();
    build_month(*month, client, "Muster AG", out());

    const auto single = csvtest::read_journal(read_file(out() + "/Buchungsjournal_Einzelbelege_2026-10.csv").value_or(""));
    ASSERT_EQ(single.error.toStdString(), "");
    ASSERT_EQ(single.records.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(single.records[i + 1].value(2).toStdString(), cases[i].text) << i;
    // The tax is contained in the gross: 20.00 * 8.1 / 108.1 = 1.4986, hence -1.50 and a net of
    // -18.50. These fields start with a minus as well but must stay numbers, so they get no
    // apostrophe.
    EXPECT_EQ(single.records[1], QStringList({"01.10.2026", "1", "'=1+1", "6640", "2850", "-20.00", "8.1", "-1.50",
                                              "-18.50", "CHF"}));
    const auto collective = csvtest::read_journal(read_file(out() + "/Buchungsjournal_2026-10.csv").value_or(""));
    ASSERT_EQ(collective.error.toStdString(), "");
    ASSERT_EQ(collective.records.size(), 2u);
    // The nine receipts share one account and make one record: eight of 10.00 less the credit of
    // 20.00 is 60.00. The tax is 8 * 0.75 - 1.50 = 4.50, which leaves 55.50 net.
    EXPECT_EQ(collective.records[1], QStringList({"31.10.2026", "2026-10", "Spesen 10.2026 Reisespesen", "6640", "2850",
                                                  "60.00", "8.1", "4.50", "55.50", "CHF"}));
}

// belvaro-close --month on this hand-made month: the closing as the page
// makes it, a failed one, a wrong call.
TEST_F(BuildMonthTest, TheCloseToolClosesAnExistingMonth) {
    const QString exe = QCoreApplication::applicationDirPath() + "/belvaro-close";
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << "built with the tests: " << exe.toStdString();
    make_path(client->folder);
    // The tool runs as a process of its own and knows only what is on disk, so the client must be
    // saved too. It cannot change the month object of this test, which is why the checks below
    // load the month again.
    client->save();
    ASSERT_EQ(client->period_state_file(2026, 10), month->state_file());
    struct Run {
        int status;
        QString out, err;
    };
    // Hands over the arguments without a shell, so paths need no quoting, and waits up to two
    // minutes for the tool to end.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(exe, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    };

    const QString blocked = dir.filePath("blockiert");
    // A folder with the name of the collective journal makes writing it fail. That must give
    // status 1 and leave the stored month open, so that the next run can still close it.
    ASSERT_TRUE(QDir().mkpath(blocked + "/Buchungsjournal_2026-10.csv"));
    const Run failed = run({"--month", client->folder, "2026", "10", blocked});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.contains("Buchungsjournal_2026-10.csv: Ist ein Ordner")) << failed.err.toStdString();
    EXPECT_TRUE(Project::load(month->state_file())->closed_at.isEmpty()) << "the month stays open";

    const Run closed = run({"--month", client->folder, "2026", "10", out()});
    EXPECT_EQ(closed.status, 0) << closed.err.toStdString();
    const QStringList lines = closed.out.split('\n', Qt::SkipEmptyParts);
    // The list is searched for a whole line, so the path must stand alone on its line of standard
    // output and not inside a message.
    EXPECT_TRUE(lines.contains(out() + "/Buchungsjournal_Einzelbelege_2026-10.csv")) << closed.out.toStdString();
    EXPECT_TRUE(QFileInfo(out() + "/Spesen_2026-10.xlsx").isFile());
    EXPECT_FALSE(Project::load(month->state_file())->closed_at.isEmpty());

    // No state was saved for November, so the tool has to refuse and name the period.
    const Run no_month = run({"--month", client->folder, "2026", "11", out()});
    EXPECT_EQ(no_month.status, 1);
    EXPECT_TRUE(no_month.err.contains("2026-11")) << no_month.err.toStdString();
    const QStringList wrong_calls[] = {{"--month", client->folder, "2026"}, {"--month", client->folder, "2026", "13"}};
    for (const QStringList& wrong : wrong_calls) {
        // Status 2 with the usage text keeps a wrong call apart from a closing that failed, which
        // gives 1.
        const Run r = run(wrong);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains("usage: belvaro-close OUT")) << r.err.toStdString();
    }
}

// The same month object goes through the three modes in turn, so from the second mode on it is
// already closed when the closing starts.
TEST_F(BuildMonthTest, EachModeWritesItsFilesInOrderAndStampsTheMonth) {
    struct Case {
        const char* name;
        QString single_account;
        bool employee;
        QStringList files;
    };
    // Documents come first, then the workbook, then the collective journal before the one per
    // receipt. Account documents follow the account number, and the one for entries without an
    // account comes last.
    const Case cases[] = {
        {"accountant", "", false,
         {"Uebersicht_2026-10.pdf", "Konten/6500_Buero_2026-10.pdf", "Konten/6640_Reisespesen_2026-10.pdf",
          "Konten/6940_Bankspesen_2026-10.pdf", "Konten/Ohne-Konto_2026-10.pdf", "Spesen_2026-10.xlsx",
          "Buchungsjournal_2026-10.csv", "Buchungsjournal_Einzelbelege_2026-10.csv"}},
        {"simple", "6640", false,
         {"Spesenabrechnung_2026-10.pdf", "Spesenabrechnung_2026-10.xlsx", "Buchungsjournal_2026-10.csv",
          "Buchungsjournal_Einzelbelege_2026-10.csv"}},
        // The company's single account plays no part in an employee's month.
        {"employee", "6640", true,
         {"Spesenabrechnung_Anna-Muster_2026-10.pdf", "Spesenabrechnung_Anna-Muster_2026-10.xlsx",
          "Buchungsjournal_Anna-Muster_2026-10.csv",
          "Buchungsjournal_Einzelbelege_Anna-Muster_2026-10.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the previous mode would otherwise turn up in the listing of the disk.
        QDir(out()).removeRecursively();
        client->single_account = c.single_account;
        std::shared_ptr<PeriodOwner> owner = c.employee ? std::shared_ptr<PeriodOwner>(anna()) : client;
        EXPECT_EQ(month_mode(report::Owner(owner)),
                  c.employee ? Mode::Employee : (c.single_account.isEmpty() ? Mode::Accountant : Mode::Simple));

        const MonthResult first = build_month(*month, owner, "Muster AG", out());
        EXPECT_EQ(relative(first.files), c.files);
        // A missing receipt file is only a warning: the month is closed and stamped all the same.
        EXPECT_EQ(first.warnings, QStringList({"Beleg 3 fehlt: c.pdf"}));
        expect_stamp_in_file_and_object(true);
        for (const QString& f : first.files) {
            if (f.endsWith(".pdf")) {
                EXPECT_TRUE(fixtures::qpdf_check(f)) << f.toStdString();
            }
        }
        // On disk also the copies of the two receipts whose files exist.
        QStringList sorted = relative(first.files) + QStringList{"Belege/2026-10-03_001_Unbekannt_10.00.pdf",
                                                                 "Belege/2026-10-14_002_Unbekannt_10.00.pdf"};
        sorted.sort();
        // Comparing the whole listing also shows that no temporary file is left, that the card fee
        // gets no copy of its own in Belege, and that the result does not report the copies it
        // made.
        EXPECT_EQ(on_disk(), sorted);

        // Closing again: a new stamp, the same files.
        const QString stamp = month->closed_at;
        const MonthResult second = build_month(*month, owner, "Muster AG", out());
        EXPECT_EQ(second.files, first.files);
        // The stamps are compared as text, in which the later time is the greater one.
        EXPECT_GT(month->closed_at, stamp);
        expect_stamp_in_file_and_object(true);
        EXPECT_EQ(on_disk(), sorted);
    }
}

// Workbooks and receipt copies are made through temporary files: they too
// get the mode of any new file, not a private one nor that of the source.
TEST_F(BuildMonthTest, EveryOutputAndCopyGetsTheModeTheUmaskGives) {
    // The source is open to its owner only, so a copy that took over this mode would fail below.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("belege/a.pdf"), QFile::ReadOwner | QFile::WriteOwner));
    // Gives the review folder a file to copy and with it an _INFO.txt note, since r.pdf does not
    // exist on disk.
    month->entries.push_back(make_entry({.file = "s.pdf", .status = "review", .path = dir.filePath("belege/a.pdf")}));
    // The expected modes are 0666 without the bits of the umask: 022 gives 0644, 027 gives 0640
    // and 002 gives 0664. The trace prints the umask as a decimal number, 022 as 18.
    const struct {
        mode_t umask;
        QFileDevice::Permissions expected;
    } cases[] = {
        {022, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {027, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup},
        {002, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        QDir(out()).removeRecursively();
        const mode_t before = ::umask(c.umask);
        // The umask belongs to the whole process. Catching the exception here lets the old value
        // be put back, or a failed closing would change the modes of files in later tests.
        try {
            build_month(*month, client, "Muster AG", out());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        ::umask(before);
        const QStringList files = on_disk();
        // Makes sure that each kind of output is there, because the loop over the modes would also
        // pass with files missing.
        for (const char* kind : {".pdf", ".xlsx", ".csv", "Belege/", "_INFO.txt"})
            EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const QString& f) { return f.contains(kind); }))
                << kind;
        for (const QString& f : files) {
            // On Unix Qt reports the rights of the current user beside those of the owner. They
            // are masked out so that only owner, group and others are compared.
            const QFileDevice::Permissions mode =
                QFileInfo(QDir(out()).filePath(f)).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
            EXPECT_EQ(mode, c.expected) << f.toStdString();
        }
    }
}

TEST_F(BuildMonthTest, SingleAccountGroupTakesItsNameFromTheChart) {
    struct Case {
        QString account, name;
    };
    // 6999 is not in the chart, so the group has a number but no name. A single blank is not empty
    // and therefore counts as an account as well.
    for (const Case& c : {Case{"6640", "Reisespesen"}, Case{"6999", ""}, Case{" ", ""}}) {
        client->single_account = c.account;
        const auto groups = month_groups(*month, client);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].account, c.account);
        EXPECT_EQ(groups[0].name, c.name);
        // The accounts of the entries themselves, 6640, 6500, none and 6940, play no part here,
        // and the entry in review stays out.
        EXPECT_EQ(groups[0].entries.size(), 4u) << "every ok entry, the card fee included";
    }
    client->single_account = "6999";
    EXPECT_EQ(relative(build_month(*month, client, "Muster AG", out()).files).front(), "Spesenabrechnung_2026-10.pdf");
}

// A null client is allowed and means not simple. The account is not trimmed before the test, so a
// blank is enough.
TEST(IsSimple, OnlyANonEmptySingleAccount) {
    EXPECT_FALSE(is_simple(nullptr));
    Client c;
    EXPECT_FALSE(is_simple(&c));
    for (const char* account : {" ", "6640"}) {
        c.single_account = account;
        EXPECT_TRUE(is_simple(&c)) << '"' << account << '"';
    }
}

TEST(FilePart, PersonNamesInFileNames) {
    const QString forty(40, 'a');
    // Each run of characters that are not kept becomes one hyphen, hyphens at the ends go, the
    // rest is cut to 40 characters, and an empty result becomes Person. Hyphens of the name itself
    // stay, so " - " gives three, while the ë, blank and Ç of "Zoë Çelik" give one. The cut comes
    // after the trimming, so 39 letters and " c" end in a hyphen.
    const std::pair<QString, QString> cases[] = {
        {"Max Muster", "Max-Muster"},
        {"  Max Muster \t", "Max-Muster"},
        {"Jean-Luc O'Brien", "Jean-Luc-O-Brien"},
        {"Émile Zola", "mile-Zola"},
        {"Strauß", "Strau"},
        {"Anna - Maria", "Anna---Maria"},
        {"Zoë Çelik-Häfeli", "Zo-elik-Häfeli"},
        {QString(39, 'b') + " c", QString(39, 'b') + "-"},
        {forty, forty},
        {forty + "x", forty},
        {"?!. ''", "Person"},
        {"", "Person"},
        {"kunde", "kunde"},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(_file_part(in), expected) << in.toStdString();
}

TEST_F(BuildMonthTest, SweepsOnlyThisMonthsAccountDocumentsNotWrittenAgain) {
    const QString konten = out() + "/Konten";
    // A folder is no account document, even under a matching name: it has to stay together with
    // its content.
    ASSERT_TRUE(QDir().mkpath(konten + "/6500_X_2026-10.pdf"));
    fixtures::write(konten + "/6500_X_2026-10.pdf/inside.txt", "x");
    // 6640 is written again but in one piece, so its old parts are stale. 6800 has no entries this
    // month, so nothing replaces its documents.
    const QStringList gone = {"6640_Reisespesen_2026-10 (Teil 1 von 2).pdf", "6640_Reisespesen_2026-10 (Teil 2 von 2).pdf",
                              "6800_Alt_2026-10.pdf", "6800_Alt_2026-10 (Teil 2 von 3).pdf"};
    // Each name misses the pattern in one point: another month, a day after the month, another
    // file ending, a bracket that is not a part number.
    const QStringList stay = {"6640_Reisespesen_2026-09.pdf", "Notiz_2026-10-15.pdf", "6800_Alt_2026-10.txt",
                              "6800_Alt_2026-10 (Kopie).pdf"};
    for (const QString& name : gone + stay) fixtures::write(konten + '/' + name, "old");

    EXPECT_NO_THROW(build_month(*month, client, "Muster AG", out()));
    QStringList expected = stay + QStringList{"6500_Buero_2026-10.pdf", "6500_X_2026-10.pdf", "6640_Reisespesen_2026-10.pdf",
                                              "6940_Bankspesen_2026-10.pdf", "Ohne-Konto_2026-10.pdf"};
    expected.sort();
    EXPECT_EQ(QDir(konten).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);
    EXPECT_TRUE(QFileInfo::exists(konten + "/6500_X_2026-10.pdf/inside.txt"));
}

TEST_F(BuildMonthTest, SweepDeletesNothingThroughSymbolicLinks) {
    // A linked "Konten" folder is written into but never swept.
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(out()));
    fixtures::write(elsewhere + "/6800_Alt_2026-10.pdf", "not ours");
    ASSERT_TRUE(QFile::link(elsewhere, out() + "/Konten"));
    EXPECT_NO_THROW(build_month(*month, client, "Muster AG", out()));
    EXPECT_EQ(*read_file(elsewhere + "/6800_Alt_2026-10.pdf"), "not ours");
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/6500_Buero_2026-10.pdf"));

    // In a real folder, links named like this month's documents stay, and so
    // do the files they point to.
    ASSERT_TRUE(QFile::remove(out() + "/Konten"));
    const QString konten = out() + "/Konten";
    ASSERT_TRUE(QDir().mkpath(konten));
    ASSERT_TRUE(QFile::link(elsewhere + "/6800_Alt_2026-10.pdf", konten + "/6800_Alt_2026-10.pdf"));
    // One link leads to a file and the other to a folder, and both carry names the sweep looks
    // for.
    ASSERT_TRUE(QFile::link(elsewhere, konten + "/6900_Ordner_2026-10.pdf"));
    // This ordinary stale file has to go. Without it the test would also pass if nothing were
    // swept.
    fixtures::write(konten + "/6700_Weg_2026-10.pdf", "stale");
    // Opens only the object again; the state file keeps the first stamp until the next closing
    // saves.
    month->closed_at.clear();
    EXPECT_NO_THROW(build_month(*month, client, "Muster AG", out()));
    EXPECT_TRUE(QFileInfo(konten + "/6800_Alt_2026-10.pdf").isSymLink());
    EXPECT_TRUE(QFileInfo(konten + "/6900_Ordner_2026-10.pdf").isSymLink());
    EXPECT_EQ(*read_file(elsewhere + "/6800_Alt_2026-10.pdf"), "not ours");
    EXPECT_FALSE(QFileInfo::exists(konten + "/6700_Weg_2026-10.pdf"));
}

TEST_F(BuildMonthTest, RemovesTemporaryFilesOfAKilledClosingOnly) {
    ASSERT_TRUE(QDir().mkpath(out() + "/Belege"));
    ASSERT_TRUE(QDir().mkpath(out() + "/Andere_Monate/2026-09"));
    // The whole name has to match: this month's workbook or a receipt copy, with exactly six
    // letters or digits in the random part. Subfolders are searched too, even one of another
    // month.
    const QStringList gone = {".Spesen_2026-10.xlsx.Ab12Cd.tmp", "Belege/.belvaro-copy-x1Y2z3",
                              "Andere_Monate/2026-09/.belvaro-copy-QWERTY"};
    // Near misses: the workbook of another month, four or seven characters instead of six, an
    // underscore among the six, and a .tmp file of someone else.
    const QStringList stay = {".Spesen_2026-09.xlsx.Ab12Cd.tmp", ".Spesen_2026-10.xlsx.Ab12.tmp",
                              "Belege/.belvaro-copy-x1Y2z3a", "Belege/.belvaro-copy-x1Y2_3", "Belege/eigene.tmp"};
    for (const QString& name : gone + stay) fixtures::write(out() + '/' + name, "%PDF-1.4 partial");
    // A link of a temporary name stays, and so does what it points to.
    fixtures::write(dir.filePath("target.pdf"), "theirs");
    // LINK01 has six letters and digits, so only its being a link keeps it from being removed.
    ASSERT_TRUE(QFile::link(dir.filePath("target.pdf"), out() + "/Belege/.belvaro-copy-LINK01"));

    EXPECT_NO_THROW(build_month(*month, client, "Muster AG", out()));
    for (const QString& name : gone) EXPECT_FALSE(QFileInfo::exists(out() + '/' + name)) << name.toStdString();
    for (const QString& name : stay) EXPECT_TRUE(QFileInfo::exists(out() + '/' + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(out() + "/Belege/.belvaro-copy-LINK01").isSymLink());
    EXPECT_EQ(*read_file(dir.filePath("target.pdf")), "theirs");
    EXPECT_TRUE(QFileInfo::exists(out() + "/Spesen_2026-10.xlsx"));
}

TEST_F(BuildMonthTest, LongReceiptNamesAreShortenedToTheNameLimit) {
    // An ä takes two bytes in UTF-8, and the limit of 255 counts bytes, not characters.
    const auto umlauts = [](int n) { return QString(n, QChar(0xE4)); };
    // 248 bytes: its note with ".tmp" would pass the limit. 254 bytes, its
    // name taken by another file: the numbered alternative would too.
    const QString fits = umlauts(122) + ".pdf", full = umlauts(125) + ".pdf";
    for (const QString& name : {fits, full}) {
        fixtures::write(dir.filePath("belege/" + name), fixtures::receipt_pdf(1, "lang"));
        month->entries.push_back(
            make_entry({.file = name, .status = "review", .brutto = 5.0, .path = dir.filePath("belege/" + name)}));
    }
    const QString review = out() + "/Manuelle_Sichtung";
    ASSERT_TRUE(QDir().mkpath(review));
    // Occupies the second name, so the closing must leave this file alone and take the alternative
    // with _1.
    fixtures::write(review + '/' + full, "another file");

    ASSERT_NO_THROW(build_month(*month, client, "Muster AG", out()));
    // Names lose whole characters until they fit. The first note has 121 * 2 + 9 = 251 bytes, with
    // ".tmp" exactly 255. The alternative has 124 * 2 + 6 = 254, as 125 letters would need 256.
    // Its note has 120 * 2 + 11 = 251, again 255 with ".tmp".
    QStringList expected = {fits, umlauts(121) + "_INFO.txt", full, umlauts(124) + "_1.pdf",
                            umlauts(120) + "_1_INFO.txt"};
    expected.sort();
    QStringList written = QDir(review).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(*read_file(review + '/' + full), "another file");
    EXPECT_TRUE(same_file_content(review + '/' + umlauts(124) + "_1.pdf", dir.filePath("belege/" + full)));
    expect_stamp_in_file_and_object(true);
}

TEST_F(BuildMonthTest, ControlCharactersAndLongTextsNeverSpoilTheWorkbook) {
    if (!belvaro::testing::unzip_available()) GTEST_SKIP() << "unzip is not installed";
    // An account name from an older client file, a DOS end-of-file mark in it;
    // a vendor without blanks longer than a cell holds; a note with a control
    // character and a non-character.
    client->accounts.push_back({"6941", QStringLiteral("Bankspesen\x1a")});
    const EntryPtr e = receipt("d.pdf", "2026-10-21", "6941");
    e->vendor = QString(40000, 'W');
    e->note = QStringLiteral("Notiz\x01mit\uFFFFZeichen\tund Tab");
    month->entries.push_back(e);

    ASSERT_NO_THROW(build_month(*month, client, "Muster AG", out()));
    const QString book = out() + "/Spesen_2026-10.xlsx";
    // Finds the characters XML 1.0 does not allow: controls other than tab, line feed and carriage
    // return, and code units from U+FFFE on. The escaped form such as _x0001_ is refused too,
    // since a spreadsheet turns it back into the control character.
    const auto refused = [](const QString& xml) {
        for (QChar c : xml)
            if ((c.unicode() < 0x20 && c != '\t' && c != '\n' && c != '\r') || c.unicode() >= 0xFFFE) return true;
        return xml.contains("_x0001_") || xml.contains("_x001A_") || xml.contains("_x001a_");
    };
    for (const QString& part : {QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/sharedStrings.xml")})
        EXPECT_FALSE(refused(belvaro::testing::xlsx_part(book, part))) << part.toStdString();
    QStringList names;
    bool cut = false, note = false;
    for (const auto& sheet : belvaro::testing::read_xlsx(book)) {
        names << sheet.name;
        EXPECT_FALSE(refused(sheet.xml)) << sheet.name.toStdString();
        for (const auto& [ref, cell] : sheet.cells) {
            // Formulas can refer to a sheet by its name, and the account name is part of one, so
            // the character must be gone here as well.
            EXPECT_FALSE(cell.formula.contains(QChar(0x1a))) << ref.toStdString();
            if (cell.value.startsWith("WWW")) {
                // A cell holds at most 32767 characters: 32766 letters and the ellipsis fill it
                // exactly.
                EXPECT_EQ(cell.value, QString(32766, 'W') + QChar(0x2026));
                cut = true;
            }
            note = note || cell.value == "NotizmitZeichen\tund Tab";
        }
    }
    EXPECT_TRUE(cut) << "the long vendor is in the workbook, cut";
    EXPECT_TRUE(note) << "the note is there without the characters the format refuses";
    EXPECT_TRUE(names.filter(QRegularExpression("^6941.*Bankspesen$")).size() == 1) << names.join('|').toStdString();
    expect_stamp_in_file_and_object(true);
}

TEST_F(BuildMonthTest, FailedClosingLeavesEarlierAccountDocuments) {
    const QString konten = out() + "/Konten";
    // A file cannot replace a folder that has something in it, so writing the document of 6640
    // fails.
    ASSERT_TRUE(QDir().mkpath(konten + "/6640_Reisespesen_2026-10.pdf/blocker"));
    fixtures::write(konten + "/6800_Alt_2026-10.pdf", "old");
    EXPECT_THROW(build_month(*month, client, "Muster AG", out()), WriteError);
    // Old documents may be swept only once the new ones are written; a closing that stops before
    // that must not leave the folder poorer.
    EXPECT_TRUE(QFileInfo::exists(konten + "/6800_Alt_2026-10.pdf"));
    expect_stamp_in_file_and_object(false);
}

TEST_F(BuildMonthTest, FileNamedKontenStopsBeforeAnythingElse) {
    ASSERT_TRUE(QDir().mkpath(out()));
    fixtures::write(out() + "/Konten", "");
    const QByteArray state = *read_file(month->state_file());
    EXPECT_THROW(build_month(*month, client, "Muster AG", out()), WriteError);
    // The overview is the first file of this mode, yet even it is missing: the obstacle is found
    // before the first document is written.
    EXPECT_EQ(on_disk(), QStringList{"Konten"});
    // Comparing the bytes shows more than an empty stamp would: the state file holds exactly what
    // it held before the closing.
    EXPECT_EQ(read_file(month->state_file()), state);
    expect_stamp_in_file_and_object(false);
}

TEST_F(BuildMonthTest, FailedJournalLeavesTheMonthOpenAndTheFirstJournalComplete) {
    // Blocks only the second journal. The collective one comes before it and has to be complete,
    // not cut short by the error.
    ASSERT_TRUE(QDir().mkpath(out() + "/Buchungsjournal_Einzelbelege_2026-10.csv"));
    EXPECT_THROW(build_month(*month, client, "Muster AG", out()), WriteError);
    const auto collective = csvtest::read_journal(read_file(out() + "/Buchungsjournal_2026-10.csv").value_or(""));
    EXPECT_EQ(collective.error, QString());
    EXPECT_EQ(collective.records.size(), 5u) << "head and one record per account";
    for (const QString& f : on_disk()) EXPECT_FALSE(f.endsWith(".tmp")) << f.toStdString();
    expect_stamp_in_file_and_object(false);
}

TEST_F(BuildMonthTest, FileNamedBelegeStopsAfterTheJournals) {
    ASSERT_TRUE(QDir().mkpath(out()));
    fixtures::write(out() + "/Belege", "");
    // Caught by hand instead of with EXPECT_THROW, because the path in the error is checked too.
    try {
        build_month(*month, client, "Muster AG", out());
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.path(), out() + "/Belege");
    }
    EXPECT_TRUE(QFileInfo::exists(out() + "/Buchungsjournal_Einzelbelege_2026-10.csv"));
    expect_stamp_in_file_and_object(false);
}

TEST_F(BuildMonthTest, RefusedSaveGivesTheObjectItsEarlierStamp) {
    const QString updated = month->updated_at, created = month->created_at;
    month->save_refusal = [] { return QStringLiteral("archiviert"); };
    EXPECT_THROW(build_month(*month, client, "Muster AG", out()), WriteError);
    // Whatever the closing put into the object for the save has to be taken back, or the object
    // would say closed while the file says open.
    EXPECT_TRUE(month->closed_at.isEmpty());
    EXPECT_EQ(month->updated_at, updated);
    EXPECT_EQ(month->created_at, created);
    month->save_refusal = nullptr;
    expect_stamp_in_file_and_object(false);
}

// The workbook of each mode, recalculated by LibreOffice, shows the
// collective journal's sums to the cent.
TEST_F(BuildMonthTest, WorkbookTotalsEqualTheJournalInEveryMode) {
    if (!belvaro::testing::unzip_available() || !belvaro::testing::soffice_available())
        GTEST_SKIP() << "unzip or LibreOffice (soffice) is not installed";
    struct Case {
        const char* name;
        QString single_account;
        bool employee;
        QString book, sheet, journal;
    };
    const Case cases[] = {
        {"accountant", "", false, "Spesen_2026-10.xlsx", "Übersicht", "Buchungsjournal_2026-10.csv"},
        {"simple", "6640", false, "Spesenabrechnung_2026-10.xlsx", "Spesen", "Buchungsjournal_2026-10.csv"},
        {"employee", "", true, "Spesenabrechnung_Anna-Muster_2026-10.xlsx", "Spesen",
         "Buchungsjournal_Anna-Muster_2026-10.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(out()).removeRecursively();
        client->single_account = c.single_account;
        std::shared_ptr<PeriodOwner> owner = c.employee ? std::shared_ptr<PeriodOwner>(anna()) : client;
        build_month(*month, owner, "Muster AG", out());
        QFile jf(QDir(out()).filePath(c.journal));
        ASSERT_TRUE(jf.open(QIODevice::ReadOnly));
        const auto journal = csvtest::read_journal(jf.readAll());
        ASSERT_TRUE(journal.error.isEmpty()) << journal.error.toStdString();
        // Field 5 is the gross and field 7 the tax; the loop starts at 1 to skip the head. The
        // accountant's month gives 3 * 10.00 + 2.00 = 32.00 and 3 * 0.75 = 2.25, the fee being
        // free of tax.
        double gross = 0, vat = 0;
        for (size_t i = 1; i < journal.records.size(); ++i) {
            gross += journal.records[i].value(5).toDouble();
            vat += journal.records[i].value(7).toDouble();
        }
        QString error;
        const auto csv = belvaro::testing::libreoffice_csv(QDir(out()).filePath(c.book), true, &error);
        ASSERT_TRUE(csv.count(c.sheet)) << error.toStdString();
        bool found = false;
        for (const QStringList& row : csv.at(c.sheet)) {
            // The label is in the first column of the accountant's overview but in the fifth of
            // the other two workbooks. The amounts stand in the same columns in all three.
            const int label = c.employee || !c.single_account.isEmpty() ? 4 : 0;
            if (row.value(label) != QStringLiteral("Total CHF")) continue;
            found = true;
            EXPECT_NEAR(row.value(6).toDouble(), gross, 0.005);
            EXPECT_NEAR(row.value(7).toDouble(), vat, 0.005);
        }
        // Without this check a workbook with no total row would pass, as the comparisons above
        // would not run.
        EXPECT_TRUE(found);
    }
}
