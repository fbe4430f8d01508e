/*
 * Writes workbooks through libxlsxwriter, taking rows and columns counted from 1 and passing the
 * library indexes counted from 0. A Workbook opens a temporary file beside its target and hands
 * out Sheets that refer back to it; a cell write asks it for a cached format and sends a failed
 * library call to fail(), which throws. Sheets also remember the numbers they wrote, so a caller
 * can read them back through value(). save() comes last: it closes the library's workbook, which
 * ends the life of the worksheets and formats, and renames the file over the target. A Workbook
 * destroyed without save() leaves the target as it was.
 */
#include "outputs/xlsx.h"

#include "errors.h"
#include "files.h"
#include "i18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

namespace belvaro::xlsx {

namespace {

// Holds the C locale for this thread while libxlsxwriter prints numbers, so
// the workbook's XML carries a decimal point whatever the process locale.
class CLocaleGuard {
public:
    // When newlocale fails, c_ is null and the guard does nothing: the thread keeps the locale it
    // had. uselocale changes the calling thread alone and returns the locale to put back.
    CLocaleGuard() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_) old_ = uselocale(c_);
    }
    ~CLocaleGuard() {
        if (c_) {
            // The old locale goes back first, because a locale still in use by a thread must not
            // be freed.
            uselocale(old_);
            freelocale(c_);
        }
    }
    // A copy would free the same locale a second time.
    CLocaleGuard(const CLocaleGuard&) = delete;
    CLocaleGuard& operator=(const CLocaleGuard&) = delete;

private:
    locale_t c_;
    locale_t old_ = LC_GLOBAL_LOCALE;
};

lxw_color_t rgb(const QString& hex) {
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    // "1F1F23" gives 0x1F1F23; a text that is not a hex number gives 0, which is black.
    return ok ? static_cast<lxw_color_t>(v) : 0;
}

std::string utf8(const QString& s) { return s.toStdString(); }

// The longest text a cell holds, in characters.
constexpr qsizetype CELL_TEXT_MAX = 32767;

// True for the characters the workbook's XML cannot carry: controls other
// than tab, line feed and carriage return, and the non-characters U+FFFE
// and U+FFFF.
bool refused_by_format(char32_t c) {
    return (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || c == 0xFFFE || c == 0xFFFF;
}

// `text` without the characters the format refuses (unpaired surrogates
// become U+FFFD on the way to UTF-8).
QString format_text(const QString& text) {
    // A first pass looks for refused characters, so the usual text comes back without being
    // rebuilt.
    bool clean = true;
    for (QChar c : text)
        if (refused_by_format(c.unicode())) clean = false;
    if (clean) return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!refused_by_format(c.unicode())) out.append(c);
    return out;
}

// A cell text within the format's length, a longer one cut with "…".
QString cell_text(const QString& text) {
    QString s = format_text(text);
    // size() counts UTF-16 units, which are never fewer than the characters, so a text within the
    // limit here needs no conversion. Beyond it the characters are counted: 20,000 emoji take
    // 40,000 units but are 20,000 characters and stay whole.
    if (s.size() <= CELL_TEXT_MAX) return s;
    const QList<uint> chars = s.toUcs4();
    if (chars.size() <= CELL_TEXT_MAX) return s;
    // 32,766 characters and the "…" make exactly 32,767. Cutting by code points keeps a surrogate
    // pair from being split.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), CELL_TEXT_MAX - 1) +
           QChar(0x2026);
}

QString lxw_reason(int err) { return QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(err))); }

}  // namespace

