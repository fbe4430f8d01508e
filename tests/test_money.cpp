/*
 * Checks that amounts are rounded, printed and read to exact results, from tables of input and
 * expected output. The rounding cases run in the process's own locale and again under two others,
 * which must change nothing. Of the two readers, parse_decimal takes plain digits with a point,
 * while parse_typed_amount also takes apostrophes and a decimal comma; both give an empty optional
 * for text they refuse. Doubles are compared exactly, so a result one bit off fails.
 */
#include "money.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <clocale>

namespace belvaro {
namespace {

// The locale belongs to the whole process; the destructor puts it back even when an ASSERT leaves
// the test early.
struct LocaleGuard {
    std::string old;
    // With nullptr setlocale only asks. The name is copied, as a later call may overwrite the
    // returned text.
    LocaleGuard() : old(std::setlocale(LC_NUMERIC, nullptr)) {}
    ~LocaleGuard() { std::setlocale(LC_NUMERIC, old.c_str()); }
};

void check_round2_cases() {
    struct Case { double in, out; };
    // 10.375 and 0.125 are exact halves in binary and go to the even digit, 10.38 and 0.12; 2.675
    // is stored slightly below its half and falls to 2.67.
    const Case cases[] = {{10.124, 10.12}, {10.375, 10.38}, {2.675, 2.67}, {12.345, 12.35},
                          {-10.124, -10.12}, {0.125, 0.12}, {0.1 + 0.2, 0.3}, {0.0, 0.0}};
    for (const auto& c : cases) EXPECT_EQ(round2(c.in), c.out) << c.in;
}

TEST(Money, Round2MatchesPythonRound) { check_round2_cases(); }

TEST(Money, Round2IgnoresGermanNumericLocale) {
    LocaleGuard guard;
    // de_CH writes a decimal point; de_DE a decimal comma, which would show in
    // any locale-bound formatting or parsing.
    for (const char* name : {"de_CH.UTF-8", "de_DE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_NUMERIC, name), nullptr) << "locale " << name << " missing";
        if (std::string(name) == "de_DE.UTF-8") {
            ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        }
        check_round2_cases();
        EXPECT_EQ(float_repr(8.1), "8.1");
        EXPECT_EQ(fixed_text(1234.5, 2), "1234.50");
        EXPECT_EQ(parse_decimal("12.50"), 12.5);
    }
}

TEST(Money, FloatReprLikePython) {
    EXPECT_EQ(float_repr(500.0), "500.0");
    EXPECT_EQ(float_repr(8.1), "8.1");
    EXPECT_EQ(float_repr(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(float_repr(-2.5), "-2.5");
    EXPECT_EQ(float_repr(1e-7), "1e-07");
    EXPECT_EQ(float_repr(1e16), "1e+16");
}

TEST(Money, ParseDecimalIsStrict) {
    EXPECT_EQ(parse_decimal("8.1"), 8.1);
    EXPECT_EQ(parse_decimal("-3"), -3.0);
    EXPECT_EQ(parse_decimal(".5"), 0.5);
    for (const char* bad : {"", "nan", "inf", "1e5", "1,5", " 1", "1.2.3", "-", "."})
        EXPECT_FALSE(parse_decimal(bad).has_value()) << bad;
}

TEST(Money, TypedAmountsTakeApostrophesAndADecimalComma) {
    struct Case {
        const char* typed;
        int decimals;
        std::optional<double> read;
    };
    // The decimals are a limit, not a rounding: "2,555" is refused at 2 and read at 3. A comma
    // does not group thousands, so "1,234.50" is refused.
    const Case cases[] = {
        {"2,50", 2, 2.5},          {" 2.50 ", 2, 2.5},        {"1'234,50", 2, 1234.5},
        {"1’234.50", 2, 1234.5}, {"-20", 2, -20.0},        {"2,555", 2, std::nullopt},
        {"2,555", 3, 2.555},       {"12", 0, 12.0},           {"12,5", 0, std::nullopt},
        {"1,234.50", 2, std::nullopt}, {"1e3", 2, std::nullopt}, {"", 2, std::nullopt},
        {"abc", 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_typed_amount(QString::fromUtf8(c.typed), c.decimals), c.read) << c.typed << " " << c.decimals;
}

TEST(Money, NumbersStayBelowTheLimit) {
    EXPECT_EQ(parse_decimal("999999999999.99"), 999999999999.99);
    EXPECT_EQ(parse_decimal("-999999999999"), -999999999999.0);
    // 309 nines exceed the largest double, about 1.8e308, so an overflowing conversion must end in
    // a refusal too.
    const std::string digits309(309, '9');
    for (const std::string& big : {std::string("1000000000000"), std::string("-1000000000000.00"), digits309,
                                   "-" + digits309, digits309 + ".5"})
        EXPECT_FALSE(parse_decimal(big).has_value()) << big;
    EXPECT_TRUE(within_bounds(-0.0));
    EXPECT_FALSE(within_bounds(NUMBER_LIMIT));
    // NaN compares false with every number, so a check that only rejects values too large would
    // let it through.
    EXPECT_FALSE(within_bounds(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace belvaro

// -0.001 rounds to zero at two decimals yet keeps its sign.
TEST(Money, GroupedTextPutsApostrophesBetweenThousands) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    for (const Case& c : {Case{1500, 0, "1'500"}, Case{999, 0, "999"}, Case{1'000'000, 0, "1'000'000"},
                          Case{1234.5, 2, "1'234.50"}, Case{-1234567.891, 2, "-1'234'567.89"}, Case{-0.001, 2, "-0.00"},
                          Case{0.4, 0, "0"}})
        EXPECT_EQ(belvaro::grouped_text(c.value, c.decimals).toStdString(), c.text) << c.value;
}
