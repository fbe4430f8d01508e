// The PDF preview on documents drawn in the test, its pages drawn by a reader
// process.
#include "ui/pdf_view.h"
#include "ui/text_fit.h"

#include "extractor/page_images.h"
#include "extractor_fixtures.h"
#include "hostile_pdfs.h"
#include "receipt_pages.h"
#include "theme_scope.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <thread>

namespace belvaro::ui {
namespace {

const QSizeF A4(595, 842);  // as QPageSize writes it, in points
const QSizeF A5(420, 595);

// One page per size, each with its number written on it.
void write_pdf(const QString& path, const std::vector<QSizeF>& sizes) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(sizes.front(), QPageSize::Point));
    QPainter painter;
    ASSERT_TRUE(painter.begin(&writer));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(sizes[i], QPageSize::Point));
            writer.newPage();
        }
        painter.drawText(QPointF(40, 60), QStringLiteral("Seite %1").arg(i + 1));
    }
    painter.end();
}

// A one-page A4 PDF written by hand: a grey image of w x h pixels (zeros,
// Flate-compressed, so the file stays small however large the image) drawn
// `draws` times over the whole page.
void write_image_pdf(const QString& path, int w, int h, int draws) {
    const QByteArray pixels = qCompress(QByteArray(qsizetype(w) * h, '\0'), 9).mid(4);  // zlib data without Qt's length
    QByteArray content;
    for (int i = 0; i < draws; ++i) content += "q 595 0 0 842 0 0 cm /Im0 Do Q\n";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h) +
            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
            QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
    };
    const QByteArray pdf = fixtures::hand_made_pdf(objects);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(pdf), pdf.size());
}

// The window's resident memory in MB.
double resident_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0.0;
}

