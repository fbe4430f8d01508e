// Month booking data: numbering, account groups, booking rows, VAT of an
// amount, money and month texts, file names.
#include "report/booking.h"

#include "i18n.h"
#include "report_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace belvaro;
using namespace belvaro::report;
using belvaro::testing::EntrySpec;
using belvaro::testing::make_entry;
using belvaro::testing::make_month;

namespace {

// Joins the list into one text such as "g.pdf 1, f.pdf 2", so that a single comparison checks both
// the order of the entries and their numbers.
QString numbered_text(const std::vector<NumberedEntry>& list) {
    QStringList out;
    for (const auto& [nr, e] : list) out << e->source_filename + QLatin1Char(' ') + QString::number(nr);
    return out.join(QStringLiteral(", "));
}

// Sets a German numeric locale with a decimal comma for the test's lifetime
// (de_CH writes a decimal point and would hide a locale-bound format).
struct GermanNumbers {
    // Members are initialised before the constructor body runs, so old and old_q hold the settings
    // from before the change. The name is copied into a std::string because a later setlocale call
    // may overwrite the buffer it returned.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    QLocale old_q;
    bool comma = false;
    GermanNumbers() {
        // setlocale returns null when the locale is not installed, and the && then leaves comma
        // false. Whoever uses the guard has to check comma, because a missing locale raises
        // nothing here.
        comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && std::localeconv()->decimal_point == std::string(",");
        // Qt keeps its default locale apart from the C library's, so both are switched here and
        // both are put back in the destructor.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanNumbers() {
        std::setlocale(LC_NUMERIC, old.c_str());
        QLocale::setDefault(old_q);
    }
};

}  // namespace

TEST(ReportNumbering, ExampleMonthGivesTheDocumentedNumbers) {
    Project p = make_month();
    p.entries = {
        make_entry({.file = "a.pdf", .date = "2026-03-10"}),
        make_entry({.file = "b.pdf", .kind = "fee", .linked_to = "a.pdf"}),
        make_entry({.file = "c.pdf", .status = "review", .date = "2026-03-01"}),
        make_entry({.file = "d.pdf", .kind = "fee", .linked_to = "c.pdf"}),
        make_entry({.file = "e.pdf"}),
        make_entry({.file = "f.pdf", .date = "2026-03-05T14:30"}),
        make_entry({.file = "g.pdf", .date = "2026-03-05"}),
    };
    // g.pdf has no time and so comes before f.pdf at 14:30 on the same day. a.pdf of the 10th is
    // third, and its fee b.pdf shares the 3. Undated e.pdf follows with 4. The receipt of d.pdf is
    // in review and gets no number, so the fee takes one of its own at the end.
    EXPECT_EQ(numbered_text(numbered_ok_entries(p)), QStringLiteral("g.pdf 1, f.pdf 2, a.pdf 3, b.pdf 3, e.pdf 4, d.pdf 5"));
}

