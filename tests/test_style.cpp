// Status colours and the light theme.
#include "ui/style.h"

#include "i18n.h"
#include "paths.h"
#include "ui/belege_model.h"
#include "theme_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace belvaro::ui {
namespace {

// Checks the status colour table, the light theme and the image files that the style refers to.
// The theme tests show real widgets, grab their picture and compare single pixels with the
// expected colours, so they cover what is painted and not just what the style sheet says. They
// share a fixture that starts from a dark palette. A widget has to be exposed before its size can
// serve to pick a sample point.
TEST(StyleStatusColors, StoredStatusLookup) {
    struct Case {
        const char* status;
        const char* background;
        const char* text;
    };
    // The lookup is exact: "OK" differs from "ok" and gets black on white, like an unknown or an
    // empty status.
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
    // An unknown status has no table entry; the black on white above is the fallback of
    // status_colors.
    EXPECT_EQ(find_status_color(u"hand-edited"), nullptr);
    const auto waiting = status_colors(u"pending_waiting");
    const auto reading = status_colors(u"pending_reading");
    EXPECT_NE(waiting.first, reading.first);
    EXPECT_NE(waiting.second, reading.second);
}

TEST(StyleStatusColors, KeysUniqueAndColourTextsWellFormed) {
    // Stricter than Qt's own colour parser: "#eaf6ec" is a valid colour name but fails here,
    // because the texts are kept in capitals.
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    QSet<QString> keys;
    for (const auto& entry : STATUS_COLORS) {
        keys.insert(QString::fromLatin1(entry.key));
        for (const char* colour : {entry.background, entry.text}) {
            EXPECT_TRUE(hex.match(QString::fromLatin1(colour)).hasMatch()) << colour;
            EXPECT_TRUE(QColor::isValidColorName(QString::fromLatin1(colour)));
        }
    }
    // With eight entries a repeated key would leave only seven in the set. A new status needs this
    // number raised.
    EXPECT_EQ(keys.size(), 8);
    for (const char* colour : {BRAND, BRAND_DARK, BRAND_TINT, TEXT, TEXT_MUTED, BORDER, SURFACE, SIDEBAR})
        EXPECT_TRUE(hex.match(QString::fromLatin1(colour)).hasMatch()) << colour;
}

// setColor without a group sets the colour for active, inactive and disabled alike, so no light
// colour is left in these roles.
QPalette dark_palette() {
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        dark.setColor(role, QColor(0x20, 0x20, 0x24));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xF0, 0xF0, 0xF0));
    return dark;
}

// A dark desktop theme first, then the program's light theme.
class LightTheme : public ::testing::Test {
protected:
    // Must be declared before theme_, which is given its address. Members are built in this order
    // and destroyed in reverse, so the palette also outlives the theme.
    const QPalette dark_ = dark_palette();
    testing::ScopedLightTheme theme_{&dark_};
};

// Paints the widget anew on each call, so changes of state are seen. The point counts from the
// widget's own top left corner and must lie inside it.
QColor pixel(QWidget& w, QPoint at) { return w.grab().toImage().pixelColor(at); }

// The darkest pixel of a widget's picture (its text where the glyphs are solid).
QColor darkest(QWidget& w) {
    const QImage img = w.grab().toImage();
    // Starts from white and is replaced only by something darker, so a wholly white picture
    // returns white.
    QColor best = Qt::white;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).lightness() < best.lightness()) best = img.pixelColor(x, y);
    return best;
}

// Allows a summed difference of 6 over the three channels. "#FCFCFD" is 3 + 3 + 2 = 8 away from
// white and so still counts as another colour, while slight rounding in painting passes.
void expect_near(const QColor& got, const char* want, const char* what) {
    const QColor w(QString::fromLatin1(want));
    EXPECT_LE(std::abs(got.red() - w.red()) + std::abs(got.green() - w.green()) + std::abs(got.blue() - w.blue()), 6)
        << what << ": " << got.name(QColor::HexRgb).toStdString() << " instead of " << want;
}