// Works on decimal digits instead of scaling the double. For 2.675 and 2 digits, the double lies
// just below 2.675, but its 15 digits are 267500000000000 with exponent 0. So keep is 3, kept is
// 267, the next digit 5 raises it to 268, and "268e-2" is read back as 2.68.
double sheet_round(double value, int digits) {
    // Zero, infinities and NaN have no digits to round and come back unchanged.
    if (!std::isfinite(value) || value == 0.0) return value;
    // The value to 15 significant digits: d.dddddddddddddde±x.
    char sci[64];
    const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
    *res.ptr = '\0';
    // The 15 digits without the decimal point, which stands at sci[1].
    char digs[15];
    digs[0] = sci[0];
    std::memcpy(digs + 1, sci + 2, 14);
    const int exp = std::atoi(std::strchr(sci, 'e') + 1);
    const int keep = exp + 1 + digits;  // digits that stay
    double out = 0.0;
    // No digit is dropped, yet the result is still the value cut to 15 significant digits, not the
    // input itself.
    if (keep >= 15) {
        std::from_chars(sci, res.ptr, out, std::chars_format::scientific);
    } else if (keep >= 0) {
        // With keep at 0 no digit stays, but the first one still decides: 0.005 to 2 digits has
        // exponent -3, kept goes from 0 to 1 and the result is 0.01. A negative keep skips this
        // branch and leaves 0. At most 14 digits are gathered, which a long long holds.
        long long kept = 0;
        for (int i = 0; i < keep; ++i) kept = kept * 10 + (digs[i] - '0');
        if (digs[keep] >= '5') ++kept;  // half away from zero
        char text[48];
        auto p = std::to_chars(text, text + 24, kept).ptr;
        *p++ = 'e';
        *p++ = '-';
        p = std::to_chars(p, text + sizeof text, digits).ptr;
        std::from_chars(text, p, out, std::chars_format::scientific);
    }
    return value < 0 ? -out : out;
}

// A field added to Style must be added here too, or two styles differing only in it would share
// one format. The separator keeps neighbouring texts from running together, and 17 significant
// digits tell any two different font sizes apart.
QString Style::key() const {
    return QStringList{font.name, QString::number(font.bold), QString::number(font.italic),
                       QString::number(font.size, 'g', 17), font.color, fill, border_top, border_bottom,
                       QString::number(static_cast<int>(align)), QString::number(vcenter), num_format}
        .join(QChar(0x1F));
}

// --- Sheet -------------------------------------------------------------------

void Sheet::check(int err, const char* what) const {
    if (err != LXW_NO_ERROR)
        book_.fail(QStringLiteral("%1 (%2, %3)").arg(lxw_reason(err), QString::fromLatin1(what), name_));
}

void Sheet::write_string(int row, int col, const QString& text, const Style& style) {
    // A number written here earlier must not survive in value() once the cell holds text.
    values_.erase({row, col});
    if (text.isEmpty()) {
        write_blank(row, col, style);
        return;
    }
    const std::string s = utf8(cell_text(text));
    check(worksheet_write_string(ws_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(col - 1), s.c_str(),
                                 book_.format(style)),
          "text");
}

void Sheet::write_number(int row, int col, double value, const Style& style) {
    check(worksheet_write_number(ws_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(col - 1), value,
                                 book_.format(style)),
          "number");
    // Recorded after check(), so a refused write leaves no new number behind.
    values_[{row, col}] = value;
}

