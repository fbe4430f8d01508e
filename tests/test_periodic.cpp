// The period reports: figures over a quarter or a year read from a client's
// month files, the report run with its folders, and the PDF and workbook read
// back (Poppler, qpdf, the sheet XML and a LibreOffice recalculation).
#include "periodic/period_data.h"
#include "periodic/report_pdf.h"
#include "periodic/report_workbook.h"
#include "periodic/run.h"

#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "money.h"
#include "pdf_read.h"
#include "report/booking.h"
#include "report_fixtures.h"
#include "report_pdf_fixtures.h"
#include "workspace/client.h"
#include "workspace/workspace.h"
#include "xlsx_read.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <map>

using namespace belvaro;
using namespace belvaro::periodic;
using belvaro::testing::csv_number;
using belvaro::testing::make_entry;

namespace {

// GTEST_SKIP returns from the function it stands in, so the macro has to be used directly in a
// test body and not in a helper.
#define REQUIRE_UNZIP() \
    if (!belvaro::testing::unzip_available()) GTEST_SKIP() << "unzip is not installed"

// The umlaut, the ampersand and the angle brackets must come through PDF text, PDF metadata and
// the workbook's XML unchanged.
const QString FIRM = QStringLiteral("Müller & Co <AG>");
// What the PDF prints in a month column that has no amount or one that rounds to zero.
const QString DASH = QStringLiteral("\u2013");

// Open has no closing stamp, Closed is stamped and left alone, Changed is stamped and then saved
// once more with an edit.
enum class State { Open, Closed, Changed };

// A month saved through the owner, then stamped closed (and a receipt's note
// edited again).
void save_month(Client& c, int month, std::vector<EntryPtr> entries, State state) {
    ProjectPtr p = c.open_period(2026, month);
    p->entries = std::move(entries);
    p->save();
    if (state == State::Open) return;
    // The stamp copies updated_at, and the save that stores it is the one that does not touch the
    // time, so both stay equal for a closed month.
    p->closed_at = p->updated_at;
    p->save_without_touch();
    if (state != State::Changed) return;
    // Needs at least one entry. Only the note changes, so the figures of a changed month are the
    // same as those of a closed one.
    p->entries.front()->note += QStringLiteral(" (nachgetragen)");
    p->save();
}

EntryPtr entry(const char* file, int month, double brutto, double rate, const char* account,
               const char* status = "ok") {
    // Receipts are dated on the 10th of their month, padded to two digits: month 3 gives
    // 2026-03-10.
    return make_entry({.file = QString::fromUtf8(file),
                       .status = QString::fromUtf8(status),
                       .date = QStringLiteral("2026-%1-10").arg(month, 2, 10, QLatin1Char('0')),
                       .brutto = brutto,
                       .rate = rate,
                       .account = QString::fromUtf8(account)});
}

// The fixture client: January closed; February closed and edited since (a
// split receipt, a card fee on an account outside the chart, a EUR receipt);
// March open with two receipts in review, one without account, a credit note
// and 10.10 + 20.20 - 30.30 on one account; May a damaged state file without
// backup; July a folder without state file.
ClientPtr fixture_client(const QString& root) {
    const Workspace ws = Workspace::open(root);
    ClientPtr c = ws.create_client(FIRM, false);
    c->base_currency = QStringLiteral("CHF");
    // The chart leaves out 1000, 4400 and 10000, which are used below and so have no name. The
    // name "=1+2" looks like a formula and has to stay text in the workbook.
    c->accounts = {{QStringLiteral("6500"), QStringLiteral("Büro & Verwaltung")},
                   {QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                   {QStringLiteral("6641"), QStringLiteral("=1+2")}};
    c->save();

    save_month(*c, 1, {entry("a.pdf", 1, 108.10, 8.1, "6500"), entry("b.pdf", 1, 20.00, 0.0, "1000")}, State::Closed);

    // The rate of -1 stands in until the splits are set. The parts add up to the gross, 81.05 +
    // 51.30 = 132.35, and fall under two different rates.
    auto split = entry("c.pdf", 2, 132.35, -1, "6640");
    split->splits = {{81.05, 8.1}, {51.30, 2.6}};
    auto fee = make_entry({.file = "c-fee.pdf", .date = "2026-02-10", .brutto = 2.50, .rate = 0.0,
                           .account = "10000", .kind = "fee", .linked_to = "c.pdf"});
    // 100.00 EUR at 0.95 counts as 95.00 in the client's base currency.
    auto eur = entry("d.pdf", 2, 100.00, 8.1, "6641");
    eur->currency = QStringLiteral("EUR");
    eur->fx_rate = 0.95;
    save_month(*c, 2, {split, fee, eur}, State::Changed);

    // The two receipts in review stay out of the figures. The remaining five add up to 12.00 -
    // 45.00 + 10.10 + 20.20 - 30.30 = -33.00.
    save_month(*c, 3,
               {entry("r1.pdf", 3, 40.00, 8.1, "6500", "review"), entry("r2.pdf", 3, 41.00, 8.1, "6500", "review"),
                entry("e.pdf", 3, 12.00, 8.1, ""), entry("credit.pdf", 3, -45.00, 8.1, "6640"),
                entry("g1.pdf", 3, 10.10, 8.1, "4400"), entry("g2.pdf", 3, 20.20, 8.1, "4400"),
                entry("g3.pdf", 3, -30.30, 8.1, "4400")},
               State::Open);

    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return the client.
    EXPECT_TRUE(QDir().mkpath(c->period_dir(2026, 5)));
    write_direct(c->period_state_file(2026, 5), "{ damaged");
    EXPECT_TRUE(QDir().mkpath(c->period_dir(2026, 7)));
    return c;
}

// Builds a new client folder for each test. That matters because opening the damaged May moves its
// state file aside, so a shared folder would give later tests a different starting point.
class PeriodReports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        RECOVERY_NOTES.clear();
        client = fixture_client(tmp.path());
    }
    void TearDown() override {
        // The language is global and some tests switch to English; without this, later tests would
        // compare German texts with English output.
        set_language(QStringLiteral("de"));
        RECOVERY_NOTES.clear();
    }
    QString months_dir() const { return client->periods_dir(); }

