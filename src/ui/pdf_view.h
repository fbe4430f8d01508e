#pragma once
// The preview panel beside the receipt table: the pages of one PDF stacked in
// a graphics scene, zoomed with buttons and the mouse wheel, panned by
// dragging. Every page gets its place from its size at once; a page image is
// rendered when the page first comes near the visible area (the first page at
// once), and images far from view are given back, so any long file can be
// seen while what is held stays bounded.
#include <QDeadlineTimer>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QGraphicsScene;
class QLabel;

namespace belvaro::ui {

class ElidedLabel;

inline constexpr double RENDER_SCALE = 2.0;  // 144 dpi, drawn at half size: one scene unit is one point
inline constexpr double PAGE_GAP = 16;       // points between two pages
inline constexpr double MIN_ZOOM = 0.1;
inline constexpr double MAX_ZOOM = 8.0;
inline constexpr bool HAS_PDFIUM = true;     // the PDF library is linked in
// Page images kept at most beyond those of pages in the visible area.
inline constexpr int MAX_HELD_PAGES = 12;
// The longest the preview renders at a stretch (milliseconds): a page whose
// render takes longer is given up as too costly to show.
inline constexpr int RENDER_TIME_LIMIT_MS = 2000;

// The scale a page of `size` points is rendered at: RENDER_SCALE, or less for a
// page whose image would exceed the library's pixel limit.
double page_render_scale(const QSizeF& size);

// One page in the scene: its rectangle in points from the page size; the image
// once rendered, or a grey page with the reason when rendering failed.
class PdfPage : public QGraphicsItem {
public:
    PdfPage(int index, const QSizeF& size);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    int index() const { return index_; }
    bool has_image() const { return !pixmap_.isNull(); }
    bool failed() const { return !error_.isEmpty(); }
    void set_image(const QImage& image);
    void set_error(const QString& error);
    void drop_image();

private:
    int index_;
    QSizeF size_;
    QPixmap pixmap_;
    QString error_;
};

class PdfPreview;

class PreviewView : public QGraphicsView {
public:
    PreviewView(QGraphicsScene* scene, PdfPreview* owner);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PdfPreview* owner;
};

class PdfPreview : public QWidget {
    Q_OBJECT
public:
    explicit PdfPreview(QWidget* parent = nullptr);
    // Stops the scroll bars' signals before the children go: deleting the
    // scene moves them, and their slot must not reach a half-destroyed page.
    ~PdfPreview() override;

    std::optional<QString> path;  // the document asked for last
    bool fit_mode = true;
    double zoom = 1.0;
    QLabel* zoom_label = nullptr;
    // The file name, shortened at its end where the row lacks room (the whole
    // name as tooltip): a long name never widens the panel, so the buttons
    // beside it and the splitter stay where they are.
    ElidedLabel* name_label = nullptr;
    QGraphicsScene* scene = nullptr;
    PreviewView* view = nullptr;

    // Shows the PDF at `pdf_path` ("" = none). The same file again does nothing.
    void load(const QString& pdf_path);
    // Shows "Vorschau nicht möglich: {err}" in place of the file at `pdf_path`,
    // which is not opened (its reading crashed the reader); asking for it
    // again does nothing.
    void refuse(const QString& pdf_path, const QString& err);
    void clear();
    void set_zoom(double z, bool fit = false);
    void zoom_by(double factor);
    void zoom_fit();
    void _show_message(const QString& text);

    // The pages of the document shown (empty while a message is shown).
    const std::vector<PdfPage*>& pages() const { return pages_; }
    // How many page images are held now.
    int held_images() const;

    // Renders the pages that are in or near view and gives back images far from it.
    void _update_pages();

private:
    // One item per page from the page sizes, the first page rendered; throws
    // on a file that cannot be read or a first page that does not render.
    void place_pages(QDeadlineTimer deadline);
    // Renders as many wanted pages as fit before `deadline`; what is left is
    // rendered in a later turn of the event loop, so the window never waits
    // longer than RENDER_TIME_LIMIT_MS. `fresh`: nothing has used the time yet.
    void update_pages(QDeadlineTimer deadline, bool fresh);
    // Renders `page` unless `deadline` has passed; false when it is left for
    // later. A render given up at the deadline fails the page as too costly
    // when it had the whole time (`first`), else leaves it for later too.
    bool render_page(PdfPage* page, QDeadlineTimer deadline, bool first);

    std::vector<PdfPage*> pages_;
    int suspend_updates_ = 0;
};

}  // namespace belvaro::ui
