// The booking journals: their bytes, every kind of line, the employee's
// names and references, failures that leave no half-written journal.
#include "outputs.h"

#include "csv_read.h"
#include "errors.h"
#include "files.h"
#include "report_fixtures.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace belvaro;
using namespace belvaro::outputs;
using belvaro::testing::EntrySpec;
using belvaro::testing::make_entry;

namespace {

// Saves the numeric locale on construction and puts it back on destruction, also when an ASSERT
// leaves the test early. The name is copied into a string because a later setlocale call may
// overwrite the text its pointer refers to. The object has to exist before the first change of
// locale, or it would restore the changed one.
struct NumericLocale {
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    ~NumericLocale() { std::setlocale(LC_NUMERIC, old.c_str()); }
};

// The expected records rest on these values: 2850 as the credit account, CHF as the currency, and
// the account's name at the end of the collective text. The chart holds just 6640 and 6940, so a
// test can use 6999 as an account without a name.
ClientPtr muster_client() {
    auto c = std::make_shared<Client>();
    c->name = QStringLiteral("Muster AG");
    c->contra_account = QStringLiteral("2850");
    c->base_currency = QStringLiteral("CHF");
    c->accounts = {{QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                   {QStringLiteral("6940"), QStringLiteral("Bankspesen")}};
    return c;
}

// The gross amount includes VAT and is in the receipt's own currency. A rate of -1 is passed where
// the splits carry the rates instead.
EntryPtr entry(const QString& file, const QString& date, double brutto, double rate, const QString& account,
               const QString& vendor) {
    auto e = make_entry({.file = file, .date = date, .brutto = brutto, .rate = rate, .account = account});
    e->vendor = vendor;
    return e;
}

// The month is fixed, so the day 31.10.2026 and the reference 2026-10 in the expected collective
// records follow from it.
Project october(std::vector<EntryPtr> entries) {
    Project p = belvaro::testing::make_month(2026, 10);
    p.entries = std::move(entries);
    return p;
}

class JournalsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no journal is written to a path
    // built on an invalid folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The marker makes a missing file show up as such in a failed comparison, distinct from a file
    // that exists but is empty.
    QByteArray bytes(const QString& name) const { return read_file(dir.filePath(name)).value_or("<missing>"); }
    // The data records of a journal, checked to be well formed and headed by
    // JOURNAL_HEAD.
    std::vector<QStringList> records(const QString& path) const {
        const auto t = csvtest::read_journal(read_file(path).value_or(QByteArray()));
        EXPECT_EQ(t.error, QString()) << path.toStdString();
        // Calling front() on an empty vector is undefined, so the helper stops here. It cannot end
        // the calling test, which goes on with an empty list.
        if (t.records.empty()) {
            ADD_FAILURE() << "no head record in " << path.toStdString();
            return {};
        }
        EXPECT_EQ(t.records.front(), QStringList(JOURNAL_HEAD.begin(), JOURNAL_HEAD.end()));
        return {t.records.begin() + 1, t.records.end()};
    }
    QTemporaryDir dir;
};

}  // namespace

