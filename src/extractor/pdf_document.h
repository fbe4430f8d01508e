#pragma once
// The page-text unit's own access to the PDF library, shared by its files.
// Every function here is called with PDFIUM_LOCK held.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>

#include <memory>

namespace Poppler {
class Document;
class Page;
}  // namespace Poppler

namespace belvaro::extractor {

// Opens a PDF; throws PdfError (German description) for a missing file, a file
// that is no readable PDF or a locked one. `contents`, when given, receives
// the file's bytes when it was read whole (else it is left empty).
std::unique_ptr<Poppler::Document> open_document(const QString& pdf_path, QByteArray* contents = nullptr);

// Page `page_idx` (from 0); throws PdfError when the document has no such page.
std::unique_ptr<Poppler::Page> open_page(const Poppler::Document& doc, int page_idx);

// The page as an image of `format` (RGB unless asked otherwise) at `scale`
// (1.0 = 72 dpi); a null image when the library refuses it or it would exceed
// MAX_RENDER_PIXELS, and when the library gives up the render at `deadline`
// (the library asks between the drawing operations, so one operation may run
// past it).
QImage render_page(const Poppler::Page& page, double scale, QImage::Format format = QImage::Format_RGB888,
                   QDeadlineTimer deadline = QDeadlineTimer::Forever);

// `wanted`, or the largest scale below it at which a page of `size` (in
// points) stays within MAX_RENDER_PIXELS; 0 when no scale of at least one
// pixel each way fits.
double scale_within_pixel_cap(QSizeF size, double wanted);

}  // namespace belvaro::extractor