TEST(ReportNumbering, EdgeCases) {
    Project fees_only = make_month();
    // A fee whose receipt is not among the entries is numbered by itself, in stored order. The
    // excluded z.pdf uses up no number.
    fees_only.entries = {make_entry({.file = "x.pdf", .kind = "fee", .linked_to = "none.pdf"}),
                         make_entry({.file = "y.pdf", .kind = "fee", .linked_to = "none2.pdf"}),
                         make_entry({.file = "z.pdf", .status = "excluded", .kind = "fee", .linked_to = "z"})};
    EXPECT_EQ(numbered_text(numbered_ok_entries(fees_only)), QStringLiteral("x.pdf 1, y.pdf 2"));

    // Undated and unreadable dates last in stored order; a fee stored first
    // still stands behind its receipt; two fees of one receipt keep their order.
    Project p = make_month();
    p.entries = {
        make_entry({.file = "fee1", .kind = "fee", .linked_to = "late.pdf"}),
        make_entry({.file = "bad.pdf", .date = "kaputt"}),
        make_entry({.file = "late.pdf", .date = "2026-03-20T08:00"}),
        make_entry({.file = "none.pdf"}),
        make_entry({.file = "noon.pdf", .date = "2026-03-02T12:00"}),
        make_entry({.file = "midnight.pdf", .date = "2026-03-02"}),
        make_entry({.file = "fee2", .kind = "fee", .linked_to = "late.pdf"}),
        make_entry({.file = "noon2.pdf", .date = "2026-03-02T12:00"}),
    };
    // A date without a time sorts ahead of noon on the same day. noon.pdf and noon2.pdf tie and
    // keep their stored order. Both fees reuse the 4 of late.pdf, which is why bad.pdf goes on
    // with 5.
    EXPECT_EQ(numbered_text(numbered_ok_entries(p)),
              QStringLiteral("midnight.pdf 1, noon.pdf 2, noon2.pdf 3, late.pdf 4, fee1 4, fee2 4, bad.pdf 5, none.pdf 6"));
    EXPECT_TRUE(numbered_ok_entries(make_month()).empty());
}

TEST(ReportNumbering, FeeOfASharedFileNameIsPlacedOnce) {
    // Two ok receipts named scan.pdf from different folders.
    Project p = make_month();
    p.entries = {
        make_entry({.file = "scan.pdf", .date = "2026-03-01", .path = "/a/scan.pdf"}),
        make_entry({.file = "scan.pdf", .date = "2026-03-02", .path = "/b/scan.pdf"}),
        make_entry({.file = "scan.pdf", .kind = "fee", .linked_to = "scan.pdf", .path = "/b/scan.pdf"}),
        make_entry({.file = "other", .kind = "fee", .linked_to = "scan.pdf", .path = "/elsewhere.pdf"}),
    };
    auto list = numbered_ok_entries(p);
    // Both fees link to scan.pdf, a name that fits two receipts. Placing a fee once per matching
    // receipt would give six entries instead of four.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].second->source_path, QStringLiteral("/a/scan.pdf"));
    EXPECT_EQ(list[1].second->source_filename, QStringLiteral("other"));  // lowest number, no path match
    EXPECT_EQ(list[1].first, 1);
    EXPECT_EQ(list[2].second->source_path, QStringLiteral("/b/scan.pdf"));
    EXPECT_EQ(list[3].second->kind, QStringLiteral("fee"));  // same source path
    EXPECT_EQ(list[3].first, 2);
    auto rows = booking_rows(p);
    ASSERT_EQ(rows.size(), 1u);
    // The four entries agree in account and rate and so fall into one row. The count is of
    // entries, fees included, not of the two receipt numbers.
    EXPECT_EQ(rows[0].count, 4);
}