// VAT is taken out of the gross: 54.00 * 8.1 / 108.1 = 4.046, written as 4.05. The net is the
// gross less the rounded VAT, 49.95, so the columns of a line add up.
TEST_F(JournalsTest, WorkedExampleByteForByteUnderEveryNumericLocale) {
    // The byte order mark is a literal of its own because a hex escape takes in as many hex digits
    // as follow: joined to "Datum", the D and a would become part of the last escape.
    const QByteArray head = "\xEF\xBB\xBF"
                            "Datum;Beleg;Text;KontoSoll;KontoHaben;Betrag;MWST-Satz;MWST-Betrag;Netto;W\xC3\xA4hrung\r\n";
    const auto client = muster_client();
    const Project one = october({entry("a.pdf", "2026-10-14", 54.00, 8.1, "6640", "Hotel Alpina")});
    // The amounts are chosen so that the order of rounding shows. Each 10.05 holds 0.753 VAT,
    // rounded to 0.75, which gives 1.50 for both; VAT computed on the total of 20.10 would be
    // 1.506 and round to 1.51.
    const Project two = october({entry("a.pdf", "2026-10-03", 10.05, 8.1, "6640", "Kiosk"),
                                 entry("b.pdf", "2026-10-04", 10.05, 8.1, "6640", "Kiosk")});
    NumericLocale guard;
    // The German locale has a decimal comma, so number formatting that follows LC_NUMERIC would
    // write 54,00 and break the byte comparison.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        // setlocale returns null and changes nothing when the locale is not installed. Without
        // this check the second round would pass while still running under "C".
        ASSERT_NE(std::setlocale(LC_NUMERIC, locale), nullptr) << "locale " << locale << " missing";
        // The collective journal comes first in the returned list, the one with single receipts
        // second; the other tests index the list by that order.
        const QStringList paths = write_journals(one, client, dir.path());
        EXPECT_EQ(paths, QStringList({dir.filePath("Buchungsjournal_2026-10.csv"),
                                      dir.filePath("Buchungsjournal_Einzelbelege_2026-10.csv")}));
        EXPECT_EQ(bytes("Buchungsjournal_2026-10.csv"),
                  head + "31.10.2026;2026-10;Spesen 10.2026 Reisespesen;6640;2850;54.00;8.1;4.05;49.95;CHF\r\n");
        EXPECT_EQ(bytes("Buchungsjournal_Einzelbelege_2026-10.csv"),
                  head + "14.10.2026;1;Hotel Alpina;6640;2850;54.00;8.1;4.05;49.95;CHF\r\n");

        // The collective VAT is the sum of the rounded VAT of each part.
        write_journals(two, client, dir.path());
        // Both projects cover the same month and so share their file names. Finding the new sums
        // here also shows that a second run replaces the earlier journals.
        EXPECT_EQ(bytes("Buchungsjournal_2026-10.csv"),
                  head + "31.10.2026;2026-10;Spesen 10.2026 Reisespesen;6640;2850;20.10;8.1;1.50;18.60;CHF\r\n");
        EXPECT_EQ(bytes("Buchungsjournal_Einzelbelege_2026-10.csv"),
                  head + "03.10.2026;1;Kiosk;6640;2850;10.05;8.1;0.75;9.30;CHF\r\n" +
                      "04.10.2026;2;Kiosk;6640;2850;10.05;8.1;0.75;9.30;CHF\r\n");
    }
    // No temporary file stays beside the journals.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"Buchungsjournal_2026-10.csv", "Buchungsjournal_Einzelbelege_2026-10.csv"}));
}

// Calls the writer directly with finished lines, to reach values that receipts would not easily
// produce: rounding ties, a VAT amount given in advance, and line breaks inside a text.
TEST_F(JournalsTest, WriterRoundsQuotesAndComputesMissingVat) {
    const QString path = dir.filePath("j.csv");
    // The last value of a line is the optional VAT amount. With nullopt the writer computes it
    // from gross and rate; a given amount is used as it is and only rounded.
    write_journal(path,
                  {{"01.10.2026", "7", "a;b \"c\"\r\nd", "6640", "", 2.675, 8.0, std::nullopt},
                   {"02.10.2026", "8", "=SUM(A1)", "", "2850", 100.0, 7.7, 7.125},
                   {"03.10.2026", "9", "x\ry", "1", "2", -12.5, 0.0, std::nullopt}},
                  QStringLiteral("EUR"));
    const auto rows = records(path);
    ASSERT_EQ(rows.size(), 3u);
    // 2.675 has no exact binary form and is stored slightly below, so it rounds to 2.67. Its VAT
    // is 2.675 * 8 / 108 = 0.198, written as 0.20, which leaves 2.47. Whole rates lose their
    // decimals: 8.0 becomes 8.
    EXPECT_EQ(rows[0], QStringList({"01.10.2026", "7", "a;b \"c\"\r\nd", "6640", "", "2.67", "8", "0.20", "2.47", "EUR"}));
    // A text a spreadsheet would calculate is kept a text.
    EXPECT_EQ(rows[1], QStringList({"02.10.2026", "8", "'=SUM(A1)", "", "2850", "100.00", "7.7", "7.12", "92.88", "EUR"}));
    // A lone carriage return inside a text must not end the record. At rate 0 a negative gross
    // gives a VAT of 0.00 without a minus sign.
    EXPECT_EQ(rows[2], QStringList({"03.10.2026", "9", "x\ry", "1", "2", "-12.50", "0", "0.00", "-12.50", "EUR"}));
    // The parser takes quotes away again, so the quoting itself can only be checked on the raw
    // bytes.
    EXPECT_TRUE(read_file(path)->contains("\"a;b \"\"c\"\"\r\nd\";")) << "only that field quoted, quotes doubled";
}

