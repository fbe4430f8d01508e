#include "extractor/pdf_text.h"

#include "config.h"
#include "extractor/ocr.h"
#include "extractor/pdf_document.h"
#include "extractor/plain_page.h"
#include "text/pytext.h"

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

#include <time.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace belvaro::extractor {

namespace {

void no_output(const QString&, const QVariant&) {}

std::function<void()>& render_hook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(const QString&)>& open_hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

std::atomic<int> g_open_files{0};
std::atomic<qint64> g_render_ms{PAGE_RENDER_TIME_LIMIT.count()};

// The largest file opened from memory (see open_document).
constexpr qint64 kReadWholeBytes = qint64(16) << 20;

}  // namespace

namespace {

// A page the PDF library counts but does not give, for none of the faults
// the object library can name.
class PageNotGiven : public PdfError {
public:
    using PdfError::PdfError;
};

}  // namespace

// Opens a document; call with PDFIUM_LOCK held.
std::unique_ptr<Poppler::Document> open_document(const QString& pdf_path, QByteArray* contents_out) {
    silence_pdf_library();
    const QFileInfo fi(pdf_path);
    if (!fi.isFile()) throw PdfError("Datei nicht gefunden: " + pdf_path.toStdString());
    if (open_hook()) open_hook()(pdf_path);
    // Opened by name, the PDF library reads the file a few hundred bytes at
    // a time, a system call each: a receipt is read whole and parsed from
    // memory. A file too large to hold whole is opened by name.
    QFile file(pdf_path);
    QByteArray contents;
    bool whole = false;
    if (fi.size() <= kReadWholeBytes && file.open(QIODevice::ReadOnly)) {
        contents = file.readAll();
        whole = file.error() == QFileDevice::NoError;
    }
    // Looked at before the PDF library rebuilds the file's tables from them.
    bool beyond = false;
    if (whole) {
        beyond = objects_beyond_size(contents);
    } else if (QFile big(pdf_path); big.open(QIODevice::ReadOnly)) {
        if (const uchar* mapped = big.map(0, big.size()))
            beyond = objects_beyond_size(QByteArrayView(mapped, big.size()));
    }
    if (beyond) throw ObjectsBeyondSizeError("Objektnummern jenseits der Dateigrösse: " + fi.fileName().toStdString());
    auto doc = whole ? Poppler::Document::loadFromData(contents) : Poppler::Document::load(pdf_path);
    if (!doc) throw PdfError("Keine lesbare PDF-Datei: " + fi.fileName().toStdString());
    if (doc->isLocked()) throw PdfError("PDF ist passwortgeschützt: " + fi.fileName().toStdString());
    doc->setRenderHint(Poppler::Document::Antialiasing, true);
    doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    if (contents_out && whole) *contents_out = std::move(contents);
    return doc;
}

std::unique_ptr<Poppler::Page> open_page(const Poppler::Document& doc, int page_idx) {
    std::unique_ptr<Poppler::Page> page;
    if (page_idx >= 0 && page_idx < doc.numPages()) page = doc.page(page_idx);
    if (!page) {
        throw PdfError("Seite " + std::to_string(page_idx + 1) + " nicht vorhanden (" +
                       std::to_string(doc.numPages()) + " Seiten)");
    }
    return page;
}

// The whole page rectangle in the page's own coordinates: the crop box moved
// to (0, 0), width and height swapped for a page turned by 90 or 270 degrees.
static QString layer_text(const Poppler::Page& page) {
    const QRectF whole(QPointF(0, 0), page.pageSizeF());
    return expand_ligatures(collapse_blank_runs(page.text(whole, Poppler::Page::PhysicalLayout)));
}

namespace {

bool fits_pixel_cap(QSizeF size, double scale) {
    return std::ceil(size.width() * scale) * std::ceil(size.height() * scale) <= MAX_RENDER_PIXELS;
}

bool render_deadline_passed(const QVariant& closure) {
    return static_cast<const QDeadlineTimer*>(closure.value<void*>())->hasExpired();
}

std::chrono::nanoseconds thread_cpu_time() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The processor time one render may take on its thread: counted so, a
// machine busy with other work does not cut a render that would finish.
struct CpuBudget {
    std::chrono::nanoseconds start = thread_cpu_time();
    std::chrono::nanoseconds limit;
    bool spent = false;
};

bool cpu_budget_spent(const QVariant& closure) {
    auto* budget = static_cast<CpuBudget*>(closure.value<void*>());
    if (!budget->spent && thread_cpu_time() - budget->start > budget->limit) budget->spent = true;
    return budget->spent;
}

}  // namespace

