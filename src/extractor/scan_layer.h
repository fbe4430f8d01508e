#pragma once
// Whether a page's text layer was laid over a picture of the page by another
// program (scanning apps, "searchable PDF" scanners): one image covers most
// of the page and its text draws nothing a reader can see. Such text is that
// program's OCR reading, not the page's own text.
#include <QByteArray>
#include <QByteArrayView>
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

// One drawing operator the PDF library does not cut short, so the page is
// not given to it when one of them would outlast the render budget: an
// image of more pixels than this (its width and height as the file states
// them, the claimed size of a JPEG 2000 codestream or a JBIG2 region
// counted alike), about two seconds of decoding (a CCITT picture of 10^10
// pixels takes 26 to 88 s). The largest picture of the
// real documents, an A4 scan at 600 dpi, holds 34.8 million (4,961 × 7,016).
inline constexpr double MAX_IMAGE_PIXELS = 256e6;
// A shading whose colour comes from a PostScript calculator function is
// worked out point by point: the pixels it may cover at 300 dpi times the
// operators of its programs may not pass this (measured at 8 ns the unit:
// some 16 s). The real documents draw no shading.
inline constexpr double MAX_SHADING_WORK = 2e9;
// A tiling pattern is drawn tile by tile: the tiles of its step that the
// page holds may not pass this (a step of 0.7 pt over a letter page, which
// takes 5 s; 0.5 pt takes 9 s, 0.01 pt hours). The real documents fill with
// no pattern.
inline constexpr double MAX_PATTERN_TILES = 1'000'000;

// The annotations one page may have: the PDF library gives no page of more
// (it takes them for a damaged list), so such a page is too costly to read.
// The real documents have at most one on a page.
inline constexpr long MAX_ANNOTATIONS = 10'000;

// What the walk of one page cost.
struct WalkCost {
    long tokens = 0;
    long form_entries = 0;
    int most_walks_of_a_form = 0;
    qint64 content_bytes = 0;
    long most_open_saves = 0;  // graphics states saved and not yet restored, at the most
    double most_image_pixels = 0.0;  // the pixels of the largest image drawn
    long annotations = 0;            // the annotations of the page
    bool costly_fill = false;        // a shading or a pattern beyond its bound
};

// What the drawing of one page shows of its text.
struct TextLayerSight {
    double image_share = 0.0;  // the largest share of the page one image covers, 0 to 1
    long hidden_chars = 0;     // characters drawn so that nothing shows
    long visible_chars = 0;    // characters drawn visibly
    bool complete = true;      // false: the walk stopped at a bound, the counts are of what it saw
    bool render_cut = false;   // the render that compares colours ran out of time
    // False when the object library could not give the page's drawing (a
    // page tree it cannot walk): nothing was looked at, so the PDF library
    // is not given the page.
    bool looked = true;
    WalkCost cost;
    // A picture of the page whose text is mostly invisible.
    bool borrowed() const { return image_share >= SCAN_IMAGE_SHARE && hidden_chars > visible_chars; }
    // A page the PDF library would drown in saved states (MAX_OPEN_SAVES)
    // or hold in one drawing operator past the render budget.
    bool too_costly() const {
        return cost.most_open_saves > MAX_OPEN_SAVES || cost.most_image_pixels > MAX_IMAGE_PIXELS || cost.costly_fill ||
               cost.annotations > MAX_ANNOTATIONS;
    }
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

// The object numbers a file may use: a number beyond this makes the PDF
// library, when it rebuilds the file's cross-reference table, set aside a
// slot for every number below it (some 40 bytes each, a gigabyte for 27
// million). One object takes more than 8 bytes even packed in an object
// stream. The real documents use at most 2,000 numbers (one for 196 bytes).
inline constexpr qint64 MAX_OBJECT_NUMBER_FLOOR = 100'000;
inline constexpr qint64 MIN_BYTES_PER_OBJECT = 8;
// The objects one object stream may hold: the PDF library reads all of
// them at once, some hundreds of bytes each. The real documents pack at
// most 5 (writers pack 100 to 200).
inline constexpr qint64 MAX_OBJECTS_IN_STREAM = 100'000;

// True when the bytes of a PDF file number their objects far beyond what
// its size can hold (an object number, a cross-reference /Size above
// MAX_OBJECT_NUMBER_FLOOR + size / MIN_BYTES_PER_OBJECT) or pack more
// than MAX_OBJECTS_IN_STREAM objects in one object stream: such a file is
// not given to the PDF library. Costs one scan of the bytes.
bool objects_beyond_size(QByteArrayView pdf_bytes);

// Walks the drawing of page `page_idx` (from 0) of `pdf`, its form XObjects
// and the normal appearances of its annotations included (as the PDF
// library draws them), within the bounds above; inline image data is
// skipped as the PDF library skips it. `render` is called at most once, only
// where the colour of text against what lies under it turns the verdict (on
// a page without a covering picture, text is first held against white
// paper). Never throws: a page that cannot be looked into gives an empty
// sight that is not `looked`.
TextLayerSight look_at_text_layer(QPDF& pdf, int page_idx, const PageRenderFn& render);

// The sight of a page that could not be looked at (not `looked`, not complete).
TextLayerSight unlooked();

}  // namespace belvaro::extractor