TEST_F(LightTheme, LightSurfacesAndDarkTextUnderADarkDesktop) {
    const QPalette p = qApp->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // QColor::name() gives small letters, hence the conversion before comparing.
        EXPECT_EQ(p.color(QPalette::Disabled, role).name().toUpper().toStdString(), "#A0A0A8");
        EXPECT_EQ(p.color(QPalette::Active, role).name().toUpper().toStdString(), "#1F1F23");
    }
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Window).name().toUpper().toStdString(), "#FFFFFF");
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Highlight).name().toUpper().toStdString(), "#FFE2E1");

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit;
    auto* other_edit = new QLineEdit(QStringLiteral("IIII"));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("HHHH"), QStringLiteral("B")});
    auto* table = new QTableWidget(3, 2);
    auto* list = new QListWidget;
    list->addItem(QStringLiteral("Eintrag"));
    auto* primary = new QPushButton(QStringLiteral("Speichern"));
    primary->setProperty("primary", true);
    auto* label = new QLabel(QStringLiteral("HHHH"));
    // Thin strokes are blended with the background at their edges. Large bold ones have fully
    // covered pixels, so the darkest pixel is the text colour itself.
    label->setStyleSheet(QStringLiteral("font-size: 40pt; font-weight: bold;"));  // solid glyphs
    for (QWidget* w : std::initializer_list<QWidget*>{edit, other_edit, combo, table, list, primary, label})
        layout->addWidget(w);
    window.resize(400, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A widget gets the keyboard focus only in an active window, so the window is activated first
    // and the events are processed before sampling.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QCoreApplication::processEvents();

    expect_near(pixel(window, {2, 2}), "#FFFFFF", "window");
    for (QWidget* w : std::initializer_list<QWidget*>{other_edit, combo, table, list})
        expect_near(pixel(*w, {w->width() / 2, w->height() - 8}), "#FFFFFF", w->metaObject()->className());
    // The cells are painted on the viewport, a widget of its own inside the table, so it is
    // sampled separately.
    expect_near(pixel(*table->viewport(), {table->viewport()->width() - 4, table->viewport()->height() - 4}),
                "#FFFFFF", "table cells");
    expect_near(darkest(*label), "#1F1F23", "label text");
    expect_near(primary->grab().toImage().pixelColor(4, primary->height() / 2), "#D42A29", "primary button");
    // Without the focus the next check would measure the ordinary border and blame the colour.
    ASSERT_TRUE(edit->hasFocus());
    // Row 0 is the top border line; the two edits differ only in focus and text.
    expect_near(pixel(*edit, {edit->width() / 2, 0}), "#FE3231", "focused line edit border");
    expect_near(pixel(*other_edit, {other_edit->width() / 2, 0}), "#CFCFD6", "line edit border");
}

TEST_F(LightTheme, StyledPropertiesRestyleAShownWidget) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QFrame;
    // The style sheet finds these widgets by object name, so the names must match its selectors.
    bar->setObjectName(QStringLiteral("CloseBar"));
    bar->setMinimumHeight(40);
    auto* bar_layout = new QHBoxLayout(bar);
    auto* close_label = new QLabel(QStringLiteral("Bereit"));
    close_label->setObjectName(QStringLiteral("CloseLabel"));
    bar_layout->addWidget(close_label);
    auto* hint = new QLabel(QStringLiteral("PDFs hierher ziehen"));
    hint->setObjectName(QStringLiteral("DropHint"));
    hint->setMinimumHeight(60);
    layout->addWidget(bar);
    layout->addWidget(hint);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Both points are taken after the window is laid out and used before the field is added below,
    // which can change the sizes.
    const QPoint in_bar(bar->width() - 5, bar->height() / 2);
    const QPoint in_hint(hint->width() / 2, hint->height() - 6);
    expect_near(pixel(*bar, in_bar), "#F6F6F8", "close bar");
    expect_near(pixel(*hint, in_hint), "#FCFCFD", "drop hint");
    // Qt does not evaluate a style sheet's property selectors again when a dynamic property
    // changes. The new pixel shows that the helper has the shown widget restyled.
    set_style_property(*bar, "state", QStringLiteral("ready"));
    set_style_property(*hint, "active", true);
    expect_near(pixel(*bar, in_bar), "#EAF6EC", "close bar ready");
    expect_near(pixel(*hint, in_hint), "#FFF0F0", "drop hint active");
    // Busy has the same colour as the bar without a state, so this also proves that the ready
    // colour goes away again.
    set_style_property(*bar, "state", QStringLiteral("busy"));
    expect_near(pixel(*bar, in_bar), "#F6F6F8", "close bar busy");

    auto* field = new QLineEdit(QStringLiteral("31.02.2026"));
    layout->addWidget(field);
    // The field joins a window already shown; it gets its place and size only when the pending
    // events have run.
    QCoreApplication::processEvents();
    const auto frame = [field] { return pixel(*field, {field->width() / 2, 0}); };
    expect_near(frame(), "#CFCFD6", "field");
    mark_refused(*field, QStringLiteral("Kein gültiges Datum"));
    expect_near(frame(), REFUSED, "refused field");
    EXPECT_EQ(field->toolTip().toStdString(), "Kein gültiges Datum");
    // An empty message takes the refusal back, both the border and the tooltip.
    mark_refused(*field, QString());
    expect_near(frame(), "#CFCFD6", "field taken again");
    EXPECT_TRUE(field->toolTip().isEmpty());
}