double scale_within_pixel_cap(QSizeF size, double wanted) {
    if (!(wanted > 0.0) || !std::isfinite(wanted) || !(size.width() > 0.0) || !(size.height() > 0.0)) return 0.0;
    if (fits_pixel_cap(size, wanted)) return wanted;
    double scale = std::sqrt(MAX_RENDER_PIXELS / (size.width() * size.height()));
    // Rounding up to whole pixels can still step over the cap: shrink a little.
    while (scale > 0.0 && !fits_pixel_cap(size, scale)) scale *= 0.999;
    if (size.width() * scale < 1.0 || size.height() * scale < 1.0) return 0.0;
    return scale;
}

// Renders at `scale` into an image of `format`; a null image when it fails,
// would be too large or passes `deadline`. Call with PDFIUM_LOCK held.
QImage render_page(const Poppler::Page& page, double scale, QImage::Format format, QDeadlineTimer deadline) {
    if (!(scale > 0.0) || !std::isfinite(scale)) return {};
    const QSizeF size = page.pageSizeF() * scale;
    if (!(size.width() >= 1.0 && size.height() >= 1.0)) return {};
    if (!fits_pixel_cap(page.pageSizeF(), scale)) return {};
    QImage image = deadline.isForever()
                       ? page.renderToImage(72.0 * scale, 72.0 * scale)
                       : page.renderToImage(72.0 * scale, 72.0 * scale, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr,
                                            nullptr, render_deadline_passed,
                                            QVariant::fromValue(static_cast<void*>(&deadline)));
    if (deadline.hasExpired()) return {};
    if (render_hook()) render_hook()();
    if (image.isNull()) return {};
    return image.convertToFormat(format);
}

// render_page within the processor-time budget `limit`; `cut` tells
// whether the budget ran out (the image is then null).
QImage render_page_within(const Poppler::Page& page, double scale, QImage::Format format,
                          std::chrono::milliseconds limit, bool* cut) {
    *cut = false;
    if (!(scale > 0.0) || !std::isfinite(scale)) return {};
    if (!(page.pageSizeF().width() * scale >= 1.0 && page.pageSizeF().height() * scale >= 1.0)) return {};
    if (!fits_pixel_cap(page.pageSizeF(), scale)) return {};
    CpuBudget budget;
    budget.limit = limit;
    QImage image = page.renderToImage(72.0 * scale, 72.0 * scale, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr,
                                      nullptr, cpu_budget_spent, QVariant::fromValue(static_cast<void*>(&budget)));
    if (budget.spent || thread_cpu_time() - budget.start > limit) {
        *cut = true;
        return {};
    }
    if (render_hook()) render_hook()();
    if (image.isNull()) return {};
    return image.convertToFormat(format);
}

std::recursive_mutex& PDFIUM_LOCK() {
    static std::recursive_mutex lock;
    return lock;
}

void silence_pdf_library() {
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(no_output, QVariant()); });
}

void warm_up_renderer() {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter;
        if (!painter.begin(&writer)) return;
        painter.fillRect(QRect(0, 0, 100, 100), Qt::black);
        painter.end();
    }
    const std::lock_guard lock(PDFIUM_LOCK());
    silence_pdf_library();
    auto doc = Poppler::Document::loadFromData(bytes);
    if (!doc || doc->numPages() < 1) return;
    if (const auto page = doc->page(0)) (void)page->renderToImage(9.0, 9.0);
    // The PDF library sets up its global tables (glyph names, character
    // maps read from its data files) with the first open document and
    // drops them with the last one. This document stays open for the life
    // of the process, so every later file finds them made.
    static Poppler::Document* const kept = doc.release();
    (void)kept;
}

QString collapse_blank_runs(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool after_blank = false;
    for (const QChar c : text) {
        const bool blank = c == QLatin1Char(' ');
        if (!(blank && after_blank)) out.append(c);
        after_blank = blank;
    }
    return out;
}

QString expand_ligatures(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06) out.append(c.decomposition());
        else out.append(c);
    }
    return out;
}

PdfFile::PdfFile(const QString& pdf_path) : path_(pdf_path) {
    const std::lock_guard lock(PDFIUM_LOCK());
    try {
        doc_ = open_document(pdf_path, &bytes_);
    } catch (const ObjectsBeyondSizeError&) {
        doc_.reset();
    }
    ++g_open_files;
}