void Sheet::write_date(int row, int col, const QDate& date, const Style& style) {
    if (!date.isValid()) {
        write_blank(row, col, style);
        return;
    }
    lxw_datetime dt{date.year(), date.month(), date.day(), 0, 0, 0.0};
    check(worksheet_write_datetime(ws_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(col - 1), &dt,
                                   book_.format(style)),
          "date");
    // The serial number the spreadsheet holds for the date.
    values_[{row, col}] = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

void Sheet::write_blank(int row, int col, const Style& style) {
    values_.erase({row, col});
    // A blank without a format is not stored by the library; that is fine.
    const int err = worksheet_write_blank(ws_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(col - 1),
                                          book_.format(style));
    if (err != LXW_NO_ERROR && err != LXW_ERROR_NULL_PARAMETER_IGNORED) check(err, "blank");
}

// The library does not evaluate formulas, so the caller computes the result. Storing it in values_
// lets value() return it like a plain number.
void Sheet::write_formula(int row, int col, const QString& formula, double result, const Style& style) {
    const std::string f = utf8(format_text(formula));
    check(worksheet_write_formula_num(ws_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(col - 1),
                                      f.c_str(), book_.format(style), result),
          "formula");
    values_[{row, col}] = result;
}

std::optional<double> Sheet::value(int row, int col) const {
    auto it = values_.find({row, col});
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void Sheet::set_column_width(int col, double width) {
    // First and last column are the same, so one column changes; the null format sets no default
    // style for it.
    check(worksheet_set_column(ws_, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width, nullptr),
          "column");
}

void Sheet::set_row_height(int row, double height) {
    check(worksheet_set_row(ws_, static_cast<lxw_row_t>(row - 1), height, nullptr), "row");
}

// The row is passed without subtracting 1: the library wants the 0-based index of the first
// scrolling row. With 4, rows 1 to 4 stay and index 4, which is row 5, scrolls.
void Sheet::freeze_rows(int row) { worksheet_freeze_panes(ws_, static_cast<lxw_row_t>(row), 0); }

void Sheet::freeze_panes(int row, int col) {
    worksheet_freeze_panes(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col));
}

void Sheet::set_zoom(int percent) { worksheet_set_zoom(ws_, static_cast<uint16_t>(percent)); }

void Sheet::hide_gridlines() { worksheet_gridlines(ws_, LXW_HIDE_ALL_GRIDLINES); }

void Sheet::landscape_fit_width() {
    worksheet_set_landscape(ws_);
    // One page wide and as many pages tall as the rows need (a height of 0).
    worksheet_fit_to_pages(ws_, 1, 0);
}

// --- Workbook ----------------------------------------------------------------

namespace {
const QString TEMP_END = QStringLiteral(".tmp");
}  // namespace

bool Workbook::is_temp_name(const QString& name) {
    // "." + target + "." + six letters or digits + ".tmp"
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(TEMP_END) || name.size() < 1 + 1 + 1 + 6 + TEMP_END.size())
        return false;
    // In ".a.xlsx.Ab12Cd.tmp", 18 characters long, the six random ones start at index 8 and the
    // dot before them is at 7. The length check above keeps these indexes inside the name and
    // leaves room for a target name of at least one character.
    const qsizetype random = name.size() - TEMP_END.size() - 6;
    return name[random - 1] == QLatin1Char('.') && is_temp_file_run(QStringView(name).mid(random, 6));
}

Workbook::Workbook(QString target_path) : path_(std::move(target_path)) {
    const QFileInfo fi(path_);
    // libxlsxwriter writes into this file, which keeps the mode it was made
    // with: that of any new file of the user.
    try {
        // Placed in the target's folder so that the rename in save() stays within one folder and
        // need not copy between file systems.
        tmp_path_ = new_temp_file(fi.absolutePath(), QStringLiteral(".") + fi.fileName() + QLatin1Char('.'),
                                  QStringLiteral(".tmp"), path_);
    } catch (const WriteError& e) {
        fail(belvaro::tr("Temporäre Datei kann nicht angelegt werden: {err}", {{"err", e.reason()}}), e.access_denied());
    }
    const std::string name = QFile::encodeName(tmp_path_).toStdString();
    wb_ = workbook_new(name.c_str());
    if (!wb_) {
        // The destructor does not run when a constructor throws, so the temporary file is removed
        // here.
        QFile::remove(tmp_path_);
        fail(belvaro::tr("Arbeitsmappe kann nicht angelegt werden"));
    }
}

Workbook::~Workbook() {
    // save() sets closed_ before it can throw, so the library's workbook is not closed twice.
    if (!closed_ && wb_) {
        // Frees the workbook; what it writes goes to the temporary file,
        // which is removed.
        CLocaleGuard guard;
        workbook_close(wb_);
    }
    if (!tmp_path_.isEmpty() && QFileInfo::exists(tmp_path_) && !closed_) QFile::remove(tmp_path_);
}