namespace {

struct LineCase {
    const char* name;
    // The order given here need not be the order of dates, which lets a case show how the journal
    // sorts and numbers its lines.
    std::vector<EntryPtr> entries;
    // A receipt whose date is missing or impossible, like 2026-13-45, is expected on the last day
    // of the month. An empty vendor gives way to the category.
    std::vector<QStringList> single;      // expected per-receipt records
    std::vector<QStringList> collective;  // expected collective records
};

// Changes the entry in place through the shared pointer and hands the same one back, so that
// fields entry() does not take can be set inside an initializer list.
EntryPtr with(EntryPtr e, const std::function<void(ReceiptEntry&)>& change) {
    change(*e);
    return e;
}

}  // namespace

// Runs one month per case through write_journals and compares both journals field by field.
// Receipts are numbered by date: the one of 2 October gets 1 although it is listed second. The
// parts of a split share one number, and the fee linked to r.pdf takes that receipt's number 2
// instead of a 3.
TEST_F(JournalsTest, LinesOfEveryKindOfReceipt) {
    const QString s = "Spesen 10.2026";
    // The collective journal has one line per account and rate. 9.00 and 1.00 at 8.1 merge into
    // 10.00 with VAT 0.67 + 0.07 = 0.74, where VAT computed on 10.00 would give 0.75. An account
    // that is not in the chart leaves the text without a name, and the line with no account
    // follows those that have one.
    const std::vector<LineCase> cases = {
        {"split into two rates",
         {with(entry("s.pdf", "2026-10-05", 42.0, -1, "6640", "Migros"),
               [](ReceiptEntry& e) { e.splits = {{30.0, 8.1}, {12.0, 2.6}}; })},
         {{"05.10.2026", "1", "Migros", "6640", "2850", "30.00", "8.1", "2.25", "27.75", "CHF"},
          {"05.10.2026", "1", "Migros", "6640", "2850", "12.00", "2.6", "0.30", "11.70", "CHF"}},
         {{"31.10.2026", "2026-10", s + " Reisespesen", "6640", "2850", "30.00", "8.1", "2.25", "27.75", "CHF"},
          {"31.10.2026", "2026-10", s + " Reisespesen", "6640", "2850", "12.00", "2.6", "0.30", "11.70", "CHF"}}},
        {"card fee under its receipt's number",
         {entry("r.pdf", "2026-10-09", 20.0, 8.1, "6640", "SBB"),
          entry("e.pdf", "2026-10-02", 5.0, 8.1, "6640", "Kiosk"),
          with(make_entry({.file = "f.pdf", .date = "2026-10-10", .brutto = 1.5, .rate = 0, .account = "6940",
                           .kind = "fee", .linked_to = "r.pdf"}),
               [](ReceiptEntry& e) { e.vendor = "Kartengebühr"; })},
         {{"02.10.2026", "1", "Kiosk", "6640", "2850", "5.00", "8.1", "0.37", "4.63", "CHF"},
          {"09.10.2026", "2", "SBB", "6640", "2850", "20.00", "8.1", "1.50", "18.50", "CHF"},
          {"10.10.2026", "2", "Kartengebühr", "6940", "2850", "1.50", "0", "0.00", "1.50", "CHF"}},
         {{"31.10.2026", "2026-10", s + " Reisespesen", "6640", "2850", "25.00", "8.1", "1.87", "23.13", "CHF"},
          {"31.10.2026", "2026-10", s + " Bankspesen", "6940", "2850", "1.50", "0", "0.00", "1.50", "CHF"}}},
        {"foreign currency in base amounts",
         {with(entry("eur.pdf", "2026-10-12", 100.0, 8.1, "6640", "Hotel Roma"),
               [](ReceiptEntry& e) {
                   // The journal is kept in the client's currency: 100.00 * 0.9437 = 94.37 gross
                   // with 7.07 VAT in it, and CHF in the last column.
                   e.currency = "EUR";
                   e.fx_rate = 0.9437;
               })},
         {{"12.10.2026", "1", "Hotel Roma", "6640", "2850", "94.37", "8.1", "7.07", "87.30", "CHF"}},
         {{"31.10.2026", "2026-10", s + " Reisespesen", "6640", "2850", "94.37", "8.1", "7.07", "87.30", "CHF"}}},
        {"undated on the last day, empty vendor as category, no account",
         {with(make_entry({.file = "u.pdf", .brutto = 8.0, .rate = 2.6}), [](ReceiptEntry& e) { e.category = "Verpflegung"; }),
          entry("bad.pdf", "2026-13-45", 3.0, 2.6, "6640", "Bäckerei")},
         {{"31.10.2026", "1", "Verpflegung", "", "2850", "8.00", "2.6", "0.20", "7.80", "CHF"},
          {"31.10.2026", "2", "Bäckerei", "6640", "2850", "3.00", "2.6", "0.08", "2.92", "CHF"}},
         {{"31.10.2026", "2026-10", s + " Reisespesen", "6640", "2850", "3.00", "2.6", "0.08", "2.92", "CHF"},
          {"31.10.2026", "2026-10", s, "", "2850", "8.00", "2.6", "0.20", "7.80", "CHF"}}},
        {"credit, rate 0, account missing from the chart",
         {entry("c.pdf", "2026-10-20", -12.50, 8.1, "6640", "Gutschrift"),
          entry("z.pdf", "2026-10-21", 7.0, 0.0, "6999", "Post")},
         {{"20.10.2026", "1", "Gutschrift", "6640", "2850", "-12.50", "8.1", "-0.94", "-11.56", "CHF"},
          {"21.10.2026", "2", "Post", "6999", "2850", "7.00", "0", "0.00", "7.00", "CHF"}},
         {{"31.10.2026", "2026-10", s + " Reisespesen", "6640", "2850", "-12.50", "8.1", "-0.94", "-11.56", "CHF"},
          {"31.10.2026", "2026-10", s, "6999", "2850", "7.00", "0", "0.00", "7.00", "CHF"}}},
        {"texts written as they are, a formula kept a text",
         {entry("q.pdf", "2026-10-22", 9.0, 8.1, "6640", "Café \"Zum Stern\"; Bern\nFiliale 2"),
          entry("x.pdf", "2026-10-23", 1.0, 8.1, "6640", "=SUM(A1)")},
         {{"22.10.2026", "1", "Café \"Zum Stern\"; Bern\nFiliale 2", "6640", "2850", "9.00", "8.1", "0.67", "8.33", "CHF"},
          {"23.10.2026", "2", "'=SUM(A1)", "6640", "2850", "1.00", "8.1", "0.07", "0.93", "CHF"}},
         {{"31.10.2026", "2026-10", s + " Reisespesen", "6640", "2850", "10.00", "8.1", "0.74", "9.26", "CHF"}}},
    };
    const auto client = muster_client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The journals of all cases have the same file names, so each case writes to a folder of
        // its own.
        const QString out = dir.filePath(QString::fromUtf8(c.name).replace(' ', '_'));
        ASSERT_TRUE(QDir().mkpath(out));
        const QStringList paths = write_journals(october(c.entries), client, out);
        // Fatal, because the next two lines index the list.
        ASSERT_EQ(paths.size(), 2);
        EXPECT_EQ(records(paths[0]), c.collective);
        EXPECT_EQ(records(paths[1]), c.single);
    }
}

