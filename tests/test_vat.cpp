#include "extractor/vat.h"

#include <gtest/gtest.h>

#include <sstream>

namespace belvaro::extractor {
namespace {

RecognitionSettings rates(std::vector<double> r) {
    RecognitionSettings s;
    s.mwst_rates = std::move(r);
    return s;
}
const std::vector<double> DEFAULT_RATES = {8.1, 3.8, 2.6, 0.0};

std::string show(const std::vector<VatTableRow>& rows) {
    std::ostringstream out;
    auto num = [&](const std::optional<double>& v) {
        if (v) out << *v;
        else out << "-";
    };
    for (const auto& r : rows) {
        out << "(" << r.rate << ", ";
        num(r.gross);
        out << ", ";
        num(r.vat);
        out << ", " << (r.checked ? "true" : "false") << ")";
    }
    return out.str();
}

TEST(Vat, RateVariants) {
    EXPECT_EQ(rate_variants(8.1), QStringList({"8.10", "8,10", "8.1", "8,1", "810"}));
    EXPECT_EQ(rate_variants(2.6), QStringList({"2.60", "2,60", "2.6", "2,6", "260"}));
    EXPECT_EQ(rate_variants(10.0), QStringList({"10.00", "10,00", "10.0", "10,0", "1000"}));
}

TEST(Vat, TableCases) {
    struct Case {
        const char* text;
        std::vector<double> rates;
        const char* rows;
    };
    const auto D = DEFAULT_RATES;
    const std::vector<Case> cases = {
        {"MWST 8.1% 54.05 4.05", D, "(8.1, 54.05, 4.05, true)"},
        {"MwSt-Satz Betrag MwSt\n8.10% 54.05 4.05\n2.6% 10.00 0.25", D,
         "(8.1, 54.05, 4.05, true)(2.6, 10, 0.25, true)"},
        // net then VAT, VAT then net, gross and VAT within the tolerance
        {"MWST\nA 8.1 50.00 4.05", D, "(8.1, 54.05, 4.05, true)"},
        {"MwSt 8.1% 7.49 92.51", D, "(8.1, 100, 7.49, true)"},
        {"MWST 8.1 % 100.00 7.49", D, "(8.1, 100, 7.49, true)"},
        {"MWST 8.1% 54.05 4.15", D, "(8.1, 54.05, 4.15, false)"},
        // amounts before the rate are ignored
        {"MWST\n4.05 8.1% 50.00", D, "(8.1, 50, -, false)"},
        // OCR forms and comma forms
        {"MWST 810 54.05 4.05", D, "(8.1, 54.05, 4.05, true)"},
        {"MWST 8,.10 % 54.05 4.05", D, "(8.1, 54.05, 4.05, true)"},
        {"MWST 8,1% 54,05 4,05", D, "(8.1, 54.05, 4.05, true)"},
        {"MWST 8.1% 54. ,05 4.05", D, "(8.1, 54.05, 4.05, true)"},
        // zero and out-of-range amounts
        {"MWST 8.1 % 0.00 0.00", D, ""},
        {"MWST 8.1% 0.00 4.05", D, "(8.1, 4.05, -, false)"},
        {"MWST 8.1% 60000.00 4.05", D, "(8.1, 4.05, -, false)"},
        {"MWST 260.00", D, ""},
        // the zone: keyword line and the six lines after it
        {"MWST 8.1%\nDanke", D, "(8.1, -, -, false)"},
        {"MWST\n1\n2\n3\n4\n5\n8.1% 10.00", D, "(8.1, 10, -, false)"},
        {"MWST\n1\n2\n3\n4\n5\n6\n8.1% 10.00", D, ""},
        {"8.1% 10.00 0.75", D, ""},
        {"USt 8.1% 10.00 0.75", D, "(8.1, 10, 0.75, true)"},
        {"Mehrwertsteuer\n8.1% 10.00 0.75", D, "(8.1, 10, 0.75, true)"},
        // per-cent sign first, then position, then configured order
        {"MWST 2.6% 8.1% 10.00", D, "(2.6, 10, -, false)"},
        {"MWST 8.1 Code 2.6% 10.00 0.25", D, "(2.6, 10, 0.25, true)"},
        {"8.1 Code 2.6% 10.00 0.25", D, ""},
        // the longer variant is tried first and may stand at the VAT amount
        {"MWST\n8,1% 100.00 8.10", D, "(8.1, -, -, false)"},
        {"MWST 7.7% 107.70 7.70", {7.7}, "(7.7, -, -, false)"},
        // a rate is recognised only once configured; 0 is never looked for
        {"MWST 7.7% 100.00 7.15", D, ""},
        {"MWST 7.7% 100.00 7.15", {8.1, 7.7}, "(7.7, 100, 7.15, true)"},
        {"MWST 0.00% 10.00 0.00", {0.0}, ""},
        {"MWST 8.1% 54.05 4.05", {}, ""},
        // digits of a Swiss enterprise number are never a rate
        {"MWST-Nr. CHE-260.123.456 MWST", D, ""},
        {"CHE-380.123.456 MWST", D, ""},
        {"CHE 810 123 456 TVA", D, ""},
        {"UID CHE260123456 MWST", D, ""},
        {"CHE-260.12.456 MWST", D, ""},  // a digit lost by OCR
        {"CHE-123.456.789 MWST 8.1% 54.05 4.05", D, "(8.1, 54.05, 4.05, true)"},
        {"CHE-260.123.456 MWST\n2.6% 10.00 0.25", D, "(2.6, 10, 0.25, true)"},
        // thousands dots before a decimal comma
        {"MWST 3.8% 1.234,50 45,19", D, "(3.8, 1234.5, 45.19, true)"},
        // several rows of one rate stay apart
        {"MWST 8.1% 10.00 0.75\nMWST 8.1% 20.00 1.50", D, "(8.1, 10, 0.75, true)(8.1, 20, 1.5, true)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(find_vat_table(QString::fromUtf8(c.text), rates(c.rates))), c.rows) << c.text;
    }
}

TEST(Vat, CheckedRowsAlwaysCarryBothAmountsAndRoundedGross) {
    const auto rows = find_vat_table(QStringLiteral("MWST\n8.1 10.10 0.82"), rates(DEFAULT_RATES));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].checked);
    ASSERT_TRUE(rows[0].gross && rows[0].vat);
    EXPECT_EQ(*rows[0].gross, 10.92);  // 10.10 + 0.82, to the cent
}

TEST(Vat, RateInTextCases) {
    struct Case {
        const char* text;
        std::vector<double> rates;
        std::optional<double> rate;
    };
    const auto D = DEFAULT_RATES;
    const std::vector<Case> cases = {
        {"Total inkl. MWST 8.1% CHF 54.05", D, 8.1},
        {"MwSt-Satz 2,6 %", D, 2.6},
        {"inkl. MWST 8.10%", D, 8.1},
        {"Rabatt 8.1%", D, 8.1},
        {"inkl. MWST 19.0% und 8.1%", D, 8.1},
        {"8.14%", D, 8.1},
        {"8.2%", D, std::nullopt},
        {"19% MwSt", D, std::nullopt},
        {"0.0%", D, std::nullopt},
        {"inkl. Mwst (7.7%)", D, std::nullopt},
        {"inkl. Mwst (7.7%)", {8.1, 7.7}, 7.7},
        // the patterns are tried in order, not the mentions in text order
        {"Rabatt 2.6% - inkl. MWST 8.1%", D, 8.1},
        {"3.8% MWST", D, 3.8},
        {"Rabatt 8.1%", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_rate_in_text(QString::fromUtf8(c.text), rates(c.rates)), c.rate) << c.text;
}

TEST(Vat, SnapshotOverloadsReadTheCurrentSettings) {
    Config c;
    c.mwst_rates = {8.1, 7.7};
    publish_recognition_settings(c);
    EXPECT_EQ(find_rate_in_text(QStringLiteral("inkl. Mwst (7.7%)")), 7.7);
    EXPECT_EQ(find_mwst_rates(QStringLiteral("MWST 7.7% 100.00 7.15")),
              (std::vector<std::pair<double, std::optional<double>>>{{7.7, 100.0}}));
    c.mwst_rates = {8.1};
    publish_recognition_settings(c);
    EXPECT_EQ(find_rate_in_text(QStringLiteral("inkl. Mwst (7.7%)")), std::nullopt);
    EXPECT_TRUE(find_vat_table(QStringLiteral("MWST 7.7% 100.00 7.15")).empty());
    publish_recognition_settings(get_config());
}

}  // namespace
}  // namespace belvaro::extractor
