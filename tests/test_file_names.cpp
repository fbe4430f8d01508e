// The names of the receipt copies: the pattern of the setting filled as
// Python's str.format fills it (results taken from Python 3.11), the fixed
// form for a pattern that fails or a name that would leave its folder, and
// the file-name part made of the vendor.
#include "builder/file_names.h"

#include "config.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

using namespace belvaro;
using namespace belvaro::builder;
using belvaro::testing::make_entry;

namespace {

// The pattern lives in the global configuration, so each test saves it first and puts it back
// after, even when an assertion has failed. Otherwise the last pattern tried would reach other
// tests.
class FileNameTest : public ::testing::Test {
protected:
    void SetUp() override { saved = get_config().filename_template; }
    void TearDown() override { get_config().filename_template = saved; }

    // Sets the pattern globally, builds an entry and names it, so a check covers the same path
    // through the setting that make_filename takes. The pattern stays set until the next call or
    // TearDown.
    static QString name(const QString& pattern, std::optional<QString> date, int nr, const QString& vendor,
                        double brutto) {
        get_config().filename_template = pattern;
        EntryPtr e = make_entry({.file = "scan.pdf", .date = date, .brutto = brutto});
        e->vendor = vendor;
        return make_filename(*e, nr);
    }
    QString saved;
};

const QString D = DEFAULT_FILENAME_TEMPLATE;
// What the fallback gives for the values that most failing rows share: date 2026-10-03, number 7,
// vendor Kiosk, amount 12.5. The default pattern has the same shape, so FIXED also serves for the
// empty pattern.
const QString FIXED = QStringLiteral("2026-10-03_007_Kiosk_12.50.pdf");

}  // namespace

