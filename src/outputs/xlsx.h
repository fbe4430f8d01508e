#pragma once
// A small layer over libxlsxwriter for the workbooks the program writes: an
// owning workbook that is saved to a temporary file beside its target and
// renamed over it, a cache of cell formats by style, rows and columns counted
// from 1, formula cells that store their computed result, and every failure
// turned into a WriteError naming the target path.
#include <QDate>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace belvaro::xlsx {

// A font: name, bold, italic, size in points, RGB hex colour ("1F1F23").
struct Font {
    QString name = QStringLiteral("Arial");
    bool bold = false;
    bool italic = false;
    double size = 10.0;
    QString color = QStringLiteral("1F1F23");
};

enum class Align { General, Left, Center, Right };

// Everything a cell's format holds. A cell gets its whole style when written.
struct Style {
    Font font;
    QString fill;           // solid fill colour, "" none
    QString border_top;     // thin top border colour, "" none
    QString border_bottom;  // thin bottom border colour, "" none
    Align align = Align::General;
    bool vcenter = false;
    QString num_format;  // "" general
    // Equal for equal styles: the key of the format cache.
    QString key() const;
};

class Workbook;

class Sheet {
public:
    const QString& name() const { return name_; }

    // Characters the format refuses (controls other than tab and line ends,
    // U+FFFE, U+FFFF) are left out of texts, formulas and sheet names; a
    // text longer than a cell holds (32,767 characters) is cut with "…".
    void write_string(int row, int col, const QString& text, const Style& style);
    void write_number(int row, int col, double value, const Style& style);
    // An invalid date writes a blank cell carrying the style.
    void write_date(int row, int col, const QDate& date, const Style& style);
    void write_blank(int row, int col, const Style& style);
    // The formula text (starting with "=") and the result the spreadsheet
    // computes for it, stored beside it.
    void write_formula(int row, int col, const QString& formula, double result, const Style& style);

    // The number written to a cell (numbers and formula results); nullopt for
    // text, blanks and cells never written.
    std::optional<double> value(int row, int col) const;

    void set_column_width(int col, double width);
    void set_row_height(int row, double height);
    // Rows 1..row stay in view, no column frozen.
    void freeze_rows(int row);
    // Rows 1..row and columns 1..col stay in view (the first scrolling cell
    // is row + 1, col + 1).
    void freeze_panes(int row, int col);
    void set_zoom(int percent);
    void hide_gridlines();
    // Landscape, fit-to-page on, one page wide and as many pages tall as
    // needed.
    void landscape_fit_width();

private:
    friend class Workbook;
    Sheet(Workbook& book, lxw_worksheet* ws, QString name) : book_(book), ws_(ws), name_(std::move(name)) {}
    void check(int err, const char* what) const;

    Workbook& book_;
    lxw_worksheet* ws_;
    QString name_;
    std::map<std::pair<int, int>, double> values_;
};

class Workbook {
public:
    // Nothing is written until save(); the target path is only replaced there.
    explicit Workbook(QString target_path);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const QString& path() const { return path_; }

    // A new sheet at the end. The name must be valid for the format (the
    // callers make it so); a refused name throws WriteError.
    Sheet& add_sheet(const QString& name);
    Sheet* sheet(const QString& name);

    lxw_format* format(const Style& style);

    // Writes the workbook (marked for full recalculation on opening) to a
    // temporary file beside the target and renames it over the target.
    // Throws WriteError naming the target; no temporary file stays behind.
    void save();

    // True for the name of the temporary file a workbook of any target makes
    // (".<target name>.XXXXXX.tmp"): what a killed save leaves behind.
    static bool is_temp_name(const QString& name);

private:
    friend class Sheet;
    [[noreturn]] void fail(const QString& reason, bool access_denied = false) const;

    QString path_;
    QString tmp_path_;
    lxw_workbook* wb_ = nullptr;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::map<QString, lxw_format*> formats_;
    bool closed_ = false;
};

// The spreadsheet's ROUND: the value taken to 15 significant digits, then
// rounded half away from zero to `digits` decimals.
double sheet_round(double value, int digits);

}  // namespace belvaro::xlsx