// Each control once enabled and once disabled: the disabled one differs in
// its fill and its text is lighter.
TEST_F(LightTheme, DisabledControlsLookDisabled) {
    struct Look {
        QColor fill, text;
    };
    // Fill a few pixels in from the left edge (text sits further in or is
    // centred), text the darkest pixel.
    const auto look = [](QWidget& w, QPoint fill_at) { return Look{pixel(w, fill_at), darkest(w)}; };
    // The numbers follow the order of names below, and the default branch is the check box, kind
    // 5. A new control needs a branch, a name and a higher loop limit.
    const auto make = [](int kind) -> std::unique_ptr<QWidget> {
        switch (kind) {
        case 0: return std::make_unique<QLineEdit>(QStringLiteral("HHHH"));
        case 1: {
            auto box = std::make_unique<QComboBox>();
            box->addItem(QStringLiteral("HHHH"));
            return box;
        }
        case 2: {
            auto box = std::make_unique<QSpinBox>();
            // Within the spin box's default range of 0 to 99; a larger value would be cut to 99.
            box->setValue(88);
            return box;
        }
        case 3: return std::make_unique<QPushButton>(QStringLiteral("HHHH"));
        case 4: {
            auto button = std::make_unique<QPushButton>(QStringLiteral("HHHH"));
            button->setProperty("primary", true);
            return button;
        }
        default: return std::make_unique<QCheckBox>(QStringLiteral("HHHH"));
        }
    };
    const char* names[] = {"line edit", "combo box", "spin box", "button", "primary button", "check box"};
    for (int kind = 0; kind < 6; ++kind) {
        Look seen[2];
        for (const bool enabled : {true, false}) {
            // A new widget for each state, so nothing carries over from the enabled one to the
            // disabled one.
            std::unique_ptr<QWidget> w = make(kind);
            w->setEnabled(enabled);
            w->resize(160, 34);
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            // A check box's fill is its indicator's.
            const QPoint fill_at = kind == 5 ? QPoint(6, w->height() / 2) : QPoint(4, w->height() / 2);
            // Index 0 holds the enabled look and index 1 the disabled one; the comparisons below
            // rely on that.
            seen[enabled ? 0 : 1] = look(*w, fill_at);
        }
        EXPECT_NE(seen[0].fill, seen[1].fill) << names[kind] << ": same fill " << seen[0].fill.name().toStdString();
        if (kind == 4) continue;  // white text on the red fill: the fill tells
        // The margin of 40 keeps small differences in glyph edges from passing. With the palette's
        // texts, "#1F1F23" has lightness 33 and "#A0A0A8" has 164, far above the required 73.
        EXPECT_GT(seen[1].text.lightness(), seen[0].text.lightness() + 40)
            << names[kind] << ": text " << seen[0].text.name().toStdString() << " / " << seen[1].text.name().toStdString();
    }

    // A disabled tab's title is greyed beside an enabled one.
    QTabBar tabs;
    // Three tabs are needed: the first becomes the current one and may look different, so the
    // disabled third is compared with the second, which is enabled but not selected.
    tabs.addTab(QStringLiteral("HHHH"));
    tabs.addTab(QStringLiteral("HHHH"));
    tabs.addTab(QStringLiteral("HHHH"));
    tabs.setTabEnabled(2, false);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    const QImage bar = tabs.grab().toImage();
    const auto darkest_in = [&bar](const QRect& r) {
        int best = 255;
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // inclusive limits.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) best = std::min(best, bar.pixelColor(x, y).lightness());
        return best;
    };
    EXPECT_GT(darkest_in(tabs.tabRect(2)), darkest_in(tabs.tabRect(1)) + 20);
}