TEST_F(FileNameTest, PatternsFilledAsPythonFillsThem) {
    struct Case {
        QString pattern;
        // A missing date is written as "unbekannt". A date with a time keeps its day only:
        // "2026-10-03T14:30" gives "2026-10-03".
        std::optional<QString> date;
        // Reaches the pattern as an integer, so number formats such as ":#x" work and ":s" fails.
        // Padding to three digits is a minimum: 1000 stays 1000.
        int nr;
        // An empty vendor becomes "Unbekannt", but "***" is a vendor whose cleaned form is empty,
        // which leaves two underscores side by side.
        QString vendor;
        // Reaches the pattern as text that already has two decimals, so ":>8s" pads it and ":.1f"
        // falls back to the fixed form.
        double brutto;
        QString expected;
    };
    // Rounding works on the stored binary value: 2.675 lies slightly below its decimal form and
    // gives 2.67, while 0.375 is an exact tie and goes to the even digit, 0.38. Zero padding
    // counts the separators: 1234 with "010," becomes "00,001,234", ten characters in all. A
    // nested field is filled first, so "{nr:{nr}}" is a width of 7.
    const Case cases[] = {
        {D, "2026-10-03", 7, "Kiosk Zentrum", 12.5, "2026-10-03_007_Kiosk-Zentrum_12.50.pdf"},
        {D, std::nullopt, 7, "", 12.5, "unbekannt_007_Unbekannt_12.50.pdf"},
        {D, "2026-10-03T14:30", 1000, "Kiosk Zentrum", 12.5, "2026-10-03_1000_Kiosk-Zentrum_12.50.pdf"},
        {D, "2026-10-03", 7, "Kiosk Zentrum", -12.5, "2026-10-03_007_Kiosk-Zentrum_-12.50.pdf"},
        {D, "2026-10-03", 7, "***", 12.5, "2026-10-03_007__12.50.pdf"},
        {D, "2026-10-03", 7, "Hotel Krone – Luzern", 12.5, "2026-10-03_007_Hotel-Krone-–-Luzern_12.50.pdf"},
        {D, "2026-10-03", 7, "Kiosk", 2.675, "2026-10-03_007_Kiosk_2.67.pdf"},
        {D, "2026-10-03", 7, "Kiosk", 0.375, "2026-10-03_007_Kiosk_0.38.pdf"},
        {"", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{{{date}}}.pdf", "2026-10-03", 7, "Kiosk", 12.5, "{2026-10-03}.pdf"},
        {"{date}_{nr}", "2026-10-03", 7, "Kiosk", 12.5, "2026-10-03_7"},
        {"{nr:>5}", "2026-10-03", 7, "Kiosk", 12.5, "    7"},
        {"{vendor:^9}", "2026-10-03", 7, "Kiosk", 12.5, "  Kiosk  "},
        {"{vendor:.3}", "2026-10-03", 7, "Kiosk", 12.5, "Kio"},
        {"{nr:#x}", "2026-10-03", 7, "Kiosk", 12.5, "0x7"},
        {"{nr:=+5}", "2026-10-03", 7, "Kiosk", 12.5, "+   7"},
        {"{nr:,}", "2026-10-03", 7, "Kiosk", 12.5, "7"},
        {"{nr:%}", "2026-10-03", 7, "Kiosk", 12.5, "700.000000%"},
        {"{brutto:>8s}", "2026-10-03", 7, "Kiosk", 12.5, "   12.50"},
        {"{nr:010,}_{vendor:*<8}.pdf", "2026-10-03", 1234, "Kiosk", 12.5, "00,001,234_Kiosk***.pdf"},
        {"{nr:#.3g}-{nr:.0e}-{nr:_b}-{nr:012,.2f}.pdf", "2026-10-03", 7, "Kiosk", 12.5,
         "7.00-7e+00-111-0,000,007.00.pdf"},
        {"{vendor:07}{nr:<03}{nr:x<+#08_x}", "2026-10-03", 7, "Kiosk", 12.5, "Kiosk00700+0x7xxxx"},
        {"{nr:{nr}}.pdf", "2026-10-03", 7, "Kiosk", 12.5, "      7.pdf"},
        {"{nr:.600f}", "2026-10-03", 7, "Kiosk", 12.5, "7." + QString(600, '0')},
        // The fixed form: unknown name, unbalanced braces, a field format
        // that does not suit its value, a conversion or a reach into a value.
        {"{datum}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{date", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{date}}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{brutto:.1f}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{vendor:d}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{nr:s}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{nr:.2}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{vendor:=5}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{nr:,x}", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{date!r}.pdf", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{vendor[0]}.pdf", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{vendor.upper}.pdf", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        // Filled names that would leave the folder or hide a control character.
        {"../{vendor}.pdf", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{date}\\{vendor}.pdf", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {QStringLiteral("{date}") + QChar(0) + ".pdf", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{nr:c}.pdf", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
        {"{vendor}", "2026-10-03", 7, "***", 12.5, "2026-10-03_007__12.50.pdf"},
        {"..", "2026-10-03", 7, "Kiosk", 12.5, FIXED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name(c.pattern, c.date, c.nr, c.vendor, c.brutto), c.expected) << c.pattern.toStdString();
    }
}

TEST_F(FileNameTest, FieldsWithoutANameRaise) {
    // Empty or numbered fields raise PatternError instead of giving the fixed form, also when
    // nested in a format or followed by a conversion.
    for (const char* pattern : {"{}", "{0}", "{1}.pdf", "{vendor}_{}", "{nr:{}}.pdf", "{0!r}"}) {
        EXPECT_THROW(name(pattern, "2026-10-03", 7, "Kiosk", 12.5), PatternError) << pattern;
    }
    // The first failure from the left decides.
    EXPECT_EQ(name("{datum}{}", "2026-10-03", 7, "Kiosk", 12.5), FIXED);
}

// A pattern kept from the first call would give "7.pdf" twice.
TEST_F(FileNameTest, TheSettingIsReadAtEveryCall) {
    EXPECT_EQ(name("{nr}.pdf", "2026-10-03", 7, "Kiosk", 12.5), "7.pdf");
    EXPECT_EQ(name("{vendor}.pdf", "2026-10-03", 7, "Kiosk", 12.5), "Kiosk.pdf");
}

TEST(SafeVendor, FileNamePartsOfVendors) {
    // Forbidden characters are dropped, not replaced, and what blanks remain become hyphens: "
    // A/B: C*D  " ends as "AB-CD". The cut at 25 comes before the ends are tidied, so "Bäckerei
    // Keller Sohn und Tochter", cut just after "und", loses the hanging separator and has 24
    // characters.
    const std::pair<QString, QString> cases[] = {
        {"Kiosk Zentrum", "Kiosk-Zentrum"},
        {"Restaurant Alpenblick Bahnhofstrasse", "Restaurant-Alpenblick-Bah"},
        {"Bäckerei Keller Sohn und Tochter", "Bäckerei-Keller-Sohn-und"},
        {"  A/B: C*D  ", "AB-CD"},
        {"-Kiosk-", "Kiosk"},
        {"***", ""},
        {QStringLiteral("Kiosk") + QChar(0) + QStringLiteral("Zentrum\u00A0Bahnhof"), "KioskZentrum-Bahnhof"},
        {QStringLiteral("Tab\there\x1cx"), "Tab-here-x"},
        {QStringLiteral("Caf\u00E9 \U0001F600 Bar"), QStringLiteral("Caf\u00E9-\U0001F600-Bar")},
        // Bidirectional and other format controls vanish, so no name poses as another.
        {QStringLiteral("\u202Eevil\u202C"), "evil"},
        {QStringLiteral("a\u2066b\u2069c\u200Ed\u200Fe\u061Cf\u202Ag\u202Bh\u202Di\u2067j\u2068k"), "abcdefghijk"},
        {QStringLiteral("Z\u200Bero \U000E0041tag"), "Zero-tag"},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(builder::_safe(in), expected) << in.toStdString();
    // 25 characters, not UTF-16 units.
    EXPECT_EQ(builder::_safe(QString(24, 'a') + QStringLiteral("\U0001F600b")), QString(24, 'a') + QStringLiteral("\U0001F600"));
}