void Workbook::fail(const QString& reason, bool access_denied) const {
    throw WriteError(path_, reason, access_denied);
}

Sheet& Workbook::add_sheet(const QString& name_in) {
    const QString name = format_text(name_in);
    const std::string n = utf8(name);
    // The library also refuses a name already used in this workbook. The check runs on the
    // filtered name, which is also the one sheet() compares with.
    const lxw_error valid = workbook_validate_sheet_name(wb_, n.c_str());
    if (valid != LXW_NO_ERROR) fail(QStringLiteral("%1: %2").arg(lxw_reason(valid), name));
    lxw_worksheet* ws = workbook_add_worksheet(wb_, n.c_str());
    if (!ws) fail(belvaro::tr("Blatt kann nicht angelegt werden: {name}", {{"name", name}}));
    // Each Sheet is held by pointer, so references handed out earlier stay valid when the vector
    // grows.
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(*this, ws, name)));
    return *sheets_.back();
}

Sheet* Workbook::sheet(const QString& name) {
    for (auto& s : sheets_)
        if (s->name() == name) return s.get();
    return nullptr;
}

// One library format per distinct style, made at its first use. The library owns the formats and
// frees them with the workbook, so the cached pointers are good only until it is closed.
lxw_format* Workbook::format(const Style& style) {
    const QString key = style.key();
    auto it = formats_.find(key);
    if (it != formats_.end()) return it->second;
    lxw_format* f = workbook_add_format(wb_);
    if (!f) fail(belvaro::tr("Zellformat kann nicht angelegt werden"));
    const std::string font = utf8(style.font.name);
    format_set_font_name(f, font.c_str());
    format_set_font_size(f, style.font.size);
    format_set_font_color(f, rgb(style.font.color));
    if (style.font.bold) format_set_bold(f);
    if (style.font.italic) format_set_italic(f);
    if (!style.fill.isEmpty()) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        // In a solid pattern the foreground colour is the one that fills the cell.
        format_set_fg_color(f, rgb(style.fill));
    }
    if (!style.border_top.isEmpty()) {
        format_set_top(f, LXW_BORDER_THIN);
        format_set_top_color(f, rgb(style.border_top));
    }
    if (!style.border_bottom.isEmpty()) {
        format_set_bottom(f, LXW_BORDER_THIN);
        format_set_bottom_color(f, rgb(style.border_bottom));
    }
    switch (style.align) {
    case Align::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
    case Align::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
    case Align::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
    case Align::General: break;
    }
    // Vertical alignment is held apart from horizontal, so this call does not undo the one above.
    if (style.vcenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (!style.num_format.isEmpty()) {
        const std::string nf = utf8(style.num_format);
        format_set_num_format(f, nf.c_str());
    }
    formats_.emplace(key, f);
    return f;
}

// Call it once, after the last cell is written: the worksheets and formats are gone afterwards.
void Workbook::save() {
    int err = LXW_NO_ERROR;
    {
        CLocaleGuard guard;
        err = workbook_close(wb_);  // always frees the workbook
    }
    // Set before the error is looked at, so that the destructor leaves the freed workbook alone
    // even when this throws.
    closed_ = true;
    wb_ = nullptr;
    if (err != LXW_NO_ERROR) {
        // Kept before the removal below, which may change errno.
        const int sys = errno;
        QFile::remove(tmp_path_);
        // The system's cause where there is one; the library's own words
        // only name the step that failed.
        fail(sys != 0 ? system_reason(sys) : lxw_reason(err), is_access_denied(sys));
    }
    const QByteArray from = QFile::encodeName(tmp_path_);
    const QByteArray to = QFile::encodeName(path_);
    // The rename replaces an existing target in one step, so the old workbook stays complete until
    // the new one takes its place.
    if (std::rename(from.constData(), to.constData()) != 0) {
        const int sys = errno;
        QFile::remove(tmp_path_);
        fail(system_reason(sys), is_access_denied(sys));
    }
}

}  // namespace belvaro::xlsx
