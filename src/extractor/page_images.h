#pragma once
// Page sizes and page images of a PDF for showing it on screen. Each call
// opens the document once under PDFIUM_LOCK and closes it on every path.
#include "extractor/pdf_text.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <vector>

namespace belvaro::extractor {

// The size of every page in points (1/72 inch), in page order, as the page is
// shown (turned pages with width and height swapped); nothing is rendered.
// Throws PdfError for a file that is no readable PDF.
std::vector<QSizeF> pdf_page_sizes(const QString& pdf_path);

// Thrown for a page too costly to render for the screen: its images hold
// more than MAX_RENDER_PIXELS pixels together, the reading does not give it
// to the PDF library (TextLayerSight::too_costly, a page that could not be
// looked at, a file whose object numbers stand beyond its size), or its
// render did not end by the deadline.
class TooCostlyError : public PdfError {
public:
    using PdfError::PdfError;
};

// The pixels of the images a page draws (each image once, images inside its
// form XObjects included); 0 for a page that cannot be looked into.
double page_image_pixels(const QString& pdf_path, int page_idx);

// Page `page_idx` (from 0) as a 24-bit RGB image at `scale` (1.0 = 72 dpi).
// Throws PdfError for an unreadable file, a missing page or a page the
// library does not render (also one above MAX_RENDER_PIXELS at that scale),
// and TooCostlyError, before rendering, for a page whose images exceed
// MAX_RENDER_PIXELS or that the reading does not give to the PDF library
// and, after giving up, for a render still running at `deadline`.
QImage render_page_image(const QString& pdf_path, int page_idx, double scale,
                         QDeadlineTimer deadline = QDeadlineTimer::Forever);

}  // namespace belvaro::extractor
