/*
 * Shows a document as a column of pages and keeps images only for those near the viewport. load()
 * asks the render client for the page sizes and then the first page, after which place_pages()
 * builds the scene. From then on scrolling, zooming, resizing and finished renders all lead to
 * _update_pages(), which requests missing images and drops distant ones. generation_ ties each
 * answer to the document it was asked for, asked_ lists the pages still awaited, and
 * suspend_updates_ blocks _update_pages() during compound changes. The callbacks touch widgets and
 * therefore have to run on the GUI thread.
 */
#include "ui/pdf_view.h"

#include "extractor/pdf_text.h"
#include "i18n.h"
#include "project.h"
#include "ui/text_fit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace belvaro::ui {

namespace {

QString zoom_text(double zoom) {
    // Halves to the even neighbour: 0.125 -> "12%".
    return QString::number(static_cast<long long>(std::nearbyint(zoom * 100.0))) + QLatin1Char('%');
}

QString failure_text(const QString& err) { return belvaro::tr("Vorschau nicht möglich: {err}", {{"err", err}}); }

double clamped(double z) { return std::min(std::max(z, MIN_ZOOM), MAX_ZOOM); }

// Holds back page updates while the view's transformation is being changed.
struct Suspend {
    // A counter rather than a flag, because holds nest: zoom_fit() calls set_zoom() inside its own
    // hold, and the inner release must not lift the outer one.
    explicit Suspend(int& n) : n_(n) { ++n_; }
    ~Suspend() { --n_; }
    int& n_;
};

}  // namespace

double page_render_scale(const QSizeF& size) {
    const double w = size.width(), h = size.height();
    double scale = RENDER_SCALE;
    // Written as a negation so that NaN is caught along with zero and negative sizes; it also
    // keeps the division below away from zero.
    if (!(w > 0 && h > 0)) return scale;
    const auto pixels = [&](double s) { return std::ceil(w * s) * std::ceil(h * s); };
    if (pixels(scale) <= extractor::MAX_RENDER_PIXELS) return scale;
    // The pixel count grows with the square of the scale, so a page whose area is four times the
    // limit gets 0.5. Rounding each side up can still exceed the limit slightly, hence the
    // shrinking in steps of 0.1%.
    scale = std::sqrt(extractor::MAX_RENDER_PIXELS / (w * h));
    while (pixels(scale) > extractor::MAX_RENDER_PIXELS) scale *= 0.999;
    return scale;
}

PdfPage::PdfPage(int index, const QSizeF& size) : index_(index), size_(size) {}

QRectF PdfPage::boundingRect() const { return QRectF(QPointF(0, 0), size_); }

// A page is in one of three states: drawn, failed or still waiting, which shows as a white sheet.
void PdfPage::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF r = boundingRect();
    if (!pixmap_.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The whole pixmap is stretched over the page rectangle, so the render scale affects
        // sharpness but never the layout.
        painter->drawPixmap(r, pixmap_, QRectF(pixmap_.rect()));
        return;
    }
    if (error_.isEmpty()) {
        painter->fillRect(r, Qt::white);
        return;
    }
    painter->fillRect(r, QColor(0xF1, 0xF1, 0xF3));
    painter->setPen(QColor(0x8A, 0x8A, 0x94));
    painter->drawText(r.adjusted(24, 24, -24, -24), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                      failure_text(error_));
}

void PdfPage::set_image(const QImage& image) {
    pixmap_ = QPixmap::fromImage(image);
    error_.clear();
    update();
}

// The error stays with the page, and _update_pages() passes over failed pages, so a broken page is
// not requested again on every scroll.
void PdfPage::set_error(const QString& error) {
    pixmap_ = QPixmap();
    error_ = error;
    update();
}

// Unlike set_error(), this leaves the page open for a new request: it is painted white until it
// comes near the view again.
void PdfPage::drop_image() {
    pixmap_ = QPixmap();
    update();
}

PreviewView::PreviewView(QGraphicsScene* scene_, PdfPreview* owner_) : QGraphicsView(scene_), owner(owner_) {
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Makes scale() keep the point under the mouse in place, which zoom_by() relies on for wheel
    // zooming.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(QColor(0xE9, 0xE9, 0xEE));
    setFrameShape(QFrame::NoFrame);
}

void PreviewView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // Only the direction counts, not the distance turned. The factors are reciprocal (1.25 × 0.8 =
    // 1), so one step in and one step out restore the zoom unless a limit intervened.
    if (delta != 0) owner->zoom_by(delta > 0 ? 1.25 : 0.8);
    event->accept();  // the wheel never scrolls the preview nor reaches the parents
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (owner->fit_mode) owner->zoom_fit();
    // Needed outside fit mode too: a larger viewport can reveal pages that have no image yet.
    owner->_update_pages();
}