    QTemporaryDir tmp;
    ClientPtr client;
};

std::vector<int> quarter1() { return {1, 2, 3}; }
std::vector<int> whole_year() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }

}  // namespace

// ------------------------------------------------------------ period data

TEST_F(PeriodReports, QuarterFiguresPerAccountRateAndMonth) {
    const PeriodData d(*client, 2026, quarter1());
    // Account numbers sort as text, so 10000 stands between 1000 and 4400. Receipts without an
    // account come last.
    const std::vector<QString> accounts{"1000", "10000", "4400", "6500", "6640", "6641", report::NO_ACCOUNT};
    EXPECT_EQ(d.accounts(), accounts);
    // Rates run from high to low, the order in which the VAT tables list them.
    EXPECT_EQ(d.rates(), (std::vector<double>{8.1, 2.6, 0.0}));

    struct Case {
        const char* account;
        int month;
        double gross;
    };
    // Account 6500 is 0 in March because its two receipts are in review. A known account without
    // bookings in a month and an unknown account such as 9999 both give 0 instead of failing.
    for (const Case& k : std::vector<Case>{{"1000", 1, 20.00},  {"6500", 1, 108.10}, {"6500", 3, 0.0},
                                           {"6640", 2, 132.35}, {"6640", 3, -45.00}, {"10000", 2, 2.50},
                                           {"6641", 2, 95.00},  {"", 3, 12.00},      {"4400", 3, 0.0},
                                           {"1000", 2, 0.0},    {"9999", 1, 0.0}})
        EXPECT_NEAR(d.gross(QString::fromUtf8(k.account), k.month), k.gross, 1e-9) << k.account << " " << k.month;
    // The three amounts on 4400 leave a residue, but the account is listed.
    EXPECT_TRUE(d.acct.at(QStringLiteral("4400")).count(3));
    EXPECT_EQ(d.acct_name.at(QStringLiteral("6640")), QStringLiteral("Reisespesen"));
    // An account outside the chart still gets an entry, with an empty name.
    EXPECT_EQ(d.acct_name.at(QStringLiteral("10000")), QString());
    EXPECT_EQ(d.acct_name.at(report::NO_ACCOUNT), QString());

    struct RateCase {
        double rate;
        int month;
        double gross, vat;
    };
    // The tight tolerance requires VAT rounded per receipt part before adding: February gives 6.07
    // + 7.12 = 13.19, where the unrounded parts would add up to about 13.1915. The split receipt
    // of February shows up under both 8.1 and 2.6.
    for (const RateCase& k : std::vector<RateCase>{{8.1, 1, 108.10, 8.10},
                                                   {8.1, 2, 176.05, 13.19},  // 6.07 + 7.12
                                                   {8.1, 3, -33.00, -2.47},  // 0.90 - 3.37 + 0.76 + 1.51 - 2.27
                                                   {2.6, 2, 51.30, 1.30},
                                                   {2.6, 1, 0.0, 0.0},
                                                   {0.0, 1, 20.00, 0.0},
                                                   {0.0, 2, 2.50, 0.0}}) {
        EXPECT_NEAR(d.rate_gross_at(k.rate, k.month), k.gross, 1e-9) << k.rate << " " << k.month;
        EXPECT_NEAR(d.rate_vat_at(k.rate, k.month), k.vat, 1e-9) << k.rate << " " << k.month;
    }
    // Gross and VAT hold the same number of months under each rate, so a rate never has one figure
    // without the other.
    for (const auto& [rate, months] : d.rate_gross) {
        ASSERT_TRUE(d.rate_vat.count(rate));
        EXPECT_EQ(d.rate_vat.at(rate).size(), months.size()) << rate;
    }

    const std::map<int, QString> status{{1, "abgeschlossen"}, {2, "geändert seit Abschluss"}, {3, "offen (2 prüfen)"}};
    EXPECT_EQ(d.status, status);
    // Counts only receipts with status ok: March has seven entries, two of them in review, which
    // leaves 5.
    const std::map<int, int> count{{1, 2}, {2, 3}, {3, 5}};
    EXPECT_EQ(d.count, count);
}

TEST_F(PeriodReports, YearStatesOfMissingDamagedAndEmptyMonths) {
    // Taken before the figures are read, to show afterwards that reading a year adds no month
    // folder.
    const auto before = client->existing_periods();
    const PeriodData d(*client, 2026, whole_year());
    // These months have no folder at all, which reads differently from a month whose folder exists
    // but holds nothing.
    for (int m : {4, 6, 8, 9, 10, 11, 12}) EXPECT_EQ(d.status.at(m), QStringLiteral("keine Belege")) << m;
    EXPECT_EQ(d.status.at(5), QStringLiteral("offen"));  // damaged, no backup: an empty open month
    EXPECT_EQ(d.status.at(7), QStringLiteral("offen"));  // folder without state file
    for (int m = 4; m <= 12; ++m) EXPECT_EQ(d.count.at(m), 0) << m;
    EXPECT_EQ(d.status.size(), 12u);
    // May's damage is noted once, so building the figures opened the damaged file a single time.
    EXPECT_EQ(RECOVERY_NOTES.size(), 1);
    // Nothing was saved: no month got a state file, the month list is the same.
    EXPECT_FALSE(QFileInfo::exists(client->period_state_file(2026, 7)));
    EXPECT_EQ(client->existing_periods(), before);
    EXPECT_EQ(d.count.at(3), 5);
}

