#pragma once
// Whether a page's text layer was laid over a picture of the page by another
// program (scanning apps, "searchable PDF" scanners): one image covers most
// of the page and its text draws nothing a reader can see. Such text is that
// program's OCR reading, not the page's own text.
#include <QByteArray>
#include <QImage>

#include <functional>

class QPDF;

namespace belvaro::extractor {

// The share of the page one image must cover. Measured on real documents:
// the pages of scanning apps and "searchable PDF" scanners are covered 97 to
// 100 %, born-digital invoices draw logos and payment slips of up to 37 %
// and one a letterhead picture of 61 %, which its visible text keeps a text
// page. Half the page leaves room for scans placed with wide margins.
inline constexpr double SCAN_IMAGE_SHARE = 0.5;

// Type drawn smaller than this (its height in points on the page: the font
// size through the text and current transformation matrices) is too small
// to read. A scanning app that keeps its text drawn laid it at 3 pt; the
// smallest visible type of the born-digital documents measured is 6 pt.
inline constexpr double MIN_VISIBLE_TEXT_PT = 4.0;

// Text whose colour has a contrast ratio (of relative luminance, 1 to 21)
// below this against the picture around it shows nothing a reader can make
// out. White text on the photo of greyish paper measured 1.0 to 1.9, black
// or dark print on paper 17 and more; mid-grey on white is about 4.
inline constexpr double MIN_VISIBLE_CONTRAST = 2.0;

// What the drawing of one page shows of its text.
struct TextLayerSight {
    double image_share = 0.0;  // the largest share of the page one image covers, 0 to 1
    long hidden_chars = 0;     // characters drawn so that nothing shows
    long visible_chars = 0;    // characters drawn visibly
    // A picture of the page whose text is mostly invisible.
    bool borrowed() const { return image_share >= SCAN_IMAGE_SHARE && hidden_chars > visible_chars; }
};

// The page drawn at 72 dpi as an RGB image, made only when the colours of
// text must be compared with what lies under it; a null image when it fails.
using PageRenderFn = std::function<QImage()>;

// False when the bytes of a PDF file cannot hold an image XObject: no
// "/Image" name and no compressed object stream that could hide one. Costs
// one scan of the bytes.
bool may_hold_images(const QByteArray& pdf_bytes);

// Walks the drawing of page `page_idx` (from 0) of `pdf`, its form XObjects
// included. A page without an image XObject in its resources is not walked.
// `render` is called at most once, only for a page whose images cover
// enough of it and where the colour of visible text decides. Never throws:
// a page that cannot be looked into gives an empty sight.
TextLayerSight look_at_text_layer(QPDF& pdf, int page_idx, const PageRenderFn& render);

}  // namespace belvaro::extractor