PdfPreview::PdfPreview(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    const auto add_button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedHeight(28);
        if (text.size() == 1) {
            b->setFixedWidth(32);
            b->setProperty("iconbtn", true);
        }
        row->addWidget(b);
        return b;
    };
    QPushButton* minus = add_button(QStringLiteral("−"), "zoom_out");
    QPushButton* plus = add_button(QStringLiteral("+"), "zoom_in");
    QPushButton* fit = add_button(belvaro::tr("Einpassen"), "zoom_fit");
    QPushButton* actual = add_button(QStringLiteral("100%"), "zoom_actual");
    connect(minus, &QPushButton::clicked, this, [this] { zoom_by(0.8); });
    connect(plus, &QPushButton::clicked, this, [this] { zoom_by(1.25); });
    connect(fit, &QPushButton::clicked, this, [this] { zoom_fit(); });
    connect(actual, &QPushButton::clicked, this, [this] { set_zoom(1.0); });

    zoom_label = new QLabel(QStringLiteral("—"), this);
    zoom_label->setObjectName(QStringLiteral("zoom_label"));
    zoom_label->setProperty("hint", true);
    zoom_label->setMinimumWidth(48);
    row->addWidget(zoom_label);
    row->addStretch(1);
    name_label = new ElidedLabel(QString(), true, this);
    name_label->setObjectName(QStringLiteral("name_label"));
    name_label->setProperty("hint", true);
    row->addWidget(name_label);
    layout->addLayout(row);

    scene = new QGraphicsScene(this);
    view = new PreviewView(scene, this);
    layout->addWidget(view, 1);
    // Changing the transformation also moves the scroll bars, so these signals arrive in the
    // middle of a zoom; Suspend keeps them from requesting pages for a half-changed view.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _update_pages(); });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _update_pages(); });

    auto* hint = new QLabel(belvaro::tr("Mausrad = Zoom · Ziehen = Verschieben"), this);
    hint->setProperty("hint", true);
    layout->addWidget(hint);

    _show_message(QString());
}

// The view is a child widget and is deleted only in the QWidget destructor, after this class's
// members are gone. A scroll bar signal at that point would run _update_pages() on destroyed
// members.
PdfPreview::~PdfPreview() {
    view->verticalScrollBar()->disconnect(this);
    view->horizontalScrollBar()->disconnect(this);
}

reader::RenderClient& PdfPreview::renderer() {
    // Created on first use. busy() and forget_document() test the pointer instead of calling
    // renderer(), so they never create a client.
    if (!renderer_) renderer_ = std::make_unique<reader::RenderClient>();
    return *renderer_;
}

void PdfPreview::forget_document() {
    // Answers still under way see a changed generation and return at once. They no longer remove
    // their index from asked_, so the list has to be emptied here.
    ++generation_;
    asked_.clear();
    if (renderer_) renderer_->cancel();
}

bool PdfPreview::busy() const { return renderer_ && renderer_->busy(); }