// A one-page text receipt whose drawing goes on after a one-pixel inline
// image with `saves` saved graphics states: the image's data is followed by
// "EI" inside a word, where the PDF library ends the image and a parser that
// wants "EI" on its own sees image data to the end of the stream.
QByteArray receipt_with_saves_after_an_image(int saves) {
    QByteArray content = "BT /F1 12 Tf 72 720 Td (Total CHF 12.50) Tj ET\nBI /W 1 /H 1 /CS /G /BPC 8 ID AxEIx\n";
    content += QByteArray("q\n").repeated(saves);
    const QByteArray packed = qCompress(content, 9).mid(4);  // zlib data without Qt's length
    return fixtures::hand_made_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

class PdfPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        preview.resize(600, 900);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    }

    // Loads `path` and waits until the reader has answered.
    void show(const QString& path) {
        preview.load(path);
        ASSERT_TRUE(preview.wait_for_pages());
    }
    void wait() { ASSERT_TRUE(preview.wait_for_pages()); }
    int renders() const { return preview.rendered_pages(); }
    // Some pixel of `page` that is not white: the page was drawn.
    static bool drawn(const PdfPage* page, QGraphicsScene* scene) {
        QImage shot(page->boundingRect().size().toSize(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        scene->render(&painter, QRectF(QPointF(0, 0), page->boundingRect().size()), page->sceneBoundingRect());
        painter.end();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != qRgb(255, 255, 255)) return true;
        return false;
    }

    QString file(const QString& name, const std::vector<QSizeF>& sizes) {
        const QString p = tmp.filePath(name);
        write_pdf(p, sizes);
        return p;
    }
    QString message() const {
        const QList<QGraphicsItem*> items = preview.scene->items();
        if (items.size() != 1) return QStringLiteral("<%1 items>").arg(items.size());
        auto* text = dynamic_cast<QGraphicsTextItem*>(items.front());
        return text ? text->toPlainText() : QStringLiteral("<no text>");
    }
    QString zoom_text() const { return preview.zoom_label->text(); }
    void click(const char* name) {
        auto* b = preview.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The view's viewport exactly w x h pixels (no scroll bars).
    void viewport_size(int w, int h) {
        preview.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        preview.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        preview.view->setFixedSize(w, h);
        QCoreApplication::processEvents();
    }
    static bool lock_free() {
        bool free = false;
        std::thread t([&] {
            if (extractor::PDFIUM_LOCK().try_lock()) {
                free = true;
                extractor::PDFIUM_LOCK().unlock();
            }
        });
        t.join();
        return free;
    }

    testing::ScopedLightTheme theme;
    QTemporaryDir tmp;
    PdfPreview preview;
};

TEST_F(PdfPreviewTest, StartsBlankAndClearsToTheNoReceiptMessage) {
    EXPECT_TRUE(preview.scene->items().isEmpty());
    EXPECT_EQ(zoom_text().toStdString(), "—");
    EXPECT_TRUE(preview.fit_mode);
    click("zoom_in");
    click("zoom_fit");
    EXPECT_TRUE(preview.fit_mode);
    click("zoom_actual");
    EXPECT_FALSE(preview.fit_mode);
    EXPECT_EQ(zoom_text().toStdString(), "100%");

    preview.load(file("a.pdf", {A4}));
    preview.clear();
    EXPECT_FALSE(preview.path.has_value());
    EXPECT_EQ(message().toStdString(), "Kein Beleg ausgewählt");
    EXPECT_TRUE(preview.name_label->full_text().isEmpty());
    EXPECT_EQ(zoom_text().toStdString(), "—");
}

TEST_F(PdfPreviewTest, AMessageZoomsLikeAPageAndFitsOnlyWithAPath) {
    preview.load(tmp.filePath("fehlt.pdf"));  // message, path set
    ASSERT_TRUE(preview.fit_mode);
    click("zoom_in");
    EXPECT_FALSE(preview.fit_mode);
    EXPECT_EQ(zoom_text().toStdString(), "125%");
    click("zoom_fit");
    EXPECT_TRUE(preview.fit_mode);
    EXPECT_NE(zoom_text().toStdString(), "—");

    preview.clear();  // message, no path
    click("zoom_actual");
    click("zoom_fit");
    EXPECT_FALSE(preview.fit_mode);
    EXPECT_EQ(zoom_text().toStdString(), "100%");
}

TEST_F(PdfPreviewTest, PagesStackLeftAlignedWithTheGap) {
    show(file("zwei.pdf", {A4, A5}));
    ASSERT_EQ(preview.pages().size(), 2u);
    const QRectF first = preview.pages()[0]->sceneBoundingRect();
    const QRectF second = preview.pages()[1]->sceneBoundingRect();
    EXPECT_EQ(first, QRectF(0, 0, 595, 842));
    EXPECT_EQ(second, QRectF(0, 842 + PAGE_GAP, 420, 595));
    EXPECT_EQ(preview.scene->sceneRect(), QRectF(0, 0, 595, 842 + PAGE_GAP + 595));
    EXPECT_EQ(preview.name_label->full_text().toStdString(), "zwei.pdf");
    EXPECT_TRUE(preview.pages()[0]->has_image());
}

TEST_F(PdfPreviewTest, FitsTheFirstPageAndZoomsInSteps) {
    viewport_size(600, 800);
    show(file("a4.pdf", {A4}));
    EXPECT_EQ(zoom_text().toStdString(), "94%");  // min(588 / 595, 788 / 842)
    EXPECT_TRUE(preview.fit_mode);
    EXPECT_NEAR(preview.view->mapFromScene(QPointF(0, 0)).y(), 6, 1);

    click("zoom_actual");
    const char* up[] = {"125%", "156%", "195%", "244%", "305%", "381%", "477%", "596%", "745%", "800%", "800%"};
    for (const char* want : up) {
        click("zoom_in");
        EXPECT_EQ(zoom_text().toStdString(), want);
    }
    click("zoom_out");
    EXPECT_EQ(zoom_text().toStdString(), "640%");
    click("zoom_actual");
    const char* down[] = {"80%", "64%", "51%", "41%", "33%", "26%", "21%", "17%", "13%", "11%", "10%", "10%"};
    for (const char* want : down) {
        click("zoom_out");
        EXPECT_EQ(zoom_text().toStdString(), want);
    }
    EXPECT_FALSE(preview.fit_mode);
    preview.set_zoom(0.125);
    EXPECT_EQ(zoom_text().toStdString(), "12%");  // halves to even
    preview.set_zoom(0.375);
    EXPECT_EQ(zoom_text().toStdString(), "38%");
}

TEST_F(PdfPreviewTest, ResizeRefitsOnlyInFitMode) {
    viewport_size(600, 800);
    show(file("a4.pdf", {A4}));
    click("zoom_actual");
    viewport_size(300, 400);
    EXPECT_EQ(zoom_text().toStdString(), "100%");
    click("zoom_fit");
    EXPECT_EQ(zoom_text().toStdString(), "46%");  // min(288 / 595, 388 / 842)
    viewport_size(600, 800);
    EXPECT_EQ(zoom_text().toStdString(), "94%");
}

TEST_F(PdfPreviewTest, WheelZoomsTowardsThePointerAndIsSwallowed) {
    viewport_size(600, 800);
    show(file("a4.pdf", {A4}));
    QWidget* vp = preview.view->viewport();
    const QPoint at(150, 200);
    QTest::mouseMove(vp, at);
    QCursor::setPos(vp->mapToGlobal(at));
    QCoreApplication::processEvents();
    const QPointF before = preview.view->mapToScene(at);
    const double zoom = preview.zoom;

    const auto wheel = [&](QPoint delta) {
        QWheelEvent event(QPointF(at), QPointF(vp->mapToGlobal(at)), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QCoreApplication::sendEvent(vp, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(QPoint(0, 120)));
    EXPECT_NEAR(preview.zoom, zoom * 1.25, 1e-9);
    EXPECT_FALSE(preview.fit_mode);
    const QPointF after = preview.view->mapFromScene(before);  // still under the pointer, but for the rounding of scroll positions
    EXPECT_NEAR(after.x(), at.x(), 3.0);
    EXPECT_NEAR(after.y(), at.y(), 3.0);

    const int h = preview.view->horizontalScrollBar()->value(), v = preview.view->verticalScrollBar()->value();
    EXPECT_TRUE(wheel(QPoint(120, 0)));
    EXPECT_NEAR(preview.zoom, zoom * 1.25, 1e-9);
    EXPECT_EQ(preview.view->horizontalScrollBar()->value(), h);
    EXPECT_EQ(preview.view->verticalScrollBar()->value(), v);
    EXPECT_TRUE(wheel(QPoint(0, -3)));  // one step, however small
    EXPECT_NEAR(preview.zoom, zoom, 1e-9);
}

TEST_F(PdfPreviewTest, MissingDamagedAndRepeatedFiles) {
    preview.load(tmp.filePath("fehlt.pdf"));
    EXPECT_EQ(preview.name_label->full_text().toStdString(), "fehlt.pdf");
    EXPECT_EQ(message().toStdString(), "Kein Beleg ausgewählt");
    preview.load(QString());
    EXPECT_TRUE(preview.name_label->full_text().isEmpty());
    EXPECT_EQ(message().toStdString(), "Kein Beleg ausgewählt");

    const QString junk = tmp.filePath("kaputt.pdf");
    fixtures::write_junk_file(junk);
    show(junk);
    EXPECT_TRUE(message().startsWith(QStringLiteral("Vorschau nicht möglich: "))) << message().toStdString();
    EXPECT_GT(message().size(), QStringLiteral("Vorschau nicht möglich: ").size());
    EXPECT_EQ(zoom_text().toStdString(), "—");
    EXPECT_TRUE(lock_free());

    const QString doc = file("Scan.pdf", {A4, A4});
    show(doc);
    const int once = renders();
    EXPECT_GE(once, 1);
    show(tmp.path() + "/./Scan.pdf");
    show(doc);
    EXPECT_EQ(renders(), once);
    EXPECT_EQ(preview.pages().size(), 2u);
    file("scan.pdf", {A5});  // another file on Linux
    show(tmp.filePath("scan.pdf"));
    EXPECT_EQ(preview.pages().size(), 1u);
}

// The window never draws a receipt itself: a page shows while another
// thread holds the PDF library's lock throughout.
TEST_F(PdfPreviewTest, PagesAreDrawnOutsideTheWindowsProcess) {
    const QString doc = file("a4.pdf", {A4});
    std::atomic<bool> holding{false}, done{false};
    std::thread other([&] {
        const std::lock_guard lock(extractor::PDFIUM_LOCK());
        holding = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!holding) std::this_thread::yield();
    show(doc);
    done = true;
    other.join();
    ASSERT_EQ(preview.pages().size(), 1u);
    EXPECT_TRUE(preview.pages().front()->has_image());
    EXPECT_TRUE(drawn(preview.pages().front(), preview.scene));
}

// A reader that dies while drawing a page: the page shows the message, the
// next page and the next file are drawn by a new reader.
TEST_F(PdfPreviewTest, AReaderThatDiesWhileDrawingGivesTheMessageAndTheNextPageIsDrawn) {
    viewport_size(600, 800);
    qputenv("BELVARO_RENDER_TEST_ABORT", "b.pdf:1");
    show(file("b.pdf", {A4}));  // the first page failing is the whole preview's failure
    qunsetenv("BELVARO_RENDER_TEST_ABORT");
    EXPECT_EQ(message().toStdString(), "Vorschau nicht möglich: Seite 1 ist zu aufwendig für die Vorschau");
    show(file("c.pdf", {A4}));
    ASSERT_EQ(preview.pages().size(), 1u);
    EXPECT_TRUE(drawn(preview.pages().front(), preview.scene));
}

// An image of more pixels than a render may have, and a page that draws a
// smaller one so often that its render runs for minutes: both end in the
// message within the time limit (and a little for the decoding around it).
TEST_F(PdfPreviewTest, APageTooCostlyToShowIsGivenUp) {
    const QString bomb = tmp.filePath("bomb.pdf"), busy = tmp.filePath("busy.pdf"), plain = tmp.filePath("plain.pdf");
    write_image_pdf(bomb, 9000, 9000, 1);
    write_image_pdf(busy, 2000, 2000, 5000);
    write_image_pdf(plain, 200, 200, 1);
    EXPECT_GT(extractor::page_image_pixels(bomb, 0), extractor::MAX_RENDER_PIXELS);
    EXPECT_EQ(extractor::page_image_pixels(busy, 0), 2000.0 * 2000.0);
    show(plain);  // the reader is up
    for (const QString& path : {bomb, busy}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer t;
        t.start();
        show(path);
        EXPECT_LT(t.elapsed(), RENDER_TIME_LIMIT_MS + 1500);
        EXPECT_EQ(message().toStdString(), "Vorschau nicht möglich: Seite 1 ist zu aufwendig für die Vorschau");
        EXPECT_TRUE(lock_free());
    }
    show(plain);
    ASSERT_EQ(preview.pages().size(), 1u);
    EXPECT_TRUE(preview.pages().front()->has_image());
}

// Millions of saved graphics states would take the PDF library gigabytes to
// draw: the page is refused before it is handed over, as the reading does.
TEST_F(PdfPreviewTest, APageOfTooManySavedStatesIsNotDrawn) {
    const QString path = tmp.filePath("saved-states.pdf");
    for (const hostile::HostilePdf& pdf : hostile::hostile_pdfs())
        if (pdf.name == QLatin1String("saved-states.pdf")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(pdf.bytes);
        }
    const int before = renders();
    show(path);
    EXPECT_EQ(renders(), before);
    EXPECT_EQ(message().toStdString(), "Vorschau nicht möglich: Seite 1 ist zu aufwendig für die Vorschau");
    EXPECT_TRUE(lock_free());
}

TEST_F(PdfPreviewTest, ALaterPageThatFailsShowsItsReasonInItsPlace) {
    viewport_size(600, 800);
    qputenv("BELVARO_RENDER_TEST_ABORT", "drei.pdf:2");
    show(file("drei.pdf", {A4, A4, A4}));
    qunsetenv("BELVARO_RENDER_TEST_ABORT");
    ASSERT_EQ(preview.pages().size(), 3u);
    EXPECT_TRUE(preview.pages()[0]->has_image());
    EXPECT_TRUE(preview.pages()[1]->failed());
    EXPECT_FALSE(preview.pages()[1]->has_image());
    EXPECT_EQ(zoom_text().toStdString(), "94%");
    preview.view->centerOn(preview.pages()[2]->sceneBoundingRect().center());
    wait();
    EXPECT_TRUE(preview.pages()[2]->has_image());  // drawn by the next reader
    EXPECT_TRUE(preview.pages()[1]->failed());
}

// A receipt whose drawing would take the PDF library gigabytes costs the
// window nothing: its reader ends and the page shows why.
TEST_F(PdfPreviewTest, AReceiptCostlyToDrawLeavesTheWindowsMemoryAlone) {
    show(file("a.pdf", {A4}));  // the reader is up
    const QString path = tmp.filePath("saves-after-image.pdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(receipt_with_saves_after_an_image(1'500'000));
    f.close();
    const double before = resident_mb();
    show(path);
    EXPECT_LT(resident_mb(), before + 300);
    EXPECT_EQ(message().toStdString(), "Vorschau nicht möglich: Seite 1 ist zu aufwendig für die Vorschau");
}

TEST_F(PdfPreviewTest, LongDocumentsArePlacedAtOnceAndRenderedWhenSeen) {
    viewport_size(600, 800);
    show(file("lang.pdf", std::vector<QSizeF>(300, A4)));
    ASSERT_EQ(preview.pages().size(), 300u);
    EXPECT_EQ(preview.scene->sceneRect().height(), 300 * 842 + 299 * PAGE_GAP);
    EXPECT_TRUE(preview.pages()[0]->has_image());
    EXPECT_LE(renders(), 3);  // the first page and its neighbour within a viewport height
    EXPECT_EQ(renders(), preview.held_images());
    EXPECT_FALSE(preview.pages()[249]->has_image());

    for (int i = 0; i < 300; i += 7) {
        preview.view->centerOn(preview.pages()[static_cast<std::size_t>(i)]->sceneBoundingRect().center());
        wait();
        EXPECT_TRUE(preview.pages()[static_cast<std::size_t>(i)]->has_image()) << i;
        EXPECT_LE(preview.held_images(), MAX_HELD_PAGES) << i;
    }
    preview.view->centerOn(preview.pages()[249]->sceneBoundingRect().center());
    wait();
    EXPECT_TRUE(preview.pages()[249]->has_image());
    EXPECT_FALSE(preview.pages()[0]->has_image());

    preview.set_zoom(MIN_ZOOM);  // many pages in view at once: still bounded
    wait();
    EXPECT_LE(preview.held_images(), MAX_HELD_PAGES);
}

TEST(PdfPreviewScale, LargePagesAreRenderedBelowThePixelLimit) {
    struct Case {
        QSizeF size;
        bool capped;
    };
    const Case cases[] = {{A4, false}, {QSizeF(6000, 4000), true}, {QSizeF(14400, 14400), true}, {QSizeF(14400, 10), false}};
    for (const auto& c : cases) {
        const double s = page_render_scale(c.size);
        EXPECT_EQ(s < RENDER_SCALE, c.capped) << c.size.width();
        EXPECT_GT(s, 0.0);
        EXPECT_LE(std::ceil(c.size.width() * s) * std::ceil(c.size.height() * s), extractor::MAX_RENDER_PIXELS);
        if (c.capped) {  // not far below the limit either
            EXPECT_GT(std::ceil(c.size.width() * s * 1.01) * std::ceil(c.size.height() * s * 1.01),
                      extractor::MAX_RENDER_PIXELS);
        }
    }
}

TEST(PageImages, SizesAndOnePageImage) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("s.pdf");
    write_pdf(path, {A4, A5});
    const std::vector<QSizeF> sizes = extractor::pdf_page_sizes(path);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], A4);
    EXPECT_EQ(sizes[1], A5);
    const QImage image = extractor::render_page_image(path, 1, 2.0);
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.size(), QSize(840, 1190));
    EXPECT_THROW(extractor::render_page_image(path, 2, 2.0), extractor::PdfError);
    EXPECT_THROW(extractor::render_page_image(path, 0, 0.0), extractor::PdfError);
    fixtures::write_junk_file(tmp.filePath("j.pdf"));
    EXPECT_THROW(extractor::pdf_page_sizes(tmp.filePath("j.pdf")), extractor::PdfError);
}

}  // namespace
}  // namespace belvaro::ui
