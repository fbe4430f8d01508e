#include "extractor/page_images.h"

#include "extractor/pdf_document.h"
#include "extractor/scan_layer.h"
#include "i18n.h"

#include <QFile>

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <set>
#include <string>

namespace belvaro::extractor {

std::vector<QSizeF> pdf_page_sizes(const QString& pdf_path) {
    const std::lock_guard lock(PDFIUM_LOCK());
    std::unique_ptr<Poppler::Document> doc;
    try {
        doc = open_document(pdf_path);
    } catch (const ObjectsBeyondSizeError&) {
        return {QSizeF(612.0, 792.0)};  // read as one page, too costly to draw
    }
    std::vector<QSizeF> sizes;
    const int count = doc->numPages();
    sizes.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) sizes.push_back(open_page(*doc, i)->pageSizeF());
    return sizes;
}

namespace {

// The pixels of every picture drawn on page `page_idx` of `pdf`, each once.
double pixels_on_page(QPDF& pdf, int page_idx) {
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (page_idx < 0 || std::size_t(page_idx) >= pages.size()) return 0.0;
    QPDFPageObjectHelper page = pages[std::size_t(page_idx)];
    double pixels = 0.0;
    std::set<QPDFObjGen> seen;
    page.forEachImage(true, [&](QPDFObjectHandle& image, QPDFObjectHandle&, const std::string&) {
        if (!seen.insert(image.getObjGen()).second) return;
        QPDFObjectHandle dict = image.getDict();
        QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
        if (w.isNumber() && h.isNumber()) pixels += std::max(0.0, w.getNumericValue()) * std::max(0.0, h.getNumericValue());
    });
    return pixels;
}

void open_objects(QPDF& pdf, const QString& pdf_path) {
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(pdf_path).constData());
    (void)pdf.getRoot();  // a file whose catalog it cannot find is one it cannot open
}

// A page the preview does not draw: its pictures hold more than
// MAX_RENDER_PIXELS, or, as the reading refuses it (scan_layer.h), it would
// drown the PDF library in saved states or hold it in one operator, or the
// object library opens the file but cannot give the page's drawing.
bool too_costly_to_draw(const QString& pdf_path, int page_idx) {
    try {
        QPDF pdf;
        open_objects(pdf, pdf_path);
        if (pixels_on_page(pdf, page_idx) > MAX_RENDER_PIXELS) return true;
        const TextLayerSight sight = look_at_text_layer(pdf, page_idx, {});
        return sight.too_costly() || !sight.looked;
    } catch (const std::exception&) {
        return false;  // a file the object library cannot open: the PDF library's own reading decides
    }
}

}  // namespace

double page_image_pixels(const QString& pdf_path, int page_idx) {
    try {
        QPDF pdf;
        open_objects(pdf, pdf_path);
        return pixels_on_page(pdf, page_idx);
    } catch (const std::exception&) {
        return 0.0;  // the PDF library's own reading decides on such a file
    }
}

QImage render_page_image(const QString& pdf_path, int page_idx, double scale, QDeadlineTimer deadline) {
    const std::lock_guard lock(PDFIUM_LOCK());
    const auto too_costly = [&] {
        return TooCostlyError(
            belvaro::tr("Seite {n} ist zu aufwendig für die Vorschau", {{"n", page_idx + 1}}).toStdString());
    };
    std::unique_ptr<Poppler::Document> doc;
    try {
        doc = open_document(pdf_path);
    } catch (const ObjectsBeyondSizeError&) {
        throw too_costly();
    }
    const auto page = open_page(*doc, page_idx);
    if (too_costly_to_draw(pdf_path, page_idx)) throw too_costly();
    QImage image = render_page(*page, scale, QImage::Format_RGB888, deadline);
    if (image.isNull() && deadline.hasExpired()) throw too_costly();
    if (image.isNull())
        throw PdfError("Seite " + std::to_string(page_idx + 1) + " konnte nicht dargestellt werden");
    return image;
}

}  // namespace belvaro::extractor