// Other events are handled during the wait too, so the caller's state may change. The deadline is
// checked between rounds, and the last round delivers what is already queued even with a limit of
// zero.
bool PdfPreview::wait_for_pages(int at_most_ms) {
    const QDeadlineTimer deadline(at_most_ms);
    while (busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return !busy();
}

void PdfPreview::load(const QString& pdf_path) {
    // A path that is already current keeps its pages, zoom and position, or its failure message.
    // Call clear() first to force a fresh load.
    if (!pdf_path.isEmpty() && path && same_path(pdf_path, *path)) return;
    forget_document();
    path = pdf_path.isEmpty() ? std::nullopt : std::optional<QString>(pdf_path);
    // The scene owns the pages and deletes them in clear(); pages_ holds plain pointers and must
    // not outlive them.
    pages_.clear();
    scene->clear();
    name_label->set_full_text(path ? QFileInfo(*path).fileName() : QString());
    if (!path || !QFileInfo::exists(*path)) {
        _show_message(belvaro::tr("Kein Beleg ausgewählt"));
        return;
    }
    if (!HAS_PDFIUM) {
        _show_message(failure_text(QStringLiteral("PDFium")));
        return;
    }
    // The pages are placed once the first one is drawn; a file that cannot
    // be read or whose first page does not render is the preview's failure.
    const quint64 asked = generation_;
    const QString file = *path;
    renderer().page_sizes(file, [this, asked, file](reader::PageSizes got) {
        if (asked != generation_) return;
        if (!got.error.isEmpty()) return _show_message(failure_text(got.error));
        if (got.sizes.empty()) return place_pages({}, QImage());
        // Read before the sizes are moved into the next callback. Until that callback runs, pages_
        // is empty and _update_pages() does nothing.
        const double scale = page_render_scale(got.sizes.front());
        renderer().render(file, 0, scale, [this, asked, sizes = std::move(got.sizes)](reader::PageImage first) {
            if (asked != generation_) return;
            if (!first.error.isEmpty()) return _show_message(failure_text(first.error));
            ++rendered_;
            place_pages(sizes, first.image);
        });
    });
}

void PdfPreview::place_pages(const std::vector<QSizeF>& sizes, const QImage& first) {
    {
        const Suspend hold(suspend_updates_);  // nothing renders before the first page is fitted
        double y = 0.0;
        // A page's index equals its position in pages_; request() relies on this to find the page
        // again. With two pages 842 high, the second starts at 842 + PAGE_GAP.
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            auto* page = new PdfPage(static_cast<int>(i), sizes[i]);
            page->setPos(0, y);
            scene->addItem(page);
            pages_.push_back(page);
            y += sizes[i].height() + PAGE_GAP;
        }
        if (!pages_.empty()) pages_.front()->set_image(first);
        // A scene rectangle that Qt tracks itself only grows, so it is set explicitly to match
        // this document.
        scene->setSceneRect(scene->itemsBoundingRect());
        zoom_fit();
    }
    _update_pages();
}

void PdfPreview::refuse(const QString& pdf_path, const QString& err) {
    // Without pages, this path already shows a message or is still loading, and that is left in
    // place.
    if (!pdf_path.isEmpty() && path && same_path(pdf_path, *path) && pages_.empty()) return;
    forget_document();
    path = pdf_path;
    name_label->set_full_text(QFileInfo(pdf_path).fileName());
    _show_message(failure_text(err));
}

void PdfPreview::clear() {
    forget_document();
    path.reset();
    pages_.clear();
    scene->clear();
    name_label->set_full_text(QString());
    _show_message(belvaro::tr("Kein Beleg ausgewählt"));
}

void PdfPreview::_show_message(const QString& text) {
    pages_.clear();
    scene->clear();
    if (!text.isEmpty()) {
        // The message is an ordinary scene item, so zoom_by() works on it as well.
        auto* item = scene->addText(text);
        item->setDefaultTextColor(QColor(0x8A, 0x8A, 0x94));
    }
    zoom_label->setText(QStringLiteral("—"));
}

void PdfPreview::set_zoom(double z, bool fit) {
    {
        const Suspend hold(suspend_updates_);
        fit_mode = fit;
        zoom = clamped(z);
        // Starts from the identity, because scale() multiplies onto the existing transformation;
        // afterwards the view's scale equals `zoom`.
        view->resetTransform();
        view->scale(zoom, zoom);
        zoom_label->setText(zoom_text(zoom));
    }
    _update_pages();
}

void PdfPreview::zoom_by(double factor) {
    if (scene->items().isEmpty()) return;
    {
        const Suspend hold(suspend_updates_);
        fit_mode = false;
        const double next = clamped(zoom * factor);
        // The factor is taken after clamping so that view and `zoom` stay in step. At 90% of
        // MAX_ZOOM a step of 1.25 ends at MAX_ZOOM, and the view is scaled by about 1.11 only.
        const double f = next / zoom;
        zoom = next;
        view->scale(f, f);
        zoom_label->setText(zoom_text(zoom));
    }
    _update_pages();
}

void PdfPreview::zoom_fit() {
    if (scene->sceneRect().isEmpty() || !path) return;
    const QList<QGraphicsItem*> items = scene->items();
    if (items.isEmpty()) return;
    // items() is sorted by stacking order, not by position, so the topmost page has to be searched
    // for.
    const QGraphicsItem* first = *std::min_element(items.begin(), items.end(), [](auto* a, auto* b) {
        return a->sceneBoundingRect().top() < b->sceneBoundingRect().top();
    });
    const QRectF r = first->sceneBoundingRect();
    {
        const Suspend hold(suspend_updates_);
        // The lower bound of 50 keeps the zoom positive while the view is tiny or not laid out
        // yet.
        const double vw = std::max(view->viewport()->width() - 12, 50);
        const double vh = std::max(view->viewport()->height() - 12, 50);
        // The tighter side decides: 600 × 800 of space and a page of 600 × 1000 give min(1.0, 0.8)
        // = 0.8.
        set_zoom(std::min(vw / r.width(), vh / r.height()), true);
        // vh / zoom / 2 is half the usable height in scene units, which puts the page's top edge
        // near the top of the view even when the page is shorter than the view.
        view->centerOn(r.center().x(), r.top() + vh / zoom / 2.0);
    }
    _update_pages();
}