TEST_F(PeriodReports, EnglishStatesAndShortMonths) {
    // The status texts are stored as finished strings when PeriodData is built, so the language
    // must be set before that.
    set_language(QStringLiteral("en"));
    const PeriodData d(*client, 2026, whole_year());
    EXPECT_EQ(d.status.at(1), QStringLiteral("closed"));
    EXPECT_EQ(d.status.at(2), QStringLiteral("changed since closing"));
    EXPECT_EQ(d.status.at(3), QStringLiteral("open (2 to review)"));
    EXPECT_EQ(d.status.at(7), QStringLiteral("open"));
    EXPECT_EQ(d.status.at(4), QStringLiteral("no receipts"));
    QStringList en;
    for (int m = 1; m <= 12; ++m) en << _month_short(m);
    EXPECT_EQ(en.join(' '), QStringLiteral("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec"));
    // Month names are looked up at the call, so the switch takes effect at once, without new data.
    set_language(QStringLiteral("de"));
    QStringList de;
    for (int m = 1; m <= 12; ++m) de << _month_short(m);
    EXPECT_EQ(de.join(' '), QStringLiteral("Jan Feb Mär Apr Mai Jun Jul Aug Sep Okt Nov Dez"));
}

// ------------------------------------------------------------ report run

TEST_F(PeriodReports, RunWritesBothReportsBesideTheMonthFolders) {
    const auto before = client->existing_periods();
    // March selects the first quarter, and both switches are on. The empty folder argument puts
    // the reports next to the month folders. The result lists the quarter before the year and the
    // PDF before the workbook.
    const QStringList files = build_periodic(*client, FIRM, 2026, 3, QString(), true, true);
    const QString base = QFileInfo(months_dir()).absoluteFilePath();
    const QStringList want{base + "/2026-Q1/Quartalsbericht_2026-Q1.pdf", base + "/2026-Q1/Quartalsbericht_2026-Q1.xlsx",
                           base + "/2026-Jahr/Jahresbericht_2026.pdf", base + "/2026-Jahr/Jahresbericht_2026.xlsx"};
    EXPECT_EQ(files, want);
    for (const QString& f : files) EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
    // The new folders 2026-Q1 and 2026-Jahr lie among the months but must not be taken for months.
    EXPECT_EQ(client->existing_periods(), before);
}

