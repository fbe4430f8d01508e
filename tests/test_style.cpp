// Status colours and the light theme.
#include "ui/style.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QRegularExpression>
#include <QSet>

namespace belvaro::ui {
namespace {

TEST(StyleStatusColors, StoredStatusLookup) {
    struct Case {
        const char* status;
        const char* background;
        const char* text;
    };
    const Case cases[] = {
        {"duplicate", "#F1F1F3", "#7A7A82"},
        {"excluded", "#F1F1F3", "#7A7A82"},
        {"ok", "#EAF6EC", "#1E6B2E"},
        {"review", "#FFF4E0", "#8A5300"},
        {"other_month", "#E8F1FC", "#1A4F8A"},
        {"cross_month_dupe", "#FDEBEB", "#A01A1A"},
        {"pending_waiting", "#FAFAFB", "#9A9AA3"},
        {"pending_reading", "#EEF3FF", "#1A4F8A"},
        {"hand-edited", "#FFFFFF", "#000000"},
        {"", "#FFFFFF", "#000000"},
        {"OK", "#FFFFFF", "#000000"},
    };
    for (const auto& c : cases) {
        const auto [bg, fg] = status_colors(QString::fromUtf8(c.status));
        EXPECT_EQ(bg.toStdString(), c.background) << c.status;
        EXPECT_EQ(fg.toStdString(), c.text) << c.status;
    }
    EXPECT_EQ(find_status_color(u"hand-edited"), nullptr);
    const auto waiting = status_colors(u"pending_waiting");
    const auto reading = status_colors(u"pending_reading");
    EXPECT_NE(waiting.first, reading.first);
    EXPECT_NE(waiting.second, reading.second);
}

TEST(StyleStatusColors, KeysUniqueAndColourTextsWellFormed) {
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    QSet<QString> keys;
    for (const auto& entry : STATUS_COLORS) {
        keys.insert(QString::fromLatin1(entry.key));
        for (const char* colour : {entry.background, entry.text}) {
            EXPECT_TRUE(hex.match(QString::fromLatin1(colour)).hasMatch()) << colour;
            EXPECT_TRUE(QColor::isValidColorName(QString::fromLatin1(colour)));
        }
    }
    EXPECT_EQ(keys.size(), 8);
    for (const char* colour : {BRAND, BRAND_DARK, BRAND_TINT, TEXT, TEXT_MUTED, BORDER, SURFACE, SIDEBAR})
        EXPECT_TRUE(hex.match(QString::fromLatin1(colour)).hasMatch()) << colour;
}

}  // namespace
}  // namespace belvaro::ui
