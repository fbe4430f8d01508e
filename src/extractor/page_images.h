#pragma once
// Page sizes and page images of a PDF for showing it on screen. Each call
// opens the document once under PDFIUM_LOCK and closes it on every path.
#include "extractor/pdf_text.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <vector>

namespace belvaro::extractor {

// The size of every page in points (1/72 inch), in page order, as the page is
// shown (turned pages with width and height swapped); nothing is rendered.
// Throws PdfError for a file that is no readable PDF.
std::vector<QSizeF> pdf_page_sizes(const QString& pdf_path);

// Page `page_idx` (from 0) as a 24-bit RGB image at `scale` (1.0 = 72 dpi).
// Throws PdfError for an unreadable file, a missing page or a page the
// library does not render (also one above MAX_RENDER_PIXELS at that scale).
QImage render_page_image(const QString& pdf_path, int page_idx, double scale);

}  // namespace belvaro::extractor
