#pragma once
// PDF work with qpdf: documents held open in memory, their pages merged
// into new documents, and on single pages: reading a page's
// effective rotation and visible box, and stamping a small text label into
// its top-right corner as a content stream of its own. The stamp uses the
// base-14 font Helvetica-Bold with WinAnsiEncoding, so no font is embedded
// and a stamp adds only a few hundred bytes to a page.
#include "pdf_layout/document.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <optional>
#include <vector>

namespace belvaro::report {

// A rectangle in default user space, normalised so that x0 <= x1, y0 <= y1.
struct PdfBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

// The page's rotation in degrees, its own /Rotate entry or the one it
// inherits from its page-tree parents, reduced to 0, 90, 180 or 270.
// A value that is no multiple of 90 is returned reduced modulo 360 as it is.
int effective_rotation(QPDFObjectHandle page);

// The part of the page a viewer shows: the crop box (own or inherited)
// clipped to the media box (own or inherited); the media box alone when there
// is no crop box. Throws std::runtime_error when the page has no usable media
// box.
PdfBox visible_box(QPDFObjectHandle page);

// Text to single-byte WinAnsiEncoding; characters outside it become "?".
QByteArray win_ansi(const QString& text);

// Width in points of WinAnsi-encoded text set in Helvetica-Bold at `size`
// points (standard font metrics).
double helvetica_bold_width(const QByteArray& win_ansi_text, double size);

// A PDF literal string, "(" … ")", with "(", ")", "\" and bytes outside
// printable ASCII escaped.
QByteArray pdf_literal(const QByteArray& bytes);

// Content stream of the stamp for a page whose visible box is `box`: a white
// rounded box framed in `frame` and the text in `frame`, 9 pt Helvetica-Bold,
// its box ending 9 pt from the right and 9 pt from the top edge of the box.
// `font_resource` is the resource name of the font ("/F1").
QByteArray stamp_content(const PdfBox& box, const QString& text, const QColor& frame,
                         const QByteArray& font_resource);

// The font dictionary of the stamp, as an indirect object of `pdf`.
QPDFObjectHandle stamp_font(QPDF& pdf);

// Draws the stamp on top of `page`: the old content is wrapped in "q … Q" so
// no graphics state it leaves behind reaches the stamp, the page's resources
// (possibly shared with other pages or inherited) are copied to the page
// before the stamp's font is added, and the stamp's content is appended.
// `font` is what stamp_font() returned for the page's document.
void stamp_page(QPDF& pdf, QPDFObjectHandle page, const QString& text, const QColor& frame,
                QPDFObjectHandle font);

// An open PDF read from memory. The bytes live as long as the document:
// qpdf reads from them until every document its pages were copied into has
// been written.
struct SourcePdf {
    QByteArray bytes;
    QPDF pdf;
};

// One page of an open document; holding it keeps the document open.
struct PdfPage {
    std::shared_ptr<SourcePdf> doc;
    QPDFObjectHandle page;
};
using PageList = std::vector<PdfPage>;

// Opens PDF bytes; `description` names the document in error messages.
// Inherited page attributes are moved onto the pages. Throws std::exception
// (QPDFExc) when the bytes are no readable PDF.
std::shared_ptr<SourcePdf> open_pdf(QByteArray bytes, const QString& description);

// All pages of the document in order.
PageList pages_of(const std::shared_ptr<SourcePdf>& doc);

// The bytes of a PDF holding exactly `pages`, in order, with the document
// info of `meta` (none when absent). Object numbering and the document id
// follow from the content alone, so equal pages give equal bytes.
QByteArray pdf_bytes(const PageList& pages, const std::optional<pdf::DocInfo>& meta = std::nullopt);

}  // namespace belvaro::report