// For an employee the credit account is the company's employee_contra, 2851, in place of 2850. The
// reference ends in the personnel number, or in the name if that number is empty. In file names
// the space and the apostrophe turn into hyphens, while the booking text keeps the name unchanged.
TEST_F(JournalsTest, EmployeeNamesTheFilesAndTheReference) {
    auto company = muster_client();
    company->employee_contra = "2851";
    // With no base currency set, the records are still expected to say CHF.
    company->base_currency = "";
    struct Case {
        const char* name;
        const char* personnel_no;
        const char* reference;
        const char* file_part;
    };
    const Case cases[] = {{"Anna Muster", "17", "2026-10 17", "Anna-Muster"},
                          {"Jean-Luc O'Brien", "", "2026-10 Jean-Luc O'Brien", "Jean-Luc-O-Brien"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_shared<Employee>();
        e->name = c.name;
        e->personnel_no = c.personnel_no;
        e->company = company;
        const Project month = october({entry("a.pdf", "2026-10-14", 54.00, 8.1, "6640", "Hotel")});
        const QStringList paths = write_journals(month, e, dir.path());
        EXPECT_EQ(paths, QStringList({dir.filePath(QStringLiteral("Buchungsjournal_%1_2026-10.csv").arg(c.file_part)),
                                      dir.filePath(QStringLiteral("Buchungsjournal_Einzelbelege_%1_2026-10.csv")
                                                       .arg(c.file_part))}));
        const QString text = QStringLiteral("Spesen 10.2026 ") + QString::fromUtf8(c.name) + " Reisespesen";
        EXPECT_EQ(records(paths[0]), std::vector<QStringList>({{"31.10.2026", c.reference, text, "6640", "2851",
                                                                 "54.00", "8.1", "4.05", "49.95", "CHF"}}));
        EXPECT_EQ(records(paths[1]), std::vector<QStringList>({{"14.10.2026", "1", "Hotel", "6640", "2851", "54.00", "8.1",
                                                                 "4.05", "49.95", "CHF"}}));
    }
}

// Both files are written even without receipts; records() itself checks that the head is there.
TEST_F(JournalsTest, EmptyMonthWritesTheHeadOnly) {
    const QStringList paths = write_journals(october({}), muster_client(), dir.path());
    for (const QString& p : paths) EXPECT_TRUE(records(p).empty()) << p.toStdString();
}

TEST_F(JournalsTest, FailedJournalLeavesTheEarlierFileAndNoTemporaryFile) {
    const QString path = dir.filePath("Buchungsjournal_2026-10.csv");
    ASSERT_NO_THROW(write_journal(path, {{"01.10.2026", "1", "alt", "", "", 1.0, 0, std::nullopt}}, "CHF"));
    const QByteArray before = *read_file(path);
    // The temporary file cannot be made: a folder stands at its name.
    ASSERT_TRUE(QDir().mkpath(path + ".tmp/x"));
    // The writer builds the journal under the name with ".tmp" added before it touches the final
    // file, so a failure at that step must leave the earlier bytes as they were. The folder x
    // inside keeps the blocking folder from being empty.
    EXPECT_THROW(write_journal(path, {}, "CHF"), WriteError);
    EXPECT_EQ(read_file(path), before);
}

// Covers the century rule of leap years: 2000 is divisible by 400 and has a 29 February, 2100 is
// not and ends on the 28th. A month outside the calendar throws instead of giving a date.
TEST(LastDay, GregorianMonthEnds) {
    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{2028, 2}, "29.02.2028"}, {{2026, 2}, "28.02.2026"}, {{2026, 4}, "30.04.2026"},
        {{2026, 1}, "31.01.2026"}, {{2000, 2}, "29.02.2000"}, {{2100, 2}, "28.02.2100"}};
    for (const auto& [ym, expected] : cases) EXPECT_EQ(_last_day(ym.first, ym.second), expected) << expected;
    EXPECT_THROW(_last_day(2026, 13), std::invalid_argument);
}
