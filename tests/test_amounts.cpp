// Amounts, currency, total, tip and statements: the recognisers' case tables,
// run under the C and a German numeric locale.
#include "extractor/amounts.h"
#include "extractor/totals.h"
#include "extractor/vat.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <optional>
#include <string>

using namespace belvaro::extractor;

namespace {

// Runs `body` once with the C numeric locale and once with a German one
// (decimal comma), restoring the C locale afterwards.
void in_each_locale(const std::function<void(const char*)>& body) {
    // setlocale returns null for a locale that the machine does not have. Such a name is skipped,
    // so without German locales the body still runs under C.
    for (const char* name : {"C", "de_CH.UTF-8", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_NUMERIC, name)) continue;
        // Qt keeps a default locale of its own, which setlocale does not touch, so both must be
        // switched together. The two German names share QLocale::German.
        QLocale::setDefault(QLocale(std::string(name) == "C" ? QLocale::C : QLocale::German));
        body(name);
    }
    // The bodies check with EXPECT, which records a failure and carries on, so a failed case does
    // not skip the restoring.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

// Lines joined by line feeds, from the " / " notation of the case tables.
QString lines(const char* s) { return QString::fromUtf8(s).replace(QStringLiteral(" / "), QStringLiteral("\n")); }

// Turns an optional amount into text so that "absent" and a number can be compared and printed
// alike. Rounding to six decimals hides tiny binary differences. The decimal sign may follow the
// current locale, which does no harm because both sides are formatted under the same one.
std::string show(std::optional<double> v) { return v ? std::to_string(*v) : "absent"; }

}  // namespace

TEST(Amounts, ParseAmountTable) {
    const struct {
        const char* in;
        std::optional<double> out;
    } cases[] = {
        {"  12,50  ", 12.5},     {"1'234.50", 1234.5},    {"1’234,50", 1234.5}, {"12'345.60", 12345.6},
        {"1.234,50", 1234.5},    {"12'34.50", {}},        {"0.00", {}},         {"49999.99", 49999.99},
        {"50000.00", {}},        {"60'000.00", {}},       {"-5.00", {}},        {".50", 0.5},
        {"", {}},                {"abc", {}},             {"12", 12.0},         {"nan", {}},
        {"1e3", {}},             {"inf", {}},             {"12 50", {}},        {"\u00a012.50\n", 12.5},
        {"\u0661\u0662.\u0665\u0660", 12.5},  // other scripts' decimal digits, as \d matches them
        // thousands dots only in groups of three before a decimal comma
        {"12.345,00", 12345.0},  {"1.234.56,00", {}},     {"1.2345,00", {}},    {"1.234,5", {}},
        {"1.234.50", {}},        {"123.456,00", {}},
    };
    in_each_locale([&](const char* locale) {
        for (const auto& c : cases) {
            EXPECT_EQ(show(parse_amount(QString::fromUtf8(c.in))), show(c.out)) << c.in << " in " << locale;
        }
    });
}

// Unlike parse_amount, the pattern looks for an amount inside longer text, so it may begin in the
// middle of a number. 123456.78 yields 23456.78, because at most five digits are taken without a
// separator. Exactly two decimals are required: 12.5 and 12.505 find nothing. A leading minus
// stays outside the capture.
TEST(Amounts, AmountPatternCaptures) {
    const QRegularExpression amt = compile_pattern(AMT);
    const struct {
        const char* in;
        const char* captured;  // nullptr: no match
    } cases[] = {
        {"CHF 1'234.50", "1'234.50"}, {"12345.60", "12345.60"}, {"123456.78", "23456.78"},
        {"1.234,50", "1.234,50"},     {"12.5", nullptr},        {"12.505", nullptr},
        {"-12.50", "12.50"},          {"(12.50)", "12.50"},     {"Fr. 1’000.00", "1’000.00"},
        {"EUR 12.345,00", "12.345,00"}, {"1.2345,50", "2345,50"}, {"1.234.50", "234.50"},
    };
    for (const auto& c : cases) {
        const auto m = amt.match(QString::fromUtf8(c.in));
        if (!c.captured) {
            EXPECT_FALSE(m.hasMatch()) << c.in;
        } else {
            EXPECT_EQ(m.captured(1).toStdString(), c.captured) << c.in;
        }
    }
}