PdfFile::~PdfFile() {
    const std::lock_guard lock(PDFIUM_LOCK());
    objects_.reset();
    doc_.reset();
    --g_open_files;
}

void PdfFile::open_objects() const {
    if (!objects_ && !objects_failed_) {
        try {
            auto objects = std::make_unique<QPDF>();
            objects->setSuppressWarnings(true);
            if (bytes_.isEmpty()) objects->processFile(QFile::encodeName(path_).constData());
            else objects->processMemoryFile(QFile::encodeName(path_).constData(), bytes_.constData(), std::size_t(bytes_.size()));
            (void)objects->getRoot();  // a file whose catalog it cannot find is one it cannot open
            // The list of pages is made once: a page tree the object library
            // cannot walk throws only the first time it is asked for.
            try {
                (void)objects->getAllPages();
            } catch (const std::exception&) {
                pages_broken_ = true;
            }
            objects_ = std::move(objects);
        } catch (const std::exception&) {
            objects_failed_ = true;  // the PDF library's own reading decides on such a file
        }
    }
}

std::unique_ptr<Poppler::Page> PdfFile::page_locked(int page_idx) const {
    try {
        return open_page(*doc_, page_idx);
    } catch (const PdfError&) {
        if (page_idx < 0 || page_idx >= doc_->numPages()) throw;
        // A page the library counts but cannot give: the object library
        // tells why.
        open_objects();
        const std::string page = "Seite " + std::to_string(page_idx + 1);
        if (!objects_) throw;
        std::vector<QPDFObjectHandle> pages;
        try {
            if (!pages_broken_) pages = objects_->getAllPages();
        } catch (const std::exception&) {
            pages_broken_ = true;
        }
        if (pages_broken_ || std::size_t(page_idx) >= pages.size())
            throw PdfError(page + " nicht lesbar: der Seitenbaum der PDF-Datei ist fehlerhaft (Schleife)");
        refuse_broken_contents(page_idx);
        throw PageNotGiven(page + " nicht vorhanden (" + std::to_string(doc_->numPages()) + " Seiten)");
    }
}

void PdfFile::refuse_broken_contents(int page_idx) const {
    // The PDF library draws such a page as empty, or gives none.
    open_objects();
    if (!objects_) return;
    try {
        const std::vector<QPDFObjectHandle>& pages = objects_->getAllPages();
        if (page_idx < 0 || std::size_t(page_idx) >= pages.size()) return;
        QPDFObjectHandle contents = QPDFObjectHandle(pages[std::size_t(page_idx)]).getKey("/Contents");
        if (contents.isStream() || contents.isArray() || contents.isNull()) return;
    } catch (const std::exception&) {
        return;
    }
    throw PdfError("Seite " + std::to_string(page_idx + 1) + " nicht lesbar: ihr Inhalt ist kein Datenstrom");
}

TextLayerSight PdfFile::sight_locked(int page_idx, const Poppler::Page& page, bool clear_plain) const {
    open_objects();
    // A file the object library cannot open at all (a damaged one the PDF
    // library mends) is left to the PDF library's own reading; one it opens
    // but whose page it cannot give is not read.
    if (!objects_) return {};
    if (pages_broken_) return unlooked();
    // A plain text page would get a clean sight from the walk.
    if (clear_plain && page_is_plain(*objects_, page_idx, doc_->numPages())) return {};
    return look_at_text_layer(*objects_, page_idx, [&page](bool* cut) {
        bool spent = false;
        QImage image = render_page_within(page, 1.0, QImage::Format_RGB888, std::chrono::milliseconds(g_render_ms.load()), &spent);
        if (cut) *cut = spent;
        return image;
    });
}

TextLayerSight PdfFile::text_layer_sight(int page_idx) const {
    const std::lock_guard lock(PDFIUM_LOCK());
    if (!doc_) return unlooked();
    return sight_locked(page_idx, *page_locked(page_idx), false);
}

int PdfFile::page_count() const {
    const std::lock_guard lock(PDFIUM_LOCK());
    return doc_ ? doc_->numPages() : 1;
}

QString PdfFile::text_layer(int page_idx) const {
    const std::lock_guard lock(PDFIUM_LOCK());
    if (!doc_) return {};
    const auto page = page_locked(page_idx);
    // Not given to the PDF library when it would drown in saved states,
    // hold it in one operator or was not looked at.
    const TextLayerSight sight = sight_locked(page_idx, *page, true);
    if (sight.too_costly() || !sight.looked) return {};
    return layer_text(*page);
}