// Every character outside ASCII that the interface texts use (both sides of
// the dictionaries, the status symbols of the receipts table), each once.
QString interface_symbols() {
    QString all;
    for (const auto& file : read_translation_files(translation_dir(QStringLiteral("en"))))
        for (const auto& [german, english] : file.entries) all += german + english;
    for (const QString& icon : STATUS_ICON) all += icon;
    QList<uint> seen;
    // Working on UCS-4 keeps an emoji in one piece; as QChars it would be two halves of a pair.
    // Characters up to 0x7E are dropped, and the order of first appearance is kept.
    for (const uint point : all.toUcs4())
        if (point > 0x7E && !seen.contains(point)) seen << point;
    // uint and char32_t have the same width here, and the size counts characters, not bytes.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(seen.constData()), seen.size());
}

// The glyph runs of `text` in `font`, family by family.
QList<QGlyphRun> runs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

// Surrogate pairs (emoji) are one character: glyphs are counted, not QChars.
TEST_F(LightTheme, EverySymbolOfTheInterfaceTextsHasAGlyph) {
    // With the symbols the code sets before texts (save button, menu entries).
    const QString symbols = interface_symbols() + QString::fromUtf16(u"\U0001F4BE\U0001F4B3\u2197");
    // This symbol is not among the three appended above, so it must come from the texts read. If
    // they could not be read, the test stops here instead of passing on a nearly empty list.
    ASSERT_TRUE(symbols.contains(QString::fromUtf16(u"\U0001F50D")));
    QLabel styled;  // under the style sheet
    // Applies the style sheet's font to the label without showing it; before that, font() could
    // still return the unstyled one.
    styled.ensurePolished();
    for (const QFont& font : {QApplication::font(), styled.font()}) {
        for (const QGlyphRun& run : runs(symbols, font)) {
            const QList<quint32> glyphs = run.glyphIndexes();
            // Glyph index 0 is the font's placeholder for a missing character.
            EXPECT_FALSE(glyphs.contains(0u)) << "a symbol without glyph in " << run.rawFont().familyName().toStdString();
        }
        // Digits and blanks stay with a text font, though the emoji font holds them too.
        for (const QGlyphRun& run : runs(QStringLiteral("1'234.50 CHF"), font))
            EXPECT_NE(run.rawFont().familyName(), QString::fromLatin1(EMOJI_FAMILY));
    }
}

TEST(StyleAssets, ArrowBesideTheProgram) {
    EXPECT_TRUE(ARROW().endsWith(QStringLiteral("/ui/arrow_down.svg"))) << ARROW().toStdString();
    // In a style sheet's url() a backslash is an escape character, so the path must use forward
    // slashes on every platform.
    EXPECT_FALSE(ARROW().contains(QLatin1Char('\\')));
    EXPECT_TRUE(STYLESHEET().contains(QStringLiteral("url(\"") + ARROW() + QStringLiteral("\")")));
    EXPECT_TRUE(ARROW_UP().endsWith(QStringLiteral("/ui/arrow_up.svg"))) << ARROW_UP().toStdString();
    EXPECT_TRUE(STYLESHEET().contains(QStringLiteral("url(\"") + ARROW_UP() + QStringLiteral("\")")));
    for (const char* name : {"arrow_down.svg", "arrow_up.svg"}) {
        // Loading it as an image checks more than that the file exists: Qt's SVG image plugin must
        // be available too, otherwise the image is null.
        const QImage arrow(QCoreApplication::applicationDirPath() + "/ui/" + name);
        EXPECT_FALSE(arrow.isNull()) << name;
    }
    for (const char* name : {"app_icon.ico", "Orvant_Logo_rot_transparent.png"})
        EXPECT_FALSE(QImage(QCoreApplication::applicationDirPath() + "/assets/" + name).isNull()) << name;
}

TEST(StyleAssets, AssetPathPrefersTheProgramFolderThenItsParent) {
    const QString base = exe_dir();
    // cleanPath resolves the "..", as the paths are compared as plain text below.
    const QString here = base + "/assets", above = QDir::cleanPath(base + "/../assets");
    ASSERT_TRUE(QDir().mkpath(here));
    ASSERT_TRUE(QDir().mkpath(above));
    auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    touch(above + "/only_above.png");
    touch(above + "/both.png");
    touch(here + "/both.png");
    struct Case {
        const char* name;
        QString want;
    };
    // The file present in both folders shows the order of preference. One found in neither still
    // yields a path, in the program folder, so the result alone does not prove that the file
    // exists.
    const Case cases[] = {
        {"only_above.png", above + "/only_above.png"},
        {"both.png", here + "/both.png"},
        {"missing.png", here + "/missing.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(asset_path(QString::fromLatin1(c.name)).toStdString(), c.want.toStdString());
    QDir(here).removeRecursively();
    QDir(above).removeRecursively();
}

}  // namespace
}  // namespace belvaro::ui
