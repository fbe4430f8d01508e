/*
 * Gives the program one fixed light look. apply_light_theme() sets the style, the palette and the
 * style sheet, and use_interface_font() the font; sheet and font take their families from the same
 * list, so they agree. The sheet and the arrow paths are worked out on first use and kept, so a
 * later change of fonts or files does not reach them. Some rules depend on dynamic properties of a
 * widget, and set_style_property() makes a new value show.
 */
#include "ui/style.h"

#include "paths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QVariant>
#include <QWidget>

namespace belvaro::ui {

namespace {

// For the colour constants, which are plain char strings.
QString c(const char* colour) { return QString::fromLatin1(colour); }

// "\"A\", \"B\"" for the style sheet's font-family.
QString quoted_families() {
    // The quotes hold a name with blanks together as one family; the result begins with "Segoe
    // UI", "Helvetica Neue".
    QStringList quoted;
    for (const QString& family : interface_font_families()) quoted << QLatin1Char('"') + family + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// Of two matching rules whose selectors weigh the same, the later one wins, so the order of these
// lines is part of the look. Some colours are written out both here and in light_palette(), such
// as #FFE2E1 for selections and #FBFBFC for alternate rows, and have to be changed in both places.
QString build_stylesheet() {
    const QString text = c(TEXT), muted = c(TEXT_MUTED), border = c(BORDER), surface = c(SURFACE);
    const QString brand = c(BRAND), brand_dark = c(BRAND_DARK), tint = c(BRAND_TINT), sidebar = c(SIDEBAR);
    const QString grey_text = c(DISABLED_TEXT), grey_fill = c(DISABLED_FILL), grey_line = border;
    QString s;
    // Base, containers, menus and dialogs.
    s += "QWidget { color: " + text + "; font-family: " + quoted_families() + "; font-size: 10pt; }\n";
    // The child selector reaches the pages of a stack, not the widgets nested inside them.
    s += "QMainWindow, QStackedWidget > QWidget, QDialog { background: " + surface + "; }\n";
    s += "QTextBrowser, QPlainTextEdit, QTextEdit { background: " + surface + "; color: " + text + "; }\n";
    s += "QMenu { background: " + surface + "; color: " + text + "; border: 1px solid #CFCFD6; padding: 4px; }\n";
    s += "QMenu::item { padding: 6px 22px; }\n";
    s += "QMenu::item:selected { background: #F1F1F4; color: " + text + "; }\n";
    s += "QMenu::separator { height: 1px; background: " + border + "; margin: 4px 8px; }\n";
    s += "QToolTip { background: #FFFFFF; color: " + text + "; border: 1px solid #CFCFD6; padding: 4px; }\n";
    s += "QMessageBox, QFileDialog { background: " + surface + "; }\n";
    // Header of the main window.
    s += "#Header { background: " + surface + "; border-bottom: 1px solid " + border + "; }\n";
    s += "#HeaderTitle { font-size: 11pt; color: " + muted + "; }\n";
    // Navigation of the main window and of the settings hub.
    s += "#Sidebar { background: " + sidebar + "; border: none; border-right: 1px solid " + border +
         "; padding: 8px 6px; outline: 0; }\n";
    s += "#Sidebar::item { padding: 9px 12px; border-radius: 6px; margin: 1px 0; }\n";
    s += "#Sidebar::item:hover { background: #ECECF0; }\n";
    // Weighs the same as the hover rule and stands after it, so a selected entry keeps its tint
    // under the pointer. The #SubNav rules below rely on the same order.
    s += "#Sidebar::item:selected { background: " + tint + "; color: " + brand_dark + "; font-weight: 600; }\n";
    s += "#SubNav { background: " + surface + "; border: none; padding: 12px 8px; outline: 0; }\n";
    s += "#SubNav::item { padding: 8px 12px; border-radius: 6px; margin: 1px 0; }\n";
    s += "#SubNav::item:hover { background: #F1F1F4; }\n";
    s += "#SubNav::item:selected { background: " + tint + "; color: " + brand_dark + "; font-weight: 600; }\n";
    // Closing bar of the receipts page ("busy" keeps the base look).
    s += "#CloseBar { background: #F6F6F8; border-top: 1px solid " + border + "; }\n";
    // Matched against the widget's "state" property when the widget is polished. A value not named
    // in these rules leaves the base look.
    s += "#CloseBar[state=\"ready\"], #CloseBar[state=\"done\"] { background: #EAF6EC; border-top: 1px solid #B9DFC0; }\n";
    s += "#CloseBar[state=\"ready\"] #CloseLabel, #CloseBar[state=\"done\"] #CloseLabel { color: #1E6B2E; font-weight: 600; }\n";
    s += "#CloseBar[state=\"open\"] #CloseLabel { color: #8A5300; font-weight: 600; }\n";
    // Titles and hints.
    s += "#PageTitle { font-size: 16pt; font-weight: 600; }\n";
    // Property values are compared as text, so a bool property set to true matches "true".
    s += "QLabel[hint=\"true\"] { color: " + muted + "; }\n";
    s += "#EmptyTitle { font-size: 14pt; font-weight: 600; }\n";
    // Buttons.
    s += "QPushButton { background: " + surface + "; border: 1px solid #CFCFD6; border-radius: 6px; padding: 6px 14px; }\n";
    s += "QPushButton:hover { background: #F3F3F6; }\n";
    s += "QPushButton:pressed { background: #E9E9EE; }\n";
    s += "QPushButton[primary=\"true\"] { background: " + brand_dark + "; border: 1px solid " + brand_dark +
         "; color: white; font-weight: 600; }\n";
    // The primary rule above weighs as much as the plain hover and pressed rules and comes later,
    // so it overrides their fills. Without this line a primary button would not react to the
    // pointer.
    s += "QPushButton[primary=\"true\"]:hover { background: #BF2524; }\n";
    // Input fields and drop-down boxes, with two small rules among them.
    s += "QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox { border: 1px solid #CFCFD6; border-radius: 6px; "
         "padding: 5px 8px; background: " + surface + "; }\n";
    s += "QComboBox::drop-down { border: none; width: 24px; }\n";
    // The step buttons sit in the field's border, not in its padding (which
    // would squash them), with the arrow of the drop-down boxes and the same
    // arrow turned for up. A spin box without step buttons has none of this.
    for (const char* button : {"up", "down"}) {
        // For "up" the button sits at the top right, rounds that corner and draws the line between
        // the two; "down" gets the bottom right corner and no line. The 6px radius is that of the
        // field, so the corners coincide.
        const QString b = QString::fromLatin1(button);
        const QString top = b == QLatin1String("up") ? QStringLiteral("top") : QStringLiteral("bottom");
        s += "QSpinBox::" + b + "-button, QDoubleSpinBox::" + b + "-button { subcontrol-origin: border; "
             "subcontrol-position: " + top + " right; width: 20px; border: none; border-left: 1px solid #CFCFD6; " +
             (b == QLatin1String("up") ? "border-bottom: 1px solid #CFCFD6; border-top-right-radius: 6px; "
                                       : "border-bottom-right-radius: 6px; ") +
             "}\n";
        s += "QSpinBox::" + b + "-button:hover, QDoubleSpinBox::" + b + "-button:hover { background: #F3F3F6; }\n";
        s += "QSpinBox::" + b + "-button:pressed, QDoubleSpinBox::" + b + "-button:pressed { background: #E9E9EE; }\n";
        // Both functions return references to static strings, so the reference stays valid.
        const QString& image = b == QLatin1String("up") ? ARROW_UP() : ARROW();
        if (!image.isEmpty())
            s += "QSpinBox::" + b + "-arrow, QDoubleSpinBox::" + b + "-arrow { image: url(\"" + image +
                 "\"); width: 10px; height: 10px; }\n";
    }
    s += "QComboBox::down-arrow { image: url(\"" + ARROW() + "\"); width: 12px; height: 12px; }\n";
    s += "QComboBox QAbstractItemView { background: " + surface + "; color: " + text +
         "; border: 1px solid #CFCFD6; selection-background-color: #F1F1F4; selection-color: " + text +
         "; outline: 0; }\n";
    s += "QComboBox QAbstractItemView::item { min-height: 26px; padding: 2px 8px; border-bottom: 1px solid #F1F1F4; }\n";
    // Takes away the 14px side padding of ordinary buttons, which would leave a narrow button
    // little room for its sign.
    s += "QPushButton[iconbtn=\"true\"] { padding: 0; font-size: 12pt; }\n";
    s += "QListWidget::item { padding: 6px 4px; }\n";
    s += "QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border-color: " + brand + "; }\n";
    // The border grows by 1px and the padding shrinks by 1px, so the text does not shift: 1 + 5 =
    // 2 + 4 above and below, 1 + 8 = 2 + 7 at the sides. Standing after the focus rule, it keeps
    // its colour in a focused field.
    s += "QLineEdit[refused=\"true\"], QLineEdit[refused=\"true\"]:focus { border: 2px solid " + c(REFUSED) +
         "; padding: 4px 7px; }\n";
    // Tables, lists and their headers.
    s += "QTableView, QTableWidget, QListWidget { border: 1px solid " + border +
         "; border-radius: 6px; gridline-color: #EEEEF2; selection-background-color: #FFE2E1; selection-color: " +
         text + "; alternate-background-color: #FBFBFC; }\n";
    s += "QHeaderView::section { background: #F7F7F9; border: none; border-bottom: 1px solid " + border +
         "; border-right: 1px solid #EEEEF2; padding: 6px 8px; font-weight: 600; color: " + muted + "; }\n";
    // Tabs, progress bar, drop hint, status bar and splitter.
    s += "QTabWidget::pane { border: 1px solid " + border + "; border-radius: 6px; top: -1px; }\n";
    s += "QTabBar::tab { padding: 7px 16px; border: none; color: " + muted + "; }\n";
    s += "QTabBar::tab:selected { color: " + brand_dark + "; border-bottom: 2px solid " + brand + "; font-weight: 600; }\n";
    s += "QTabBar::tab:disabled { color: " + grey_text + "; }\n";
    // The rule before this one greys the text alone; the selected tab would keep its underline in
    // the brand colour.
    s += "QTabBar::tab:selected:disabled { color: " + grey_text + "; border-bottom: 2px solid " + grey_line + "; }\n";
    // The chunk's radius is half of the 6px height, which makes its ends round.
    s += "QProgressBar { border: none; background: #EEEEF2; border-radius: 3px; max-height: 6px; }\n";
    s += "QProgressBar::chunk { background: " + brand + "; border-radius: 3px; }\n";
    s += "#DropHint { border: 2px dashed #D5D5DC; border-radius: 10px; color: " + muted +
         "; padding: 10px; background: #FCFCFD; }\n";
    s += "#DropHint[active=\"true\"] { border-color: " + brand + "; background: " + tint + "; color: " + brand_dark + "; }\n";
    s += "QStatusBar { background: " + sidebar + "; border-top: 1px solid " + border + "; }\n";
    s += "QStatusBar QLabel { padding: 0 8px; }\n";
    s += "QSplitter::handle { background: " + border + "; }\n";
    // Disabled controls: greyed text on a grey fill, also the primary buttons
    // (after the rules above, which would otherwise win over these).
    s += "QWidget:disabled { color: " + grey_text + "; }\n";
    s += "QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QPushButton:disabled, "
         "QPushButton[primary=\"true\"]:disabled { background: " + grey_fill + "; border-color: " + grey_line +
         "; color: " + grey_text + "; }\n";
    s += "QCheckBox:disabled, QRadioButton:disabled { color: " + grey_text + "; }\n";
    return s;
}

// Covers what is drawn from the palette rather than from a rule of the style sheet.
QPalette light_palette() {
    QPalette p;
    const std::pair<QPalette::ColorRole, const char*> roles[] = {
        {QPalette::Window, SURFACE},
        {QPalette::WindowText, TEXT},
        {QPalette::Base, SURFACE},
        {QPalette::AlternateBase, "#FBFBFC"},
        {QPalette::Text, TEXT},
        {QPalette::PlaceholderText, "#9A9AA3"},
        {QPalette::Button, "#F3F3F6"},
        {QPalette::ButtonText, TEXT},
        {QPalette::ToolTipBase, "#FFFFFF"},
        {QPalette::ToolTipText, TEXT},
        {QPalette::Highlight, "#FFE2E1"},
        {QPalette::HighlightedText, TEXT},
        {QPalette::Light, "#FFFFFF"},
        {QPalette::Midlight, "#F0F0F3"},
        {QPalette::Mid, "#CFCFD6"},
        {QPalette::Dark, "#A0A0A8"},
        {QPalette::Shadow, "#7A7A82"},
        {QPalette::Link, BRAND_DARK},
        {QPalette::BrightText, "#FFFFFF"},
    };
    for (const auto& [role, colour] : roles) p.setColor(role, QColor(c(colour)));  // every colour group
    // Must follow the loop above, which wrote the disabled group as well and would undo these
    // greys.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(c(DISABLED_TEXT)));
    // Check box and radio indicators take their fill from these.
    for (auto role : {QPalette::Base, QPalette::Button}) p.setColor(QPalette::Disabled, role, QColor(c(DISABLED_FILL)));
    return p;
}

}  // namespace

// The comparison is exact, including case. The loop variable is a reference, so the pointer
// returned is to the table's own entry and not to a copy; nullptr means the key is not in the
// table.
const StatusColor* find_status_color(QStringView key) {
    for (const auto& entry : STATUS_COLORS)
        if (key == QLatin1StringView(entry.key)) return &entry;
    return nullptr;
}

std::pair<QString, QString> status_colors(QStringView status) {
    if (const auto* entry = find_status_color(status))
        return {QString::fromLatin1(entry->background), QString::fromLatin1(entry->text)};
    // An unknown status gets black on white, so callers need no check of their own.
    return {QStringLiteral("#FFFFFF"), QStringLiteral("#000000")};
}

QString asset_path(const QString& name) {
    const QString base = exe_dir();
    // For a program in /opt/app/bin this tries /opt/app/bin/assets and then /opt/app/assets. When
    // neither has the file, the first path is returned all the same, so a result does not prove
    // that the file exists.
    const QString first = QDir::cleanPath(base + "/assets/" + name);
    const QString second = QDir::cleanPath(base + "/../assets/" + name);
    for (const QString& candidate : {first, second})
        if (QFileInfo::exists(candidate)) return candidate;
    return first;
}

namespace {

// `name` in the program's "ui" folder, links resolved, forward slashes.
QString ui_image(const char* name) {
    const QString path = QDir::cleanPath(exe_dir() + "/ui/" + QLatin1StringView(name));
    // canonicalFilePath() is empty for a file that does not exist; the plain path is used then.
    // Forward slashes matter because the path goes into a url() of the style sheet, where a
    // backslash starts an escape.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return QDir::fromNativeSeparators(resolved.isEmpty() ? path : resolved);
}

}  // namespace

// The path is worked out at the first call and the same string is returned from then on.
const QString& ARROW() {
    static const QString arrow = ui_image("arrow_down.svg");
    return arrow;
}

const QString& ARROW_UP() {
    static const QString arrow = ui_image("arrow_up.svg");
    return arrow;
}

QStringList interface_font_families() {
    QStringList families{QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue"), QStringLiteral("Arial")};
    // The family the platform's text font resolves to (one that exists).
    const QString system = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    // Compared without regard to case, so a system font reported as "arial" is not listed a second
    // time.
    if (!system.isEmpty() && !families.contains(system, Qt::CaseInsensitive)) families << system;
    // Last in the list, so that ordinary characters come from the text families and this one fills
    // in what they lack.
    families << QString::fromLatin1(EMOJI_FAMILY);
    return families;
}

void use_interface_font(QApplication& app) {
    // Starts from the current application font, so its size and weight stay and the families alone
    // are replaced.
    QFont font = QApplication::font();
    font.setFamilies(interface_font_families());
    app.setFont(font);
}

// Needs the QApplication to exist at the first call, since building the sheet asks the font
// database for the system font.
const QString& STYLESHEET() {
    static const QString sheet = build_stylesheet();
    return sheet;
}

// Rules with a property selector are matched when a widget is polished, so setting the property
// alone would leave the old look. The value must be set before the polishing, which reads it.
void set_style_property(QWidget& widget, const char* name, const QVariant& value) {
    widget.setProperty(name, value);
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

// An empty reason clears both the tool tip and the mark. The tool tip is written on each call, but
// the costlier polishing happens when the mark flips: going from one reason to another changes the
// text alone. A field not marked before has no such property, which reads as false.
void mark_refused(QWidget& field, const QString& reason) {
    field.setToolTip(reason);
    if (field.property("refused").toBool() != !reason.isEmpty()) set_style_property(field, "refused", !reason.isEmpty());
}

void apply_light_theme(QApplication& app) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Asks for the light scheme even where the desktop is set to dark; the call exists from Qt 6.8
    // on.
    QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Light);
#endif
    // The application takes ownership of the style. Without Fusion the present style stays, and
    // palette and sheet are still applied.
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    // Set after the style, because changing the style can put the palette back to other colours.
    app.setPalette(light_palette());
    app.setStyleSheet(STYLESHEET());
}

}  // namespace belvaro::ui
