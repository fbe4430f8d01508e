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

// The work one page's walk may do. A crafted page can draw the same forms
// inside each other millions of times, inflate a small stream to gigabytes
// or pile up saved states without end; the walk stops at these bounds and
// the page is judged from what was walked. Measured on the real documents:
// the busiest page walks 26,782 operators and operands, enters 276 forms and
// decodes 120 KB of drawing; no form is entered more than twice on a page.
inline constexpr long MAX_WALK_TOKENS = 2'000'000;        // operators and operands
inline constexpr long MAX_FORM_ENTRIES = 10'000;          // form XObjects entered
inline constexpr int MAX_WALKS_PER_FORM = 32;             // times one form is entered
inline constexpr qint64 MAX_CONTENT_BYTES = qint64(64) << 20;  // decoded drawing, forms included
// Graphics states saved and not restored at once beyond which the PDF
// library is not given the page: it keeps each (about a kilobyte), and
// twenty million of them take it over every memory limit. The real
// documents save at most a handful at once. The walk stops there, since
// nothing drawn after can give the page back to the library.
inline constexpr long MAX_OPEN_SAVES = 10'000;

// What the walk of one page cost.
struct WalkCost {
    long tokens = 0;
    long form_entries = 0;
    int most_walks_of_a_form = 0;
    qint64 content_bytes = 0;
    long most_open_saves = 0;  // graphics states saved and not yet restored, at the most
};

// What the drawing of one page shows of its text.
struct TextLayerSight {
    double image_share = 0.0;  // the largest share of the page one image covers, 0 to 1
    long hidden_chars = 0;     // characters drawn so that nothing shows
    long visible_chars = 0;    // characters drawn visibly
    bool complete = true;      // false: the walk stopped at a bound, the counts are of what it saw
    bool render_cut = false;   // the render that compares colours ran out of time
    WalkCost cost;
    // A picture of the page whose text is mostly invisible.
    bool borrowed() const { return image_share >= SCAN_IMAGE_SHARE && hidden_chars > visible_chars; }
    // A page the PDF library would drown in saved states (MAX_OPEN_SAVES).
    bool too_costly() const { return cost.most_open_saves > MAX_OPEN_SAVES; }
    // Mostly invisible text on a page no picture covers: it reads as a
    // receipt but shows none.
    bool invisible() const { return image_share < SCAN_IMAGE_SHARE && hidden_chars > visible_chars; }
};

// The page drawn at 72 dpi as an RGB image, made only when the colours of
// text must be compared with what lies under it; a null image when it fails.
// `cut` is set when the render ran out of time.
using PageRenderFn = std::function<QImage(bool* cut)>;

// False when the bytes of a PDF file cannot hold an image XObject: no
// "/Image" name and no compressed object stream that could hide one. Costs
// one scan of the bytes.
bool may_hold_images(const QByteArray& pdf_bytes);

// Walks the drawing of page `page_idx` (from 0) of `pdf`, its form XObjects
// included, within the bounds above. `render` is called at most once, only
// where the colour of text against what lies under it turns the verdict (on
// a page without a covering picture, text is first held against white
// paper). Never throws: a page that cannot be looked into gives an empty sight.
TextLayerSight look_at_text_layer(QPDF& pdf, int page_idx, const PageRenderFn& render);

}  // namespace belvaro::extractor