TEST(ReportBooking, RowsComeInAccountAndRateOrderWithTheirSums) {
    Project p = make_month();
    p.entries = {
        make_entry({.file = "1", .brutto = 10, .rate = 0, .account = "6640"}),
        make_entry({.file = "2", .brutto = 20, .rate = 2.6, .account = "6640"}),
        make_entry({.file = "3", .brutto = 30, .rate = 8.1, .account = "6640"}),
        make_entry({.file = "4", .brutto = 40, .rate = 3.8, .account = "6640"}),
        make_entry({.file = "5", .brutto = 50, .rate = 8.1, .account = "200"}),
        make_entry({.file = "6", .brutto = 60, .rate = 8.1, .account = ""}),
        make_entry({.file = "7", .brutto = 70, .rate = 8.1, .account = "1000"}),
        make_entry({.file = "8", .brutto = 0.1, .rate = 8.1, .account = "1000"}),
        make_entry({.file = "9", .brutto = 0.2, .rate = 8.1, .account = "1000"}),
        make_entry({.file = "10", .brutto = 99, .rate = -1, .account = "200"}),
        make_entry({.file = "11", .status = "review", .brutto = 500, .account = "1000"}),
    };
    auto rows = booking_rows(p);
    QStringList order;
    for (const auto& r : rows) order << r.account + QLatin1Char('@') + rate_text(r.rate);
    // Accounts sort as text, which puts "1000" before "200", and the empty account comes last.
    // Within an account the highest rate comes first and 0% last. The entry with rate -1 appears
    // as 200@0%.
    EXPECT_EQ(order.join(QLatin1Char(' ')),
              QStringLiteral("1000@8.1% 200@8.1% 200@0% 6640@8.1% 6640@3.8% 6640@2.6% 6640@0% @8.1%"));
    // Entries 7, 8 and 9. Entry 11 has the same account but is in review, so neither its 500 nor
    // its count may show up here.
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_DOUBLE_EQ(rows[0].gross, 70.0 + 0.1 + 0.2);  // plain sum, not rounded again
    EXPECT_EQ(rows[0].file, QStringLiteral("1000_2026-03.pdf"));
    EXPECT_DOUBLE_EQ(rows[2].vat, 0.0);  // several rates without splits book at 0
    EXPECT_EQ(rows.back().file, QStringLiteral("Ohne-Konto_2026-03.pdf"));

    auto groups = account_groups(p);
    // One group per account, whatever its rates: 1000, 200, 6640 and the one without an account.
    // No owner is passed, so there is no chart to take a name from.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups.back().account, NO_ACCOUNT);
    EXPECT_TRUE(groups.back().name.isEmpty());
}

TEST(ReportBooking, SplitReceiptAndForeignCurrency) {
    Project p = make_month();
    auto split = make_entry({.file = "s.pdf", .brutto = 100, .rate = -1, .account = "6640"});
    // The splits are gross amounts with their rates and add up to the 100 of the receipt, whose
    // own rate of -1 stands for several rates.
    split->splits = {{60.0, 8.1}, {40.0, 2.6}};
    auto eur = make_entry({.file = "eur.pdf", .brutto = 100, .rate = 8.1, .account = "6500"});
    eur->currency = QStringLiteral("EUR");
    eur->fx_rate = 0.95;
    p.entries = {split, eur};

    auto groups = account_groups(p);
    ASSERT_EQ(groups.size(), 2u);
    // 6500 sorts first, so groups[1] is 6640. Its single receipt yields one part per split, and
    // both parts carry the same receipt number.
    auto parts = groups[1].parts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].number, parts[1].number);

    auto rows = booking_rows(p);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].account, QStringLiteral("6500"));
    // 100 EUR at 0.95 are booked as 95.00, and the tax contained in that is 95 * 8.1 / 108.1 =
    // 7.118, shown as 7.12.
    EXPECT_EQ(money(rows[0].gross), QStringLiteral("95.00"));
    EXPECT_EQ(money(rows[0].vat), QStringLiteral("7.12"));
    EXPECT_EQ(rows[1].rate, 8.1);
    EXPECT_EQ(money(rows[1].gross), QStringLiteral("60.00"));
    // Each split is taxed by itself: 60 * 8.1 / 108.1 = 4.496 gives 4.50, and 40 * 2.6 / 102.6 =
    // 1.014 gives 1.01.
    EXPECT_EQ(money(rows[1].vat), QStringLiteral("4.50"));
    EXPECT_EQ(rows[1].count, 1);
    EXPECT_EQ(rows[2].rate, 2.6);
    EXPECT_EQ(money(rows[2].gross), QStringLiteral("40.00"));
    EXPECT_EQ(money(rows[2].vat), QStringLiteral("1.01"));
    // The split receipt counts once in each of its rows, so the counts of several rows can add up
    // to more than the number of receipts.
    EXPECT_EQ(rows[2].count, 1);
}

