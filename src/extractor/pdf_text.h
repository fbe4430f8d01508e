#pragma once
// Page count and page text of a PDF: the page's text layer, or, for a page
// with too little text, what the OCR program reads from the rendered page.
// Every use of the PDF library runs under PDFIUM_LOCK.
#include "extractor/ocr.h"
#include "extractor/scan_layer.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Poppler {
class Document;
class Page;
}
class QPDF;

namespace belvaro::extractor {

// A PDF that cannot be opened or read, or a page that does not exist. The
// message is a German description for the receipt's review reason.
class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file whose object numbers stand far beyond what its size can hold
// (objects_beyond_size): the PDF library is not given it.
class ObjectsBeyondSizeError : public PdfError {
public:
    using PdfError::PdfError;
};

// The one re-entrant lock around every use of the PDF library in the process
// (page count, text layer and OCR image here, preview pages in the window).
std::recursive_mutex& PDFIUM_LOCK();

// Sends the PDF library's own error chatter nowhere. Idempotent.
void silence_pdf_library();

// One small render on the interface thread at start-up: the library's colour
// management set-up is not safe to run first on two threads at once.
void warm_up_renderer();

// A page with more pixels than this at the OCR resolution is not rendered.
inline constexpr double MAX_RENDER_PIXELS = 60e6;

// The processor time the OCR render and the colour-check render of one page
// may take on their thread; the library gives up the render then (it asks
// between drawing operations). Counted as processor time, not on the clock,
// so a machine busy with other work cuts no render short. The slowest real
// page (a large photo) takes 7 s at 300 dpi.
inline constexpr std::chrono::milliseconds PAGE_RENDER_TIME_LIMIT{45'000};

struct PageText {
    QString text;           // the page's text, runs of blanks in a line collapsed
    bool used_ocr = false;  // true when the text is what an OCR run gave (also "")
    std::vector<OcrWord> words;  // the OCR run's words, in the order of `text`
    // The text is another program's OCR laid over a picture of the page,
    // taken because the page could not be read by OCR here: an OCR reading
    // (`used_ocr`) without words and so without confidences.
    bool borrowed_text = false;
    // The look at the page's drawing stopped at its bounds (scan_layer.h).
    bool check_incomplete = false;
    // A render of the page (for OCR or the colour check) ran out of time.
    bool render_cut = false;
    // The PDF library counts the page but could not give it (the text is "").
    bool unread = false;
    // The text is the page's layer and most of it is drawn invisibly on a
    // page no picture covers (TextLayerSight::invisible).
    bool text_invisible = false;
};

// One open PDF file. Its page count, its pages' text layers and the images
// rendered for OCR all come from this one document, opened once and closed
// when the object goes, so reading a file costs one opening however many
// pages it has. Every use of the document, opening and closing included,
// holds PDFIUM_LOCK; the OCR program runs outside it. For one thread.
class PdfFile {
public:
    // Throws PdfError for a missing file, no readable PDF or a locked one.
    // A file whose object numbers stand beyond its size is read as one page
    // too costly to read, which the PDF library never sees.
    explicit PdfFile(const QString& pdf_path);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    int page_count() const;
    // As extract_page_text, page_text_layer and render_pdf_page below.
    PageText page_text(int page_idx) const;
    QString text_layer(int page_idx) const;
    QImage render(int page_idx, double scale) const;
    // What the page's drawing shows of its text (scan_layer.h), from the
    // full walk of the page.
    TextLayerSight text_layer_sight(int page_idx) const;

private:
    QString path_;
    QByteArray bytes_;  // the file's contents when it was read whole, else empty
    std::unique_ptr<Poppler::Document> doc_;  // null for a file refused (ObjectsBeyondSizeError)
    // The same file opened by the PDF object library, when a page needs
    // looking into; kept for the file's other pages.
    mutable std::unique_ptr<QPDF> objects_;
    mutable bool objects_failed_ = false;
    mutable bool pages_broken_ = false;  // the object library cannot walk the page tree
    // The look at the page; with `clear_plain` a page plain_page.h clears
    // is spared the full walk.
    TextLayerSight sight_locked(int page_idx, const Poppler::Page& page, bool clear_plain) const;
    void open_objects() const;
    std::unique_ptr<Poppler::Page> page_locked(int page_idx) const;
    void refuse_broken_contents(int page_idx) const;
};

// Number of pages (0 or more). Throws PdfError for a file that is no readable PDF.
int get_pdf_page_count(const QString& pdf_path);

// The text of page `page_idx` (from 0): its text layer when that holds more
// than 50 characters after trimming, else the OCR text of the page rendered
// at the configured resolution, else (no OCR program, rendering failed) the
// text layer. A text layer another program laid over a picture of the page
// (TextLayerSight::borrowed) is never taken as the page's own: the page is
// read by OCR as one without a layer, and only when that cannot be done
// (no OCR program, rendering failed, the run gave nothing) its layer is the
// text, as an OCR reading without words (`borrowed_text`). Throws PdfError
// for an unreadable file or a missing page.
PageText extract_page_text(const QString& pdf_path, int page_idx);

// The text layer of one page over its whole page rectangle, in physical
// layout, blank runs collapsed ("" for a page that would drown the PDF
// library in saved states). Throws PdfError like extract_page_text.
QString page_text_layer(const QString& pdf_path, int page_idx);

// Page `page_idx` as an RGB image at `scale` (1.0 = 72 dpi), antialiased; a
// null image when the file, the page or the rendering fails or the image
// would exceed MAX_RENDER_PIXELS.
QImage render_pdf_page(const QString& pdf_path, int page_idx, double scale = 1.0);

// Every run of two or more blanks becomes one blank (the text layer pads
// right-aligned amounts with long runs of blanks).
QString collapse_blank_runs(const QString& text);

// Typographic ligatures of the text layer ("ﬁ", "ﬂ", "ﬀ", "ﬃ", "ﬄ", "ﬅ", "ﬆ")
// written out as their letters, so words like "Identifizierungsnummer" match.
QString expand_ligatures(const QString& text);

// Called while PDFIUM_LOCK is held, right after a page is rendered (tests).
void set_render_hook_for_tests(std::function<void()> hook);
// Called with the path each time a PDF document is opened (tests).
void set_open_hook_for_tests(std::function<void(const QString&)> hook);
// The render time limit of page_text and the colour check (tests).
void set_page_render_time_limit_for_tests(std::chrono::milliseconds limit);
// The number of PdfFile documents open right now in the process.
int open_pdf_files();

}  // namespace belvaro::extractor
