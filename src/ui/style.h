#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <utility>

class QApplication;
class QVariant;
class QWidget;

namespace belvaro::ui {

// The interface's own colours: "#" and six upper-case hexadecimal digits.
// Only the light theme reads the named colours.
inline constexpr const char* BRAND = "#FE3231";       // accent: focus border, tab underline
inline constexpr const char* BRAND_DARK = "#D42A29";  // selected items, primary buttons, links
inline constexpr const char* BRAND_TINT = "#FFF0F0";  // background of selected items
inline constexpr const char* TEXT = "#1F1F23";
inline constexpr const char* TEXT_MUTED = "#6B6B76";
inline constexpr const char* BORDER = "#E3E3E8";
inline constexpr const char* SURFACE = "#FFFFFF";
inline constexpr const char* SIDEBAR = "#F6F6F8";
inline constexpr const char* REFUSED = "#B42318";        // frame of a field whose text was refused
inline constexpr const char* DISABLED_TEXT = "#A0A0A8";  // text of disabled controls
inline constexpr const char* DISABLED_FILL = "#F0F0F3";  // fill of disabled fields and buttons

// Background and text colour of one receipt status or reading-queue row state.
struct StatusColor {
    const char* key;
    const char* background;
    const char* text;
};

// Every stored receipt status and both row states of a file still being read
// ("pending_waiting", "pending_reading"); there is no default entry.
inline constexpr std::array<StatusColor, 8> STATUS_COLORS{{
    {"ok", "#EAF6EC", "#1E6B2E"},
    {"review", "#FFF4E0", "#8A5300"},
    {"other_month", "#E8F1FC", "#1A4F8A"},
    {"excluded", "#F1F1F3", "#7A7A82"},
    {"duplicate", "#F1F1F3", "#7A7A82"},
    {"cross_month_dupe", "#FDEBEB", "#A01A1A"},
    {"pending_waiting", "#FAFAFB", "#9A9AA3"},
    {"pending_reading", "#EEF3FF", "#1A4F8A"},
}};

// The entry for a key, or nullptr when the text is no key of STATUS_COLORS.
const StatusColor* find_status_color(QStringView key);

// (background, text) for a receipt's stored status; white "#FFFFFF" with
// black "#000000" text when the stored text is no key (a hand-edited month file).
std::pair<QString, QString> status_colors(QStringView status);

// The path of `name` in the folder "assets": beside the program (the source
// folder in a development run), else in the folder above it when the file is
// there; the first of the two when neither exists. Never fails.
QString asset_path(const QString& name);

// The arrow image of drop-down boxes: "ui/arrow_down.svg" in the program
// folder, links resolved, forward slashes (as url() in a style sheet needs).
// Settled at the first call; whether the file exists is not checked.
const QString& ARROW();

// The same arrow turned for up (the step buttons of spin boxes):
// "ui/arrow_up.svg" beside it, so the program writes no file for it.
const QString& ARROW_UP();

// The colour emoji font that draws the interface's symbols (💾 📅 💳 ⏳ 🔍 …).
inline constexpr const char* EMOJI_FAMILY = "Noto Color Emoji";

// The interface font's families in the order they are tried for each
// character: "Segoe UI", "Helvetica Neue", "Arial", the platform's own text
// font, then EMOJI_FAMILY. A text font always comes before the emoji font, so
// that digits and blanks (which the emoji font also holds) are drawn as text.
// Needs the application object.
QStringList interface_font_families();

// Makes interface_font_families the families of the application font (the
// size stays), so widgets outside the style sheet draw the symbols too.
void use_interface_font(QApplication& app);

// The application style sheet, built once from the named colours and ARROW.
// Widgets take part through the object names Header, HeaderTitle, Sidebar,
// SubNav, CloseBar, CloseLabel, PageTitle, EmptyTitle, DropHint and the
// dynamic properties hint, primary, iconbtn, refused (true), active (drop hint) and
// state ("ready", "done", "open", "busy"; closing bar).
const QString& STYLESHEET();

// Marks a field whose typed text was refused: the property refused (true)
// gives it a red frame, `reason` becomes its tooltip. An empty reason takes
// the mark and the tooltip away again.
void mark_refused(QWidget& field, const QString& reason);

// Sets a dynamic property the style sheet matches on and restyles the widget
// at once (unpolish, polish), so a shown widget takes the new rule.
void set_style_property(QWidget& widget, const char* name, const QVariant& value);

// The light look of the whole application: the "Fusion" style, a light
// palette and the application style sheet. Called once at start-up, after the
// application object exists and before the main window is built.
void apply_light_theme(QApplication& app);

}  // namespace belvaro::ui