TEST(ReportMoney, VatOfAndMoneyFollowTheExamplesAlsoUnderAGermanLocale) {
    struct V {
        double amount, rate, vat;
    };
    // The amount includes the tax, so the tax is amount * rate / (100 + rate), rounded to cents:
    // 100 * 8.1 / 108.1 = 7.493 gives 7.49. A negative amount mirrors the positive one, one cent
    // holds no whole cent of tax, and the rates 0 and -1 both give 0.
    const V vats[] = {{108.10, 8.1, 8.10}, {100.00, 8.1, 7.49}, {50.00, 2.6, 1.27}, {10.00, 3.8, 0.37},
                      {100.00, 0, 0.0},    {-100.00, 8.1, -7.49}, {0.01, 8.1, 0.0},  {100.0, -1, 0.0}};
    // Rounding works on the stored binary value: 2.675 lies just below the tie and gives 2.67,
    // while 1234567.125 is exact and goes to the even digit. 999.995 rounds up into a new
    // thousands group, so the apostrophes have to follow the rounding. A small negative amount
    // keeps its minus sign.
    const std::pair<double, const char*> monies[] = {
        {1234.5, "1'234.50"}, {0, "0.00"},     {-1234567.891, "-1'234'567.89"}, {999.995, "1'000.00"},
        {2.675, "2.67"},      {1234567.125, "1'234'567.12"}, {-0.004, "-0.00"},  {100, "100.00"}, {123456, "123'456.00"}};
    for (int pass = 0; pass < 2; ++pass) {
        // Empty in the first pass, which runs under the locale already in force. It is destroyed
        // at the end of each pass, also when the ASSERT below leaves the test, so the German
        // locale does not reach other tests.
        std::optional<GermanNumbers> german;
        if (pass == 1) {
            german.emplace();
            // Without the decimal comma the second pass would repeat the first and prove nothing,
            // so a missing locale fails the test instead of being skipped.
            ASSERT_TRUE(german->comma) << "locale de_DE.UTF-8 with a decimal comma missing";
        }
        for (const auto& v : vats) EXPECT_DOUBLE_EQ(vat_of(v.amount, v.rate), v.vat) << v.amount << " @ " << v.rate;
        for (const auto& [x, text] : monies) EXPECT_EQ(money(x), QString::fromUtf8(text)) << x;
        EXPECT_EQ(rate_text(8.1), QStringLiteral("8.1%"));
        EXPECT_EQ(rate_text(0.0), QStringLiteral("0%"));
        EXPECT_EQ(rate_text(2.60), QStringLiteral("2.6%"));
    }
}