QImage PdfFile::render(int page_idx, double scale) const {
    const std::lock_guard lock(PDFIUM_LOCK());
    if (!doc_) return {};
    try {
        return render_page(*page_locked(page_idx), scale);
    } catch (const PdfError&) {
        return {};
    }
}

PageText PdfFile::page_text(int page_idx) const {
    PageText out;
    QImage image;
    QString language;
    // A borrowed layer read where OCR cannot read the page: an OCR reading
    // that carries no word and so no confidence.
    bool borrowed = false;
    const auto as_borrowed = [&out] {
        out.used_ocr = true;
        out.borrowed_text = true;
        out.words.clear();
        return out;
    };
    TextLayerSight sight;
    // The layer stays the page's text: what its drawing shows of it counts.
    const auto layer_stays = [&] {
        out.text_invisible = !text::strip(out.text).isEmpty() && sight.invisible();
        return out;
    };
    {
        const std::lock_guard lock(PDFIUM_LOCK());
        // A file the PDF library was not given: its page is too costly.
        if (!doc_) {
            out.render_cut = true;
            return out;
        }
        std::unique_ptr<Poppler::Page> page;
        try {
            page = page_locked(page_idx);
        } catch (const PageNotGiven&) {
            // The PDF library gives no page over its own bounds (as of
            // annotations): the look tells whether this one is.
            open_objects();
            const TextLayerSight unseen = objects_ ? look_at_text_layer(*objects_, page_idx, {}) : unlooked();
            out.check_incomplete = !unseen.complete;
            (unseen.too_costly() ? out.render_cut : out.unread) = true;
            return out;
        }
        // The drawing is looked at first: a page that would drown the PDF
        // library in saved states or hold it in one operator past the
        // render budget is not given to it, nor is one that could not be
        // looked at.
        sight = sight_locked(page_idx, *page, true);
        out.check_incomplete = !sight.complete;
        out.render_cut = sight.render_cut;
        if (sight.too_costly()) {
            out.render_cut = true;
            return out;
        }
        if (!sight.looked) return out;
        out.text = layer_text(*page);
        if (out.text.isEmpty()) refuse_broken_contents(page_idx);
        if (text::cp_len(text::strip(out.text)) > 50) {
            borrowed = sight.borrowed();
            if (!borrowed) return layer_stays();
        }
        if (!tesseract_available()) return borrowed ? as_borrowed() : layer_stays();
        const auto settings = recognition_settings();
        language = settings->ocr_language;
        // A page too large for the pixel cap at the OCR resolution is read
        // at the largest scale the cap allows.
        const double scale = scale_within_pixel_cap(page->pageSizeF(), settings->ocr_dpi / 72.0);
        if (scale > 0.0) {
            bool spent = false;
            image = render_page_within(*page, scale, QImage::Format_Grayscale8,
                                       std::chrono::milliseconds(g_render_ms.load()), &spent);
            out.render_cut = out.render_cut || spent;
        }
        // Rendering failed: the text layer stays.
        if (image.isNull()) return borrowed ? as_borrowed() : layer_stays();
    }
    // The OCR program runs outside the lock, so the preview need not wait.
    OcrResult read = ocr_image_words(std::move(image), language);
    if (borrowed && text::strip(read.text).isEmpty()) return as_borrowed();  // the run gave nothing
    out.text = std::move(read.text);
    out.words = std::move(read.words);
    out.used_ocr = true;
    return out;
}

int get_pdf_page_count(const QString& pdf_path) { return PdfFile(pdf_path).page_count(); }

QString page_text_layer(const QString& pdf_path, int page_idx) { return PdfFile(pdf_path).text_layer(page_idx); }

QImage render_pdf_page(const QString& pdf_path, int page_idx, double scale) {
    try {
        return PdfFile(pdf_path).render(page_idx, scale);
    } catch (const PdfError&) {
        return {};
    }
}

PageText extract_page_text(const QString& pdf_path, int page_idx) { return PdfFile(pdf_path).page_text(page_idx); }

void set_render_hook_for_tests(std::function<void()> hook) {
    const std::lock_guard lock(PDFIUM_LOCK());
    render_hook() = std::move(hook);
}

void set_open_hook_for_tests(std::function<void(const QString&)> hook) {
    const std::lock_guard lock(PDFIUM_LOCK());
    open_hook() = std::move(hook);
}

int open_pdf_files() { return g_open_files; }

void set_page_render_time_limit_for_tests(std::chrono::milliseconds limit) { g_render_ms = limit.count(); }

}  // namespace belvaro::extractor