// The currency named most often wins, with codes and signs counted together: "US$ 5 GBP £ EUR" has
// two marks for GBP against one each for USD and EUR. "Fr." and "$" count when a number follows,
// so "Fr. Müller" and "5 $" give an empty result. Codes are matched in capitals and as whole
// words.
TEST(Amounts, DetectCurrencyTable) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"CHF 5.00 EUR 5.00", "CHF"},   {"EUR 5.00 € 5.00 CHF", "EUR"}, {"Fr. 12.50", "CHF"},
        {"Fr.12.50", "CHF"},            {"Fr. Müller", ""},             {"$5", "USD"},
        {"$ 5", "USD"},                 {"5 $", ""},                    {"US$ 5 GBP £ EUR", "GBP"},
        {"US$ GBP", "USD"},             {"Euro EURO", ""},              {"chf 12.00", ""},
        {"", ""},                       {"SFr. 3.00", "CHF"},           {"Total 12.00", ""},
        {"CHFX 1.00 € 1.00", "EUR"},
    };
    in_each_locale([&](const char* locale) {
        for (const auto& c : cases) {
            EXPECT_EQ(detect_currency(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in << " in " << locale;
        }
    });
}

// A rate such as 19% is foreign when a tax word stands on the same line, while 8.1% and 7,7 % are
// accepted as Swiss. "MwSt / 19%" becomes two lines and therefore stays false. The tax word may
// sit inside a longer one, as PRIVAT shows.
TEST(Amounts, LooksForeignTable) {
    const struct {
        const char* in;
        bool out;
    } cases[] = {
        {"USt-IdNr DE123", true},    {"IVA 22%", true},           {"TVA", true},
        {"MwSt 19%", true},          {"MWST 20.00 %", true},      {"MWST 8.1%", false},
        {"MWST 7,7 %", false},       {"Rabatt 20%", false},       {"PRIVAT 19%", true},
        {"MWST 100%", false},        {"MWST 8.1% / Rabatt 19%", false},
        {"MwSt / 19%", false},       {"Mehrwertsteuer 7 %", true}, {"", false},
    };
    in_each_locale([&](const char* locale) {
        for (const auto& c : cases) EXPECT_EQ(looks_foreign(lines(c.in)), c.out) << c.in << " in " << locale;
    });
}

TEST(Totals, FindTotalTable) {
    const struct {
        const char* in;
        std::optional<double> table_sum;
        std::optional<double> out;
    } cases[] = {
        // the strict patterns, in their order
        {"TOTAL CHF 45.50", {}, 45.5},
        {"Total CHF / 45.50", {}, 45.5},
        {"TOTAL CHF 0.00 / Total CHF 12.00", {}, 12.0},
        {"CHF 45.50 inkl. 8.1% MWST", {}, 45.5},
        {"Total-EFT CHF: 55.00 / TOTAL CHF 50.00", {}, 50.0},
        // the vote
        {"TOTAL CHF 1'234.50", {}, 1234.5},
        {"Total 1.234,50", {}, 1234.5},
        {"Summe EUR 1.234,50", {}, 1234.5},
        {"Total CHF 1.234,50", {}, 1234.5},  // the strict patterns read the dot-grouped form too
        {"Zwischentotal 42.00 / Total 45.50 / Visa CHF 45.50 / Trinkgeld 4.50", {}, 45.5},
        {"Total 10.00 / Total 20.00", {}, 20.0},
        {"Summe 12.00 CHF / Visa 15.00 / Visa 15.00", {}, 15.0},
        {"Total 10.00 / Bar 20.00", {}, 10.0},
        {"Total 10.00 Visa 10.00 / Bar 11.00 / Bar 11.00", {}, 11.0},  // one total vote (1.5) against 2
        {"Betrag 12.00 MwSt 0.90", {}, {}},
        {"subtotal 10.00", {}, {}},
        {"SPAR Total 12.00", {}, {}},
        {"Total in EUR 41.00 / Total 45.50", {}, 45.5},
        // currencies
        {"CHF CHF / Total EUR 50.00 / Total 40.00", {}, 40.0},
        {"Total 50.00 / Total 40.00", {}, 50.0},
        {"CHF / Total 50.00 Euro / Total 40.00", {}, 40.0},
        // the VAT table's vote
        {"Total 30.30 / Visa 40.00", 30.30, 30.3},
        {"Total 25.00 / Visa 40.00", 30.30, 30.3},
        {"Danke", 30.30, 30.3},
        // the last resort
        {"Pizza CHF 12.50 / Cola CHF 3.50", {}, 12.5},
        {"Pizza 12.50", {}, {}},
        {"", {}, {}},
        // Swiss "Total inkl. MWST" lines are totals
        {"Total inkl. MWST CHF 45.50", {}, 45.5},
        {"Rabatt 5.00 / TOTAL INKL. MWST 45.50 / Visa 50.00", {}, 45.5},
        {"Zwischentotal inkl. MWST CHF 40.00 / Visa 45.50", {}, 45.5},
        {"MWST 8.1% CHF 3.41 / Total 45.50", {}, 45.5},
    };
    in_each_locale([&](const char* locale) {
        for (const auto& c : cases) {
            EXPECT_EQ(show(find_total(lines(c.in), c.table_sum)), show(c.out)) << c.in << " in " << locale;
        }
    });
}

TEST(Totals, VatTableVotesWithItsCheckedGrossSum) {
    // Two checked rows (10.10 and 20.20) and one without amounts.
    const QString table = QStringLiteral("MwSt Satz Betrag MwSt\n8.1% 10.10 0.76\n2.6% 20.20 0.51\n3.8%\n");
    const auto rows = find_vat_table(table);
    // The row without amounts is still returned, so the row count alone does not tell how many
    // rows add to the sum of 10.10 + 20.20 = 30.30.
    ASSERT_EQ(rows.size(), 3u);
    // No sum is passed here, so find_total has to derive it from the text. The table ends with a
    // line feed, which keeps the appended total on a line of its own.
    EXPECT_EQ(show(find_total(table + "Total 30.30\nVisa 40.00")), show(30.3));
    EXPECT_EQ(show(find_total(table + "Total 25.00\nVisa 40.00")), show(30.3));
    EXPECT_EQ(show(find_total(table + "Danke")), show(30.3));
    // No checked row: no table vote, the lines decide.
    EXPECT_EQ(show(find_total(QStringLiteral("MWST 8.1% 10.00 5.00\nTotal 25.00\nVisa 40.00"))), show(25.0));
}

// The tip is the card amount less the total, taken from the highest card amount: 55.00 - 50.00 =
// 5.00. Differences below 0.05 count as none. Large ones are rejected too: 10.00 on 10.00 and
// 60.00 on 400.00 give 0, while 2.50 on 10.00 and 50.00 on 400.00 pass. A card line in another
// currency than the total gives no tip.
TEST(Totals, FindTipTable) {
    const struct {
        const char* in;
        double total;
        double out;
    } cases[] = {
        {"Total 50.00 / Visa 55.00", 50.0, 5.0},
        {"Visa 50.04", 50.0, 0.0},
        {"Visa 50.05", 50.0, 0.05},
        {"Visa 45.00", 50.0, 0.0},
        {"Visa 50.00", 50.0, 0.0},
        {"Visa 52.00 / Mastercard 55.00 / Visa 53.00", 50.0, 5.0},
        {"Visa 50.00 52.50", 50.0, 2.5},
        {"Kreditkarte 55.00", 50.0, 5.0},
        {"Total-EFT 55.00", 50.0, 5.0},
        {"Karte 55.00", 50.0, 0.0},
        {"Visa 20.00", 10.0, 0.0},
        {"Visa 12.50", 10.0, 2.5},
        {"Visa 450.00", 400.0, 50.0},
        {"Visa 460.00", 400.0, 0.0},
        {"Visa 55.00", 0.0, 0.0},
        {"Total CHF 50.00 / Visa EUR 58.00", 50.0, 0.0},
        {"Total EUR 50.00 / Visa EUR 55.00", 50.0, 5.0},
        {"CHF / Visa 55.00 Total in EUR 51.00", 50.0, 0.0},
        {"Visa Total inkl. MWST 55.00", 50.0, 5.0},
    };
    in_each_locale([&](const char* locale) {
        for (const auto& c : cases) {
            // This comparison allows only a few units in the last place. Plain subtraction of 50.0
            // from 50.05 leaves about 0.049999999999997, so the case passes only if find_tip
            // rounds its result.
            EXPECT_DOUBLE_EQ(find_tip(lines(c.in), c.total), c.out) << c.in << " in " << locale;
        }
    });
}

// Three hits make a bank statement, and repeats count, so "saldo SALDO Saldo" is enough. Case does
// not matter and a hit may lie inside a longer word. "Zahlung" directly before a line starting
// with "Debitkarte" adds the third hit that "Zahlung Saldo Valuta" lacks.
TEST(Totals, BankStatementTable) {
    const struct {
        const char* in;
        bool out;
    } cases[] = {
        {"Saldo Valuta Belastung", true},
        {"saldo SALDO Saldo", true},
        {"Saldo Valuta", false},
        {"Gutschriften Saldovortrag Valutadatum", true},
        {"Zahlung / Debitkarte Saldo Valuta", true},
        {"Zahlung Saldo Valuta", false},
        {"", false},
    };
    // One pass is enough here, since the cases hold words and no numbers that a decimal comma
    // could affect.
    for (const auto& c : cases) EXPECT_EQ(is_bank_statement(lines(c.in)), c.out) << c.in;
}
