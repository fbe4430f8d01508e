#include "extractor/page_images.h"

#include "extractor/pdf_document.h"

#include <poppler/qt6/poppler-qt6.h>

#include <string>

namespace belvaro::extractor {

std::vector<QSizeF> pdf_page_sizes(const QString& pdf_path) {
    const std::lock_guard lock(PDFIUM_LOCK());
    const auto doc = open_document(pdf_path);
    std::vector<QSizeF> sizes;
    const int count = doc->numPages();
    sizes.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) sizes.push_back(open_page(*doc, i)->pageSizeF());
    return sizes;
}

QImage render_page_image(const QString& pdf_path, int page_idx, double scale) {
    const std::lock_guard lock(PDFIUM_LOCK());
    const auto doc = open_document(pdf_path);
    QImage image = render_page(*open_page(*doc, page_idx), scale);
    if (image.isNull())
        throw PdfError("Seite " + std::to_string(page_idx + 1) + " konnte nicht dargestellt werden");
    return image;
}

}  // namespace belvaro::extractor