int PdfPreview::held_images() const {
    return static_cast<int>(std::count_if(pages_.begin(), pages_.end(), [](auto* p) { return p->has_image(); }));
}

// Needs `path` to be set, which _update_pages() has checked. The callback captures the index and
// not the pointer, because the page may be deleted before the answer comes; the generation test
// then guarantees that the index is still valid.
void PdfPreview::request(PdfPage* page) {
    const quint64 asked = generation_;
    const int index = page->index();
    asked_.push_back(index);
    renderer().render(*path, index, page_render_scale(page->boundingRect().size()),
                      [this, asked, index](reader::PageImage got) {
                          if (asked != generation_) return;
                          std::erase(asked_, index);
                          PdfPage* p = pages_[static_cast<std::size_t>(index)];
                          if (got.error.isEmpty()) {
                              ++rendered_;
                              p->set_image(got.image);
                          } else {
                              p->set_error(got.error);
                          }
                          // The answer has freed a place in asked_, so the next wanted page can be
                          // requested. This chain fills the view without further scrolling.
                          _update_pages();
                      });
}

void PdfPreview::_update_pages() {
    if (suspend_updates_ > 0 || pages_.empty() || !path) return;
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    const double centre = visible.center().y();
    const auto distance = [centre](const PdfPage* p) {
        const QRectF r = p->sceneBoundingRect();
        // Zero while the centre lies inside the page, otherwise the gap to the nearer edge: a page
        // from 100 to 200 and a centre at 250 give 50.
        return centre < r.top() ? r.top() - centre : (centre > r.bottom() ? centre - r.bottom() : 0.0);
    };
    const auto by_distance = [&](const PdfPage* a, const PdfPage* b) { return distance(a) < distance(b); };

    // In view: meeting the viewport or within one viewport height of it. The
    // visible pages come first (nearest the centre); beyond them at most
    // MAX_HELD_PAGES images are held.
    const QRectF near = visible.adjusted(0, -visible.height(), 0, visible.height());
    std::vector<PdfPage*> wanted;
    for (PdfPage* page : pages_)
        if (page->sceneBoundingRect().intersects(near)) wanted.push_back(page);
    std::sort(wanted.begin(), wanted.end(), by_distance);
    const auto visible_count = static_cast<std::size_t>(std::count_if(
        wanted.begin(), wanted.end(), [&](auto* p) { return p->sceneBoundingRect().intersects(visible); }));
    // Visible pages sort ahead of the others, so cutting the list to `keep` never removes one of
    // them, even when more than MAX_HELD_PAGES are visible.
    const std::size_t keep = std::max(static_cast<std::size_t>(MAX_HELD_PAGES), visible_count);
    if (wanted.size() > keep) wanted.resize(keep);
    for (PdfPage* page : wanted) {
        // Pages beyond this limit are not lost: each answer calls this method again.
        if (asked_.size() >= std::size_t(reader::PREVIEW_REQUESTS_AHEAD)) break;
        const bool awaited = std::find(asked_.begin(), asked_.end(), page->index()) != asked_.end();
        if (!page->has_image() && !page->failed() && !awaited) request(page);
    }

    // Images far from view go back, and the farthest ones while more are held
    // than the bound allows.
    const QRectF far = visible.adjusted(0, -3 * visible.height(), 0, 3 * visible.height());
    std::vector<PdfPage*> held;
    for (PdfPage* page : pages_) {
        if (!page->has_image()) continue;
        if (std::find(wanted.begin(), wanted.end(), page) != wanted.end()) continue;
        if (!page->sceneBoundingRect().intersects(far)) page->drop_image();
        else held.push_back(page);
    }
    std::sort(held.begin(), held.end(), by_distance);
    // Wanted pages count even before their images arrive, so the bound still holds afterwards.
    // With `keep` at 8 and 3 wanted pages, the 5 nearest others keep their images.
    const std::size_t room = wanted.size() < keep ? keep - wanted.size() : 0;
    for (std::size_t i = room; i < held.size(); ++i) held[i]->drop_image();
}

}  // namespace belvaro::ui