TEST_F(PeriodReports, RunChoosesPeriodsBySwitches) {
    struct Case {
        int month;
        bool quarter, yearly;
        QStringList names;
    };
    // December falls into Q4. The annual report does not depend on the quarter switch, and with
    // both switches off the run returns an empty list.
    const std::vector<Case> cases{
        {12, true, false, {"2026-Q4/Quartalsbericht_2026-Q4.pdf", "2026-Q4/Quartalsbericht_2026-Q4.xlsx"}},
        {5, false, true, {"2026-Jahr/Jahresbericht_2026.pdf", "2026-Jahr/Jahresbericht_2026.xlsx"}},
        {11, false, false, {}},
    };
    for (const Case& k : cases) {
        // A separate root per case keeps the report folders of one case out of the folder listing
        // of the next.
        QTemporaryDir root;
        RECOVERY_NOTES.clear();
        ClientPtr c = fixture_client(root.path());
        const QStringList entries_before = QDir(c->periods_dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList files = build_periodic(*c, FIRM, 2026, k.month, QString(), k.quarter, k.yearly);
        QStringList names;
        for (const QString& f : files) names << QDir(c->periods_dir()).relativeFilePath(f);
        EXPECT_EQ(names, k.names) << k.month;
        QStringList folders = QDir(c->periods_dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Takes the first part of each expected path, such as 2026-Q4, out of the listing. What is
        // left must equal the earlier listing, so the run created no other folder.
        for (const QString& n : k.names) folders.removeAll(n.section('/', 0, 0));
        EXPECT_EQ(folders, entries_before) << k.month;
        if (k.month == 12) {  // December's quarter holds October to December
            // value(0) gives an empty path if the list is empty, where an index would fail hard.
            const auto pdf = belvaro::testing::read_pdf_file(files.value(0));
            ASSERT_EQ(pdf.pages(), 1);
            EXPECT_TRUE(pdf.flat_text(0).contains("Konto Bezeichnung Okt Nov Dez Total")) << pdf.flat_text(0).toStdString();
        }
    }
    // The pair is the title and the period part of the file name. For a year the second is just
    // 2026, although the folder is called 2026-Jahr.
    EXPECT_EQ(_label(2026, {10, 11, 12}), std::make_pair(QStringLiteral("Quartalsbericht Q4 2026"), QStringLiteral("2026-Q4")));
    EXPECT_EQ(_label(2026, whole_year()), std::make_pair(QStringLiteral("Jahresbericht 2026"), QStringLiteral("2026")));
}

TEST_F(PeriodReports, EnglishRunLeavesTheGermanFiles) {
    const QStringList de = build_periodic(*client, FIRM, 2026, 3, QString(), true, true);
    set_language(QStringLiteral("en"));
    // File names depend on the language, and so does the folder of the annual report. Both
    // quarterly reports share 2026-Q1 under different names, so neither run overwrites the other.
    const QStringList en = build_periodic(*client, FIRM, 2026, 3, QString(), true, true);
    QStringList names;
    for (const QString& f : en) names << QDir(months_dir()).relativeFilePath(f);
    EXPECT_EQ(names, (QStringList{"2026-Q1/Quarterly_report_2026-Q1.pdf", "2026-Q1/Quarterly_report_2026-Q1.xlsx",
                                  "2026-Year/Annual_report_2026.pdf", "2026-Year/Annual_report_2026.xlsx"}));
    for (const QString& f : de + en) EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
}

TEST_F(PeriodReports, BlockedWorkbookFailsAfterTheQuarterlyPdf) {
    const QStringList first = build_periodic(*client, FIRM, 2026, 3, QString(), true, true);
    ASSERT_EQ(first.size(), 4);
    // Keeps the annual reports of the first run, to compare them after the second run has failed.
    const QByteArray annual_pdf = read_file(first[2]).value_or(""), annual_xlsx = read_file(first[3]).value_or("");
    ASSERT_FALSE(annual_pdf.isEmpty());
    // With the old quarterly PDF gone, its presence after the failure proves that the second run
    // wrote it.
    ASSERT_TRUE(QFile::remove(first[0]));
    ASSERT_TRUE(QFile::remove(first[1]));
    ASSERT_TRUE(QDir().mkpath(first[1]));  // a folder where the quarterly workbook must go
    // The quarterly PDF is written first, then its workbook hits the folder and throws, so the run
    // never gets to the annual reports.
    EXPECT_THROW(build_periodic(*client, FIRM, 2026, 3, QString(), true, true), WriteError);
    EXPECT_TRUE(QFileInfo(first[0]).isFile());
    EXPECT_TRUE(QFileInfo(first[1]).isDir());
    EXPECT_EQ(read_file(first[2]).value_or(""), annual_pdf);
    EXPECT_EQ(read_file(first[3]).value_or(""), annual_xlsx);
    // A failed write must clean up its temporary file. Hidden is needed for the second pattern,
    // whose names start with a dot.
    EXPECT_TRUE(QDir(QFileInfo(first[1]).path()).entryList({"*.tmp*", ".*tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(PeriodReports, FolderThatCannotBeMadeRaisesBeforeAnyFile) {
    write_direct(QDir(months_dir()).filePath("2026-Q1"), "a file where the folder must be");
    EXPECT_THROW(build_periodic(*client, FIRM, 2026, 3, QString(), true, true), WriteError);
    // The quarter is handled first, so its failure ends the run before the annual folder is made.
    EXPECT_FALSE(QFileInfo::exists(QDir(months_dir()).filePath("2026-Jahr")));
}

TEST_F(PeriodReports, StorageFoldersDecideTheBase) {
    QTemporaryDir root;
    const QStringList general = build_periodic(*client, FIRM, 2026, 3, root.filePath("ablage"), true, false);
    ASSERT_EQ(general.size(), 2);
    // With a general storage folder, the report folder sits beside the month's output path, as a
    // sibling under the same parent.
    EXPECT_EQ(QFileInfo(general[0]).absolutePath(),
              QFileInfo(QFileInfo(client->output_path(2026, 3, root.filePath("ablage"))).absolutePath() + "/2026-Q1")
                  .absoluteFilePath());
    // The client's own output folder takes precedence: the same general folder is passed again
    // below but is no longer used.
    client->output_dir = root.filePath("eigen");
    const QStringList own = build_periodic(*client, FIRM, 2026, 3, root.filePath("ablage"), false, true);
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[0], root.filePath("eigen/2026-Jahr/Jahresbericht_2026.pdf"));
}

// ------------------------------------------------------------ PDF

namespace {

// The text of every page, white space folded.
QString pdf_text(const belvaro::testing::PdfRead& pdf) {
    // Pages are joined by one space. A phrase that runs across a page break would not be found,
    // since the page footer comes in between.
    QStringList pages;
    for (int i = 0; i < pdf.pages(); ++i) pages << pdf.flat_text(i);
    return pages.join(' ');
}

// The gross table spans the page between the margins: its first header word
// starts and its last ends one cell padding (6 pt) inside them.
void expect_full_width(const belvaro::testing::PdfRead& pdf, const QString& first_head, const QString& second_head) {
    // 18 mm are 18 * 72 / 25.4 = 51.02 points. The first header word therefore starts near 57, and
    // on a page 595 wide the last one ends near 538.
    const double margin = 18 * 72 / 25.4, page = pdf.page_size(0).width();
    const auto words = pdf.words(0);
    // The header line: the first head word with the second one beside it
    // (a head set smaller to fit may come out of reading order).
    for (const auto& first : words) {
        if (first.text != first_head) continue;
        // Words count as one line when their vertical centres differ by less than 3 points, which
        // allows for a head in a smaller size.
        const auto on_line = [&](const auto& w) { return std::abs(w.box.center().y() - first.box.center().y()) < 3; };
        bool second = false;
        for (const auto& w : words) second = second || (w.text == second_head && on_line(w));
        // The first head word also occurs elsewhere, for example in the heading above the German
        // table; only the one with the second head word beside it is the header.
        if (!second) continue;
        EXPECT_NEAR(first.box.left(), margin + 6, 1.5);
        // "Total" also labels the bottom row, so the line is checked here too. Finding the
        // header's one is the only way out without a failure.
        for (const auto& w : words) {
            if (w.text != "Total" || !on_line(w)) continue;
            EXPECT_NEAR(w.box.right(), page - margin - 6, 1.5);
            return;
        }
    }
    ADD_FAILURE() << "no gross table header";
}

}  // namespace

TEST_F(PeriodReports, QuarterPdf) {
    const QString path = tmp.filePath("q.pdf");
    build_period_pdf(PeriodData(*client, 2026, quarter1()), *client, FIRM, path, "Quartalsbericht Q1 2026");
    ASSERT_TRUE(fixtures::qpdf_check(path));
    const auto pdf = belvaro::testing::read_pdf_file(path);
    ASSERT_EQ(pdf.pages(), 1);
    // A4 portrait in points. Three month columns fit this way, whereas the twelve of a year turn
    // the page to landscape.
    EXPECT_NEAR(pdf.page_size(0).width(), 595, 1);
    EXPECT_NEAR(pdf.page_size(0).height(), 842, 1);
    EXPECT_EQ(pdf.info("Title"), QStringLiteral("Quartalsbericht Q1 2026"));
    EXPECT_EQ(pdf.info("Author"), FIRM);
    EXPECT_EQ(pdf.info("Creator"), QStringLiteral("Belvaro 6.4.0"));
    expect_full_width(pdf, "Konto", "Bezeichnung");
    const QString text = pdf_text(pdf);
    // The VAT summary follows from the months: 8.1% gross is 108.10 + 176.05 - 33.00 = 251.15 and
    // its VAT 8.10 + 13.19 - 2.47 = 18.82. With 51.30 and 22.50 the gross comes to 324.95, the
    // same as in the account table. February's 229.85 is 132.35 + 2.50 + 95.00.
    for (const QString& want : QStringList{
             "Quartalsbericht Q1 2026",
             FIRM + " · Währung: CHF · Nur Belege mit Status OK.",
             "Brutto pro Konto und Monat",
             "Konto Bezeichnung Jan Feb Mär Total",
             "1000 20.00 " + DASH + " " + DASH + " 20.00",
             // 10.10 + 20.20 - 30.30 leaves a residue: a dash, and a total of 0.00
             "4400 " + DASH + " " + DASH + " " + DASH + " 0.00",
             "6640 Reisespesen " + DASH + " 132.35 -45.00 87.35",
             "MWST-Zusammenfassung MWST Brutto MWST-Betrag 8.1% 251.15 18.82 2.6% 51.30 1.30 0% 22.50 0.00 Total "
             "324.95 20.12",
             "Stand der Monate Monat Belege Brutto Status Januar 2026 2 128.10 abgeschlossen Februar 2026 3 229.85 "
             "geändert seit Abschluss März 2026 5 -33.00 offen (2 prüfen)",
             "Hinweis: Nicht alle Monate sind abgeschlossen – Zahlen können sich noch ändern.",
             FIRM + " · Belvaro 6.4.0 ·",
             "Seite 1"})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n in: " << text.toStdString();
    // The last account row; "(kein Konto)" on one line in its narrow column,
    // set smaller, so it may be read just before or after its amounts.
    EXPECT_TRUE(text.contains(QRegularExpression("6641 =1\\+2 – 95.00 – 95.00 (\\(kein Konto\\) )?– – 12.00 12.00 "
                                                 "(\\(kein Konto\\) )?Total 128.10 229.85 -33.00 324.95")))
        << text.toStdString();
    EXPECT_GE(text.count(QStringLiteral("(kein Konto)")), 1) << text.toStdString();
    // If the label were wrapped, "(kein" would turn up without "Konto)" right after it and the two
    // counts would differ.
    EXPECT_EQ(text.count(QStringLiteral("(kein")), text.count(QStringLiteral("(kein Konto)"))) << text.toStdString();
    // The rounding residue on account 4400 could print as a negative zero if it were formatted
    // without care for the sign.
    EXPECT_FALSE(text.contains("-0.00"));
}

TEST_F(PeriodReports, YearPdfIsLandscapeAndEnglish) {
    set_language(QStringLiteral("en"));
    const QString path = tmp.filePath("y.pdf");
    // The title is passed in ready made and not translated here, while the other texts follow the
    // language set above.
    build_period_pdf(PeriodData(*client, 2026, whole_year()), *client, FIRM, path, "Annual report 2026");
    ASSERT_TRUE(fixtures::qpdf_check(path));
    const auto pdf = belvaro::testing::read_pdf_file(path);
    ASSERT_GE(pdf.pages(), 1);
    for (int i = 0; i < pdf.pages(); ++i) {
        EXPECT_NEAR(pdf.page_size(i).width(), 842, 1) << i;
        EXPECT_NEAR(pdf.page_size(i).height(), 595, 1) << i;
    }
    expect_full_width(pdf, "Account", "Name");
    const QString text = pdf_text(pdf);
    // Only the start "(no" of the label for missing accounts is searched, so the check holds
    // however the rest falls in the narrow column. April has no folder and shows no receipts,
    // while the damaged May counts as an open month without receipts.
    for (const QString& want : QStringList{
             FIRM + " · Currency: CHF · Only receipts with status OK.", "Gross per account and month",
             "Account Name Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec Total", "(no", "VAT summary",
             "Status of months Month Receipts Gross Status January 2026 2 128.10 closed", "April 2026 0 0.00 no receipts",
             "May 2026 0 0.00 open", "Note: not all months are closed – figures may still change.", "Page 1"})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n in: " << text.toStdString();
    EXPECT_FALSE(text.contains("-0.00"));
}

TEST(PeriodPdf, NoteOnlyWhenAnUnclosedMonthHasOkEntries) {
    struct Case {
        const char* name;
        State state;
        const char* status;  // of the one entry
        bool note;
    };
    // The note needs both conditions, a month that is not closed and at least one receipt with
    // status ok in it. An open month with everything in review adds nothing to the figures and so
    // gives no note.
    for (const Case& k : std::vector<Case>{{"closed", State::Closed, "ok", false},
                                           {"changed", State::Changed, "ok", true},
                                           {"open", State::Open, "ok", true},
                                           {"open, all in review", State::Open, "review", false}}) {
        QTemporaryDir root;
        // A client with nothing but a folder is enough here; no workspace is involved.
        auto c = std::make_shared<Client>();
        c->folder = root.filePath("kunde");
        save_month(*c, 4, {entry("a.pdf", 4, 10.0, 8.1, "6500", k.status)}, k.state);
        const QString path = root.filePath("r.pdf");
        build_period_pdf(PeriodData(*c, 2026, {4, 5, 6}), *c, "Firma", path, "Quartalsbericht Q2 2026");
        const QString text = pdf_text(belvaro::testing::read_pdf_file(path));
        // May and June have no folder and are not closed either, but without receipts they must
        // not trigger the note. Otherwise the closed case would show it.
        EXPECT_EQ(text.contains("Hinweis:"), k.note) << k.name;
        EXPECT_TRUE(text.contains("Juni 2026 0 0.00 keine Belege")) << k.name;
    }
}

TEST(PeriodPdf, LongYearRunsOntoASecondPageUnderTheHeader) {
    QTemporaryDir root;
    auto c = std::make_shared<Client>();
    c->folder = root.filePath("kunde");
    std::vector<EntryPtr> entries;
    // Sixty accounts, 5000 to 5059, with gross amounts from 1234.50 to 1293.50: one row each, more
    // than a landscape page holds.
    for (int a = 0; a < 60; ++a) {
        // The byte arrays are named variables because entry() takes plain char pointers, which
        // have to stay valid during the call.
        const QByteArray file = QStringLiteral("%1.pdf").arg(a).toUtf8();
        const QByteArray account = QString::number(5000 + a).toUtf8();
        entries.push_back(entry(file.constData(), 1, 1234.5 + a, 8.1, account.constData()));
    }
    save_month(*c, 1, entries, State::Closed);
    const QString path = root.filePath("y.pdf");
    build_period_pdf(PeriodData(*c, 2026, whole_year()), *c, "Firma", path, "Jahresbericht 2026");
    ASSERT_TRUE(fixtures::qpdf_check(path));
    const auto pdf = belvaro::testing::read_pdf_file(path);
    ASSERT_GE(pdf.pages(), 2);
    const QString second = pdf.flat_text(1);
    // The column heads are repeated at the top of the second page.
    EXPECT_TRUE(second.contains("Konto Bezeichnung Jan Feb Mär")) << second.toStdString();
    // Amounts from one thousand up are grouped with an apostrophe.
    EXPECT_TRUE(pdf.flat_text(0).contains("5000 1'234.50")) << pdf.flat_text(0).toStdString();
    EXPECT_TRUE(pdf_text(pdf).contains("5059 1'293.50"));
    bool found = false;
    const auto words = pdf.words(1);
    // Written as i + 1 < size and not i < size - 1, because the unsigned size would wrap around on
    // a page without words.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].text != "Seite" || words[i + 1].text != "2") continue;
        found = true;
        // The page number ends at the right margin, 842 - 51.02, about 791 points.
        EXPECT_NEAR(words[i + 1].box.right(), 842 - 18 * 72 / 25.4, 1.5);
    }
    EXPECT_TRUE(found) << second.toStdString();
}

TEST(PeriodPdf, EmptyPeriodGivesZeroTotals) {
    QTemporaryDir root;
    auto c = std::make_shared<Client>();
    // The folder is never created, so all three months come out without receipts.
    c->folder = root.filePath("kunde");
    const QString path = root.filePath("q.pdf");
    build_period_pdf(PeriodData(*c, 2026, {7, 8, 9}), *c, "Firma", path, "Quartalsbericht Q3 2026");
    const QString text = pdf_text(belvaro::testing::read_pdf_file(path));
    // The first Total is the last column head, the second the label of the total row. Nothing
    // stands between them because there are no account rows, and the four zeros are the three
    // months and their sum.
    EXPECT_TRUE(text.contains("Konto Bezeichnung Jul Aug Sep Total Total 0.00 0.00 0.00 0.00")) << text.toStdString();
    EXPECT_TRUE(text.contains("MWST Brutto MWST-Betrag Total 0.00 0.00")) << text.toStdString();
    EXPECT_FALSE(text.contains("Hinweis:"));
}

// ------------------------------------------------------------ workbook

namespace {

// What a cell format of xl/styles.xml holds, by its index.
struct Format {
    bool bold = false, italic = false;
    // Colours are kept as the eight hex digits of the XML, alpha first. An empty text means the
    // font, fill or thin top border sets none.
    QString color, fill, top, num_format;
};

// Returns the items of one list in file order, which matters because styles.xml refers to fonts,
// fills and borders by position. Items are matched both self-closed and with content. A missing
// list gives an empty result.
QStringList elements(const QString& xml, const QString& list, const QString& item) {
    const auto m = QRegularExpression("<" + list + "[^>]*>(.*?)</" + list + ">",
                                      QRegularExpression::DotMatchesEverythingOption)
                       .match(xml);
    QStringList out;
    auto it = QRegularExpression("<" + item + "\\b[^>]*?(?:/>|>.*?</" + item + ">)",
                                 QRegularExpression::DotMatchesEverythingOption)
                  .globalMatch(m.captured(1));
    while (it.hasNext()) out << it.next().captured(0);
    return out;
}

QString attr(const QString& xml, const QString& name) {
    // Takes the first match in the text handed over, or an empty string without one. Callers
    // therefore cut the XML down to the right element first.
    return QRegularExpression("\\b" + name + "=\"([^\"]*)\"").match(xml).captured(1);
}

// Resolves each cell format into the values the tests compare, following its font, fill, border
// and number format ids. The index in the result is the style number that a cell carries.
std::vector<Format> formats(const QString& xlsx) {
    const QString styles = belvaro::testing::xlsx_part(xlsx, "xl/styles.xml");
    // Id 0 is the general format and has no entry in the file, so it is given an empty code here.
    std::map<QString, QString> num_formats{{"0", ""}};
    for (const QString& f : elements(styles, "numFmts", "numFmt"))
        num_formats[attr(f, "numFmtId")] = attr(f, "formatCode").replace("&quot;", "\"");
    const QStringList fonts = elements(styles, "fonts", "font"), fills = elements(styles, "fills", "fill"),
                      borders = elements(styles, "borders", "border");
    std::vector<Format> out;
    // cellXfs is the list that cells refer to. The similar cellStyleXfs holds the named styles and
    // would give wrong indexes.
    for (const QString& xf : elements(styles, "cellXfs", "xf")) {
        Format f;
        const QString font = fonts.value(attr(xf, "fontId").toInt());
        f.bold = font.contains("<b/>");
        f.italic = font.contains("<i/>");
        // section cuts away everything up to the color element, so the rgb value cannot come from
        // an earlier element of the font. Without such an element the rest is empty, and so is the
        // colour.
        f.color = attr(font.section("<color", 1), "rgb");
        f.fill = attr(fills.value(attr(xf, "fillId").toInt()).section("<fgColor", 1), "rgb");
        // Only a thin top line counts. Another line style or an empty top element leaves the
        // colour empty.
        const QString top = QRegularExpression("<top[^>]*style=\"thin\"[^>]*>(.*?)</top>").match(
                                borders.value(attr(xf, "borderId").toInt())).captured(1);
        f.top = attr(top, "rgb");
        const QString id = attr(xf, "numFmtId");
        // A built-in format has no code in the file, so its id is kept as text.
        f.num_format = num_formats.count(id) ? num_formats[id] : id;
        out.push_back(f);
    }
    return out;
}

}  // namespace

TEST_F(PeriodReports, QuarterWorkbookLayout) {
    REQUIRE_UNZIP();
    const QString path = tmp.filePath("q.xlsx");
    build_period_excel(PeriodData(*client, 2026, quarter1()), *client, FIRM, path, "Quartalsbericht Q1 2026");
    const auto sheets = belvaro::testing::read_xlsx(path);
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "Konten");
    EXPECT_EQ(sheets[1].name, "MWST");
    EXPECT_EQ(sheets[2].name, "Monate");
    const std::vector<Format> fmt = formats(path);
    // A missing cell gives a default format, so a check for a colour or for bold fails instead of
    // reading through a null pointer.
    auto style = [&](const belvaro::testing::XlsxSheet& s, const char* ref) {
        const auto* c = s.cell(ref);
        return c ? fmt.at(static_cast<size_t>(c->style)) : Format{};
    };
    // The marker tells a missing cell from an empty one. The formula helper does the same, so an
    // empty result there proves a cell that exists and holds no formula.
    auto value = [](const belvaro::testing::XlsxSheet& s, const char* ref) {
        const auto* c = s.cell(ref);
        return c ? c->value : QStringLiteral("<none>");
    };
    auto formula = [](const belvaro::testing::XlsxSheet& s, const char* ref) {
        const auto* c = s.cell(ref);
        return c ? c->formula : QStringLiteral("<none>");
    };

    const auto& k = sheets[0];
    EXPECT_EQ(value(k, "A1"), "Quartalsbericht Q1 2026");
    EXPECT_TRUE(value(k, "A2").startsWith(FIRM + " · Währung: CHF · ")) << value(k, "A2").toStdString();
    EXPECT_EQ(formula(k, "A2"), "");
    EXPECT_TRUE(style(k, "A3").italic);
    EXPECT_EQ(style(k, "A3").color, "FF6B6B76");
    QStringList head;
    for (const char* ref : {"A5", "B5", "C5", "D5", "E5", "F5"}) head << value(k, ref);
    EXPECT_EQ(head.join('|'), "Konto|Bezeichnung|Jan 2026|Feb 2026|Mär 2026|Total");
    EXPECT_EQ(style(k, "C5").fill, "FFE7E7EC");
    EXPECT_TRUE(style(k, "C5").bold);
    // Accounts in rows 6..12, the name "=1+2" a text cell.
    EXPECT_EQ(value(k, "A6"), "1000");
    EXPECT_EQ(value(k, "C6"), "20");
    // Amounts written as values are blue, while the totals by formula in column F use the dark
    // text colour.
    EXPECT_EQ(style(k, "C6").color, "FF0000FF");
    // The third section of the number format shows a zero as a dash, so the cell can hold a real 0
    // and still look empty.
    EXPECT_EQ(style(k, "C6").num_format, "#,##0.00;-#,##0.00;\"-\"");
    EXPECT_EQ(formula(k, "F6"), "SUM(C6:E6)");
    EXPECT_EQ(style(k, "F6").color, "FF1F1F23");
    // 6641 is the sixth of the seven accounts, which puts it in row 6 + 5 = 11.
    EXPECT_EQ(value(k, "A11"), "6641");
    EXPECT_EQ(value(k, "B11"), "=1+2");
    EXPECT_EQ(formula(k, "B11"), "");
    EXPECT_EQ(value(k, "E8"), "0");  // 4400 in March: the residue rounds to 0
    EXPECT_EQ(value(k, "A12"), "(kein Konto)");
    EXPECT_EQ(value(k, "A13"), "Total CHF");
    // The sum runs over the account rows 6 to 12 and leaves out its own row 13.
    EXPECT_EQ(formula(k, "C13"), "SUM(C6:C12)");
    EXPECT_EQ(formula(k, "F13"), "SUM(F6:F12)");
    for (const char* ref : {"A13", "B13", "C13", "D13", "E13", "F13"}) EXPECT_EQ(style(k, ref).fill, "FFF3F3F6") << ref;
    // The line above the total row starts at the first amount column; the label and the name cell
    // have only the fill.
    for (const char* ref : {"A13", "B13"}) EXPECT_EQ(style(k, ref).top, "") << ref;
    for (const char* ref : {"C13", "D13", "E13", "F13"}) EXPECT_EQ(style(k, ref).top, "FF1F1F23") << ref;
    // Two columns and five rows stay in place while scrolling, so C6 is the first cell that moves.
    EXPECT_TRUE(k.xml.contains(QRegularExpression("<pane xSplit=\"2\" ySplit=\"5\" topLeftCell=\"C6\"")));

    const auto& v = sheets[1];
    // The rate is stored as a fraction, 8.1 / 100, and the percent format makes it readable. Each
    // rate takes two rows from row 4 on, so 2.6% is in rows 6 and 7 and 0% in rows 8 and 9.
    EXPECT_EQ(value(v, "A4"), "0.081");
    EXPECT_EQ(style(v, "A4").num_format, "0.0%");
    QStringList kinds;
    for (const char* ref : {"B4", "B5", "B6", "B7", "B8", "B9"}) kinds << value(v, ref);
    EXPECT_EQ(kinds.join('|'), "Brutto|MWST-Betrag|Brutto|MWST-Betrag|Brutto|MWST-Betrag");
    EXPECT_EQ(value(v, "A8"), "0");
    // Row 10 stays blank between the last rate and the total.
    EXPECT_EQ(v.cell("A10"), nullptr);
    EXPECT_EQ(value(v, "A11"), "Total MWST-Betrag");
    // Gross and VAT alternate in the same column, so a plain SUM would mix them. The condition on
    // column B picks the VAT rows, and the absolute references keep pointing at that column in
    // every month.
    EXPECT_EQ(formula(v, "C11"), "SUMIFS(C4:C9,$B$4:$B$9,\"MWST-Betrag\")");
    EXPECT_EQ(formula(v, "F11"), "SUMIFS(F4:F9,$B$4:$B$9,\"MWST-Betrag\")");
    EXPECT_EQ(formula(v, "F4"), "SUM(C4:E4)");
    EXPECT_FALSE(v.xml.contains("<pane"));

    const auto& m = sheets[2];
    // The months start in row 2, under one header row, with the status before the number of
    // receipts.
    EXPECT_EQ(value(m, "A2") + "|" + value(m, "B2") + "|" + value(m, "C2"), "Januar 2026|abgeschlossen|2");
    EXPECT_EQ(value(m, "B4"), "offen (2 prüfen)");
}

TEST_F(PeriodReports, EnglishYearWorkbook) {
    REQUIRE_UNZIP();
    set_language(QStringLiteral("en"));
    const QString path = tmp.filePath("y.xlsx");
    build_period_excel(PeriodData(*client, 2026, whole_year()), *client, FIRM, path, "Annual report 2026");
    const auto sheets = belvaro::testing::read_xlsx(path);
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name + "|" + sheets[1].name + "|" + sheets[2].name, "Accounts|VAT|Months");
    const auto& k = sheets[0];
    EXPECT_EQ(k.cell("E5")->value, "Mar 2026");
    // Twelve months fill columns C to N, which moves the total from F to O.
    EXPECT_EQ(k.cell("O5")->value, "Total");
    EXPECT_EQ(k.cell("O6")->formula, "SUM(C6:N6)");
    EXPECT_EQ(k.cell("A3")->value, "Monthly values from the month closings (status OK); totals by formula.");
    EXPECT_EQ(k.cell("A13")->value, "Total CHF");
    EXPECT_EQ(k.cell("O13")->formula, "SUM(O6:O12)");
    EXPECT_EQ(sheets[1].cell("B5")->value, "VAT amount");
    EXPECT_EQ(sheets[1].cell("A11")->value, "Total VAT amount");
    // The condition text has to follow the language as well: it must equal the labels in column B,
    // or the sum would be 0.
    EXPECT_EQ(sheets[1].cell("O11")->formula, "SUMIFS(O4:O9,$B$4:$B$9,\"VAT amount\")");
    // One header row and twelve months put December in row 13.
    EXPECT_EQ(sheets[2].cell("A13")->value, "December 2026");
    EXPECT_EQ(sheets[2].cell("B13")->value, "no receipts");
}

TEST_F(PeriodReports, WorkbookTotalsMatchTheMonthsBookings) {
    if (!belvaro::testing::soffice_available()) GTEST_SKIP() << "LibreOffice is not installed";
    const QString path = tmp.filePath("q.xlsx");
    const PeriodData d(*client, 2026, quarter1());
    build_period_excel(d, *client, FIRM, path, "Quartalsbericht Q1 2026");

    // The months' booking rows, added up per account, month and rate.
    std::map<QString, std::map<int, double>> by_account;
    // Ordered from the highest rate down, like the sheet, so that the loop below can walk both row
    // by row.
    std::map<double, std::map<int, std::pair<double, double>>, std::greater<double>> by_rate;
    for (int m : quarter1()) {
        // Adds up the booking rows without going through PeriodData, so an error in its sums
        // cannot hide in the expected values.
        for (const report::BookingRow& r : report::booking_rows(*client->open_period(2026, m), client)) {
            by_account[r.account][m] += r.gross;
            by_rate[r.rate][m].first += r.gross;
            by_rate[r.rate][m].second += r.vat;
        }
    }
    // The first pass has LibreOffice recalculate the formulas; the second reads the results stored
    // in the file, which must match for programs that do not recalculate.
    for (bool recalc : {true, false}) {
        SCOPED_TRACE(recalc ? "recalculated" : "stored");
        QString error;
        const auto csv = belvaro::testing::libreoffice_csv(path, recalc, &error);
        // Both sheets must be there before at() is used, since it throws on a missing key.
        ASSERT_TRUE(csv.count("Konten") && csv.count("MWST")) << error.toStdString();
        const auto& k = csv.at("Konten");
        // Rows and columns count from 1 as in the sheet: row 6 with column 3 is cell C6, and
        // column 6 is the total in F.
        int row = 6;
        double grand = 0.0;
        std::vector<double> col_total(3, 0.0);
        for (const QString& account : d.accounts()) {
            double sum = 0.0;
            for (int i = 0; i < 3; ++i) {
                // The index operator adds a zero for an account or month without bookings, which
                // is the value the sheet should show there.
                const double want = by_account[account][i + 1];
                EXPECT_NEAR(csv_number(k, row, 3 + i), want, 0.005) << account.toStdString() << " " << i + 1;
                sum += want;
                col_total[static_cast<size_t>(i)] += want;
            }
            EXPECT_NEAR(csv_number(k, row, 6), sum, 0.005) << account.toStdString();
            grand += sum;
            ++row;
        }
        // Seven accounts from row 6 leave the counter at 13, the total row checked next.
        EXPECT_EQ(row, 13);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(csv_number(k, row, 3 + i), col_total[static_cast<size_t>(i)], 0.005) << i;
        EXPECT_NEAR(csv_number(k, row, 6), grand, 0.005);

        const auto& v = csv.at("MWST");
        row = 4;
        double vat_total = 0.0;
        for (const auto& [rate, months] : by_rate) {
            // The sheet holds a fraction, so 0.081 * 100 is compared with the rate 8.1.
            EXPECT_NEAR(csv_number(v, row, 1) * 100, rate, 1e-9);
            double g = 0.0, t = 0.0;
            for (int m = 1; m <= 3; ++m) {
                const auto it = months.find(m);
                // A rate without bookings in a month, such as 2.6 in January, counts as zero for
                // both gross and VAT.
                const auto [gross, vat] = it == months.end() ? std::pair<double, double>{} : it->second;
                EXPECT_NEAR(csv_number(v, row, 2 + m), gross, 0.005) << rate << " " << m;
                EXPECT_NEAR(csv_number(v, row + 1, 2 + m), vat, 0.005) << rate << " " << m;
                g += gross;
                t += vat;
            }
            EXPECT_NEAR(csv_number(v, row, 6), g, 0.005) << rate;
            EXPECT_NEAR(csv_number(v, row + 1, 6), t, 0.005) << rate;
            vat_total += t;
            // Gross and VAT take one row each, so the next rate begins two rows further down.
            row += 2;
        }
        // After three rates the counter is at 4 + 6 = 10, the blank row, so the total is one below
        // it, in row 11.
        EXPECT_NEAR(csv_number(v, row + 1, 6), vat_total, 0.005);
        // LibreOffice writes a failed formula as a text starting with Err:, so this catches
        // formula errors in the sheets and cells not compared above.
        for (const auto& [name, sheet] : csv)
            for (const auto& line : sheet)
                for (const auto& cell : line) EXPECT_FALSE(cell.startsWith("Err:")) << cell.toStdString();
    }
}
