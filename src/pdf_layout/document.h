#pragma once
// Flowing PDF documents: paragraphs, spacers, tables and keep-together
// groups laid out on A4 pages inside one frame per page, with page callbacks
// for footers. Pages are painted with QPdfWriter (1200 dpi) into memory; the
// metadata is set afterwards with qpdf, and a file is written through
// QSaveFile, so a failed build or write never leaves a half file.
#include "pdf_layout/canvas.h"

#include <QByteArray>
#include <QColor>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace belvaro::pdf {

// A document that cannot be laid out or painted.
class RenderError : public std::runtime_error {
public:
    explicit RenderError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

enum class Align { Left, Centre, Right };
enum class VAlign { Top, Middle, Bottom };

struct ParagraphStyle {
    QString font = HELVETICA;
    double size = 10.0;
    double leading = 12.0;
    QColor color = Qt::black;
    double space_before = 0.0;
    double space_after = 0.0;
    Align align = Align::Left;
};

// A paragraph is a list of runs. Run text is always literal: nothing in it is
// read as markup. Bold runs use Helvetica-Bold. White space is collapsed and
// lines wrap at blanks; a word wider than the line breaks after "/" and "-"
// (and in a file name before "." and "_"), and between characters only where
// it has no such break point that fits.
class Paragraph {
public:
    struct Run {
        QString text;
        bool bold = false;
    };
    Paragraph() = default;
    Paragraph(const QString& text, ParagraphStyle style) : style_(std::move(style)) { add(text); }
    static Paragraph bold(const QString& text, ParagraphStyle style);

    Paragraph& add(const QString& text, bool bold = false);
    Paragraph& add_bold(const QString& text) { return add(text, true); }

    const ParagraphStyle& style() const { return style_; }
    const std::vector<Run>& runs() const { return runs_; }
    QString plain_text() const;

private:
    ParagraphStyle style_;
    std::vector<Run> runs_;
};

struct Spacer {
    double height = 0.0;
};

struct Rule {
    double width = 0.0;  // 0 = no rule
    QColor color = Qt::black;
};

// Style of one table row; cells holding plain text use its font and colour,
// cells holding a Paragraph keep the paragraph's own style.
struct RowStyle {
    QString font = HELVETICA;
    double size = 10.0;
    QColor color = Qt::black;
    std::optional<QColor> background;
    VAlign valign = VAlign::Middle;
    double pad_top = 3.0, pad_bottom = 3.0, pad_left = 6.0, pad_right = 6.0;
    Rule above;
    Rule below;
};

// Fixed text (an account number, a word such as "(kein Konto)"): never
// wrapped, each of its lines whole; wider than its column inside the padding,
// it is set smaller in its own cell.
struct OneLine {
    QString text;
};

using Cell = std::variant<QString, Paragraph, OneLine>;

// A table with fixed column widths. Rows are never split across pages; the
// first `repeat_rows` rows are repeated at the top of every continuation
// page. The table is centred in the frame (a wider table overhangs both sides
// equally). Plain text in those repeated header rows is fixed text, as in a
// OneLine cell. Other plain-text cells break at "\n" and, when wider than
// their column, at blanks and at the break points of a word (as in
// paragraphs); a word still too wide may use the padding and is set smaller
// beyond it.
struct Table {
    std::vector<std::vector<Cell>> rows;
    std::vector<double> widths;
    std::vector<RowStyle> row_styles;  // one per row; missing rows take `default_style`
    RowStyle default_style;
    std::vector<Align> col_align;      // per column; missing columns are left-aligned
    int repeat_rows = 1;
};

struct Flowable;

// Placed whole on the next page when it does not fit on the current one but
// fits on an empty page; otherwise it flows normally.
struct KeepTogether {
    std::vector<Flowable> items;
};

struct Flowable {
    std::variant<Paragraph, Spacer, Table, KeepTogether> item;
    Flowable(Paragraph p) : item(std::move(p)) {}
    Flowable(Spacer s) : item(s) {}
    Flowable(Table t) : item(std::move(t)) {}
    Flowable(KeepTogether k) : item(std::move(k)) {}
};

using Story = std::vector<Flowable>;

struct Margins {
    double left = 18 * MM, right = 18 * MM, top = 16 * MM, bottom = 18 * MM;
};

enum class Orientation { Portrait, Landscape };

struct DocInfo {
    QString title;
    QString author;
    QString creator;
};

// Page callbacks get the page's canvas (page number and size included).
using PageCallback = std::function<void(Canvas&)>;

struct DocumentSetup {
    Orientation orientation = Orientation::Portrait;
    Margins margins;
    double frame_padding = 6.0;  // inner margin of the content frame
    DocInfo info;
    PageCallback first_page;
    PageCallback later_pages;
};

// Lays out and paints the story; returns the finished PDF (metadata set).
// Throws RenderError when the document cannot be painted.
QByteArray render(const DocumentSetup& setup, const Story& story);

// render() and then write_pdf(). Throws RenderError or WriteError; an
// existing file at `path` keeps its bytes on any failure.
void build(const DocumentSetup& setup, const Story& story, const QString& path);

// One page of the given size in points drawn with `draw`; no metadata.
// For overlays (stamps). Throws RenderError.
QByteArray draw_page(QSizeF size, const std::function<void(Canvas&)>& draw);

// Sets /Title, /Author and /Creator of a PDF in memory with qpdf.
// Throws RenderError when the bytes are no readable PDF.
QByteArray set_info(const QByteArray& pdf, const DocInfo& info);

// Writes finished bytes through QSaveFile. Throws WriteError.
void write_pdf(const QString& path, const QByteArray& bytes);

}  // namespace belvaro::pdf