TEST(ReportNames, SafeNamesAndAccountFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Reise / Verpflegung", "Reise-Verpflegung"},
        {"A - B", "A-B"},
        {"Ohne Konto", "Ohne-Konto"},
        {"****", ""},
        {"Repräsentation Kunden und Partner intern", "Repräsentation-Kunden-und-Part"},
        {"Fahrzeugaufwand Personenwagen Geschäftsleitung", "Fahrzeugaufwand-Personenwagen"},
        {" a\u00a0\tb ", "a-b"},
        {"x--  --y", "x-y"},
    };
    // Each run of spaces, slashes, stars and hyphens becomes one hyphen, and none is left at
    // either end. The default limit is 30 characters, with ä counted as one. Cutting the
    // Fahrzeugaufwand text at 30 would end on a hyphen, which is dropped to leave 29.
    for (const auto& [in, out] : cases) EXPECT_EQ(_safe(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(_safe(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));

    const Project march = make_month(2026, 3);
    // The parts are number, name and year-month. An empty name goes together with its underscore,
    // a missing number is replaced by the text for no account, and a dot inside a number is kept.
    EXPECT_EQ(account_file_name({"6640", "Reise / Verpflegung", {}}, march), QStringLiteral("6640_Reise-Verpflegung_2026-03.pdf"));
    EXPECT_EQ(account_file_name({"6640", "", {}}, march), QStringLiteral("6640_2026-03.pdf"));
    EXPECT_EQ(account_file_name({"", "", {}}, march), QStringLiteral("Ohne-Konto_2026-03.pdf"));
    EXPECT_EQ(account_file_name({"6570.10", "", {}}, make_month(2027, 11)), QStringLiteral("6570.10_2027-11.pdf"));
}

TEST(ReportNames, UnsafeAccountNumbersStayInTheFolderAndGetUniqueNames) {
    Project p = make_month();
    // The accounts include path steps and wildcards, and several become equal once those
    // characters are removed, which forces the numbered suffixes.
    for (const char* acct : {"../x", "6*", "6", "a/../../b", "x", "6?"})
        p.entries.push_back(make_entry({.file = QString::fromUtf8(acct), .brutto = 1, .account = QString::fromUtf8(acct)}));
    const auto groups = account_groups(p);
    const auto names = account_file_names(groups, p);
    // names runs parallel to groups, so index i means the same account in both.
    ASSERT_EQ(names.size(), groups.size());
    const QDir konten(QStringLiteral("/tmp/month/Konten"));
    QSet<QString> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        const QString& n = names[i];
        EXPECT_FALSE(n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('*')) || n.contains(QLatin1Char('?'))) << n.toStdString();
        EXPECT_FALSE(n.startsWith(QLatin1Char('.'))) << n.toStdString();
        EXPECT_EQ(QFileInfo(konten.filePath(n)).absolutePath(), konten.absolutePath()) << n.toStdString();
        EXPECT_TRUE(n.endsWith(QStringLiteral("_2026-03.pdf"))) << n.toStdString();
        // Compared in lower case because on a file system that ignores case two names differing
        // only in case would be the same file.
        EXPECT_FALSE(seen.contains(n.toLower())) << n.toStdString();
        seen.insert(n.toLower());
    }
    // Sorted "../x", "6", "6*", "6?", "a/../../b", "x": "6" keeps its plain
    // name, "6*" and "6?" follow with -2 and -3, and "x" meets the "x" of "../x".
    EXPECT_EQ(names[0], QStringLiteral("x_2026-03.pdf"));
    EXPECT_EQ(names[1], QStringLiteral("6_2026-03.pdf"));
    EXPECT_EQ(names[2], QStringLiteral("6-2_2026-03.pdf"));
    EXPECT_EQ(names[3], QStringLiteral("6-3_2026-03.pdf"));
    EXPECT_EQ(names[5], QStringLiteral("x-2_2026-03.pdf"));
    // The booking rows carry the same unique names.
    auto rows = booking_rows(p);
    // Each account here has a single rate and so a single row, which lets rows and names share an
    // index.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].file, names[i]);
}

TEST(ReportNames, MonthTextsInGermanAndEnglish) {
    // Entry 0 is empty so that the month number 1 to 12 can be used directly as the index.
    EXPECT_EQ(QString::fromUtf8(MONTHS[0]), QString());
    EXPECT_EQ(QString::fromUtf8(MONTHS[3]), QStringLiteral("März"));
    EXPECT_EQ(QString::fromUtf8(MONTHS[12]), QStringLiteral("Dezember"));
    EXPECT_EQ(month_text(2026, 3), QStringLiteral("März 2026"));
    EXPECT_EQ(period_text(make_month(2026, 12)), QStringLiteral("Dezember 2026"));
    set_language(QStringLiteral("en"));
    EXPECT_EQ(month_text(2026, 3), QStringLiteral("March 2026"));
    // The replacement for a missing account is looked up at the time of the call, so file names
    // change with the language too.
    EXPECT_EQ(account_file_name({"", "", {}}, make_month()), QStringLiteral("No-account_2026-03.pdf"));
    // The language is global state. Left on English, it would break the German texts expected by
    // tests that run later in the same process.
    set_language(QStringLiteral("de"));
}
