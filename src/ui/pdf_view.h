#pragma once
// The preview panel beside the receipt table: the pages of one PDF stacked in
// a graphics scene, zoomed with buttons and the mouse wheel, panned by
// dragging. Every page gets its place from its size as soon as the first page
// is drawn; a page image is rendered when the page first comes near the
// visible area, and images far from view are given back, so any long file can
// be seen while what is held stays bounded. The sizes and images come from a
// reader process (reader/render_client.h) through the event loop: the window
// never opens a receipt with the PDF library, nor waits on a page.
#include "reader/render_client.h"

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>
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
// The longest a page is drawn for the preview (milliseconds): a page whose
// render takes longer is given up as too costly to show.
inline constexpr int RENDER_TIME_LIMIT_MS = int(reader::RENDER_TIME_LIMIT.count());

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

    // Asks for the pages that are in or near view (nearest the centre first,
    // a few at a time) and gives back images far from it.
    void _update_pages();

    // Page sizes or a page image are awaited from the reader.
    bool busy() const;
    // Runs the event loop until nothing is awaited, at most `at_most_ms`;
    // false when something still is (tests, benchmarks).
    bool wait_for_pages(int at_most_ms = 15'000);
    // Page images received so far, over all documents.
    int rendered_pages() const { return rendered_; }

private:
    reader::RenderClient& renderer();
    // Forgets the document shown: answers still coming for it are dropped.
    void forget_document();
    // One item per page from the page sizes, `first` on the first one.
    void place_pages(const std::vector<QSizeF>& sizes, const QImage& first);
    // Asks the reader for the image of `page`.
    void request(PdfPage* page);

    std::vector<PdfPage*> pages_;
    int suspend_updates_ = 0;
    std::unique_ptr<reader::RenderClient> renderer_;  // started with the first document
    quint64 generation_ = 0;  // counts the documents asked for; an answer for another is dropped
    std::vector<int> asked_;  // the pages of this document whose images are awaited
    int rendered_ = 0;
};

}  // namespace belvaro::ui
