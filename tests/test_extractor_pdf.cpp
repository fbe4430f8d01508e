// Page count and page text: text layer, blank runs, the OCR threshold, turned
// and cropped pages, bad files and the render lock.
#include "config.h"
#include "extractor/ocr.h"
#include "extractor/pdf_text.h"
#include "extractor/receipt.h"
#include "extractor_fixtures.h"
#include "page_text_fixture.h"
#include "receipt_pages.h"
#include "text/pytext.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace belvaro::extractor;
using belvaro::text::cp_len;
using belvaro::text::splitlines;
using belvaro::text::strip;

namespace {

// The suite adds nothing of its own: path(), dir and fake_ocr() come from the shared base, and the
// subclass gives these tests their suite name.
class ExtractorPdf : public fixtures::PageTextTest {};

// Compares whole lines, so a stray blank or a neighbour's text on the same line fails here where a
// plain contains() on the page would pass.
bool has_line(const QString& text, const QString& line) { return splitlines(text).contains(line); }

}  // namespace

TEST_F(ExtractorPdf, ReceiptLinesComeWithSingleBlanks) {
    const QString pdf = path("receipt.pdf");
    // Label and amount are handed over as separate pieces, yet must come back as one line. An
    // empty second piece leaves the label alone on its line.
    fixtures::write_receipt_pdf(pdf, {{"Restaurant Sonne", ""},
                                      {"Bahnhofstrasse 1, 8001 Zürich", ""},
                                      {"Cappuccino", "4.80"},
                                      {"Total", "CHF 45.50"},
                                      {"MWST 8.1%", "3.41"}});
    EXPECT_EQ(get_pdf_page_count(pdf), 1);
    const PageText page = extract_page_text(pdf, 0);
    EXPECT_FALSE(page.used_ocr);
    EXPECT_TRUE(has_line(page.text, QStringLiteral("Total CHF 45.50"))) << page.text.toStdString();
    EXPECT_TRUE(has_line(page.text, QStringLiteral("Cappuccino 4.80"))) << page.text.toStdString();
    EXPECT_FALSE(page.text.contains(QStringLiteral("  ")));
}

TEST_F(ExtractorPdf, LigaturesOfTheTextLayerReadAsLetters) {
    // QPdfWriter, like many office programs, writes "fi" and "ff" as ligature glyphs.
    const QString pdf = path("invoice.pdf");
    fixtures::write_receipt_pdf(pdf, {{"Rechnung Identifizierungsnummer AB12", ""},
                                      {"Offizielle Kaffeeabrechnung", ""},
                                      {"Total", "CHF 45.50"}});
    const PageText page = extract_page_text(pdf, 0);
    EXPECT_TRUE(page.text.contains(QStringLiteral("Identifizierungsnummer AB12"))) << page.text.toStdString();
    EXPECT_TRUE(page.text.contains(QStringLiteral("Offizielle Kaffeeabrechnung"))) << page.text.toStdString();
    // Traced: U+FB01 gives "fi", then "x", U+FB00 "ff", U+FB03 "ffi", U+FB04 "ffl" and U+FB02
    // "fl". The three-letter forms must not shrink to two letters.
    EXPECT_EQ(expand_ligatures(QString::fromUtf8("\uFB01x\uFB00\uFB03\uFB04\uFB02")), QStringLiteral("fixffffifflfl"));
}

TEST_F(ExtractorPdf, FiftyCharactersGoToOcrFiftyOneDoNot) {
    fake_ocr("OCR-TEXT");
    for (const int n : {50, 51}) {
        // The literal has 49 characters, so one "x" makes 50 and two make 51. leftJustified only
        // pads here; the assertion below catches a literal that has grown too long.
        const QString text = QStringLiteral("Beleg 0123456789 0123456789 0123456789 0123456789").leftJustified(n, QLatin1Char('x'));
        ASSERT_EQ(text.size(), n);
        const QString pdf = path("short.pdf");
        fixtures::write_receipt_pdf(pdf, {{text, ""}});
        const QString layer = page_text_layer(pdf, 0);
        // The threshold counts code points of the trimmed layer, not of the text written. If the
        // PDF gave back one character more or less, the two rounds would no longer sit on either
        // side of the limit, so the test stops here.
        ASSERT_EQ(cp_len(strip(layer)), n) << layer.toStdString();

        const PageText page = extract_page_text(pdf, 0);
        if (n == 50) {
            EXPECT_TRUE(page.used_ocr);
            EXPECT_EQ(strip(page.text).toStdString(), "OCR-TEXT");
        } else {
            EXPECT_FALSE(page.used_ocr);
            EXPECT_EQ(page.text, layer);  // untrimmed
        }
    }
}

TEST_F(ExtractorPdf, ShortPageWithoutOcrKeepsItsTextLayer) {
    // An empty program path means there is no OCR to go to. Both pages below are under the
    // threshold and must still return normally, with used_ocr false.
    set_tesseract_program(QString());
    const QString pdf = path("short.pdf");
    fixtures::write_receipt_pdf(pdf, {{"Kiosk", "CHF 3.50"}});
    const PageText page = extract_page_text(pdf, 0);
    EXPECT_FALSE(page.used_ocr);
    EXPECT_EQ(strip(page.text).toStdString(), "Kiosk CHF 3.50");

    fixtures::write_image_pdf(path("scan.pdf"), {{"Total", "CHF 45.50"}});
    // An image page has no text layer to fall back on, so without OCR the result is blank text and
    // not a PdfError.
    const PageText scan = extract_page_text(path("scan.pdf"), 0);
    EXPECT_FALSE(scan.used_ocr);
    EXPECT_TRUE(strip(scan.text).isEmpty());
}

TEST_F(ExtractorPdf, EmptyOcrOutputReplacesTheTextLayer) {
    // OCR that runs and finds nothing is still an answer: used_ocr is true and "Kiosk CHF 3.50"
    // from the layer is dropped. This differs from OCR that could not run, which keeps the layer.
    fake_ocr("");
    const QString pdf = path("short.pdf");
    fixtures::write_receipt_pdf(pdf, {{"Kiosk", "CHF 3.50"}});
    const PageText page = extract_page_text(pdf, 0);
    EXPECT_TRUE(page.used_ocr);
    EXPECT_TRUE(strip(page.text).isEmpty());
}

TEST_F(ExtractorPdf, TooLargeOrUnrenderablePageKeepsItsTextLayer) {
    // With OCR answering, used_ocr below depends only on whether a page image could be made.
    fake_ocr("OCR-TEXT");
    const QString pdf = path("short.pdf");
    fixtures::write_receipt_pdf(pdf, {{"Kiosk", "CHF 3.50"}});
    belvaro::Config config;
    // A4 at 5000 dpi (about 2.4 gigapixels) is read at the largest scale the pixel cap allows.
    config.ocr_dpi = 5000;
    belvaro::publish_recognition_settings(config);
    EXPECT_TRUE(extract_page_text(pdf, 0).used_ocr);
    // A resolution of zero or less yields no image to read, so the page keeps its layer although
    // OCR is at hand.
    for (const int dpi : {0, -300}) {
        config.ocr_dpi = dpi;
        belvaro::publish_recognition_settings(config);
        const PageText page = extract_page_text(pdf, 0);
        EXPECT_FALSE(page.used_ocr) << dpi;
        EXPECT_EQ(strip(page.text).toStdString(), "Kiosk CHF 3.50") << dpi;
    }
    // The published settings outlive this test. Without this the tests after it in the same
    // process would read with -300 dpi.
    belvaro::publish_recognition_settings(belvaro::Config());
    // The direct render does not lower its scale to fit the pixel cap as the OCR path above does:
    // about 69 pixels per point gives a null image.
    EXPECT_TRUE(render_pdf_page(pdf, 0, 5000.0 / 72.0).isNull());
    const QImage small = render_pdf_page(pdf, 0, 2.0);
    // The scale is pixels per point: A4 is 595 by 842 points, so a scale of 2 gives 1190 by 1684.
    EXPECT_EQ(small.size(), QSize(1190, 1684));
    EXPECT_EQ(small.format(), QImage::Format_RGB888);
}

TEST_F(ExtractorPdf, TurnedAndCroppedPagesGiveTheirWholeText) {
    // The lines lie near different edges of the page, so a text area with width and height
    // swapped, or shifted by the crop origin, loses at least one of them.
    const std::vector<fixtures::Placed> items = {
        {{120, 130}, QStringLiteral("Oben links")},
        {{380, 300}, QStringLiteral("Rechts Mitte 12.00")},
        {{130, 700}, QStringLiteral("Unten links")},
        {{340, 720}, QStringLiteral("Unten rechts 99.95")},
    };
    const auto check = [&](const QString& pdf, const char* what) {
        const QString text = page_text_layer(pdf, 0);
        for (const auto& item : items) EXPECT_TRUE(text.contains(item.text)) << what << ": " << text.toStdString();
    };
    for (const int degrees : {90, 180, 270}) {
        const QString pdf = path("turned.pdf");
        // Written afresh in each round because set_rotation changes the file in place; each angle
        // starts from an unturned page.
        fixtures::write_placed_pdf(pdf, items);
        fixtures::set_rotation(pdf, degrees);
        check(pdf, ("rotated " + std::to_string(degrees)).c_str());
    }
    // A crop box well away from (0, 0) that still holds every line.
    const QString cropped = path("cropped.pdf");
    fixtures::write_placed_pdf(cropped, items);
    // The box spans x 100 to 495 and y 100 to 742. Its origin is not zero, so code that takes its
    // size for its far corner would cut off lines on the right or at the end.
    fixtures::set_crop_box(cropped, QRectF(100, 100, 395, 642));
    check(cropped, "cropped");
    // Turns the file that is already cropped, so both adjustments have to work together.
    fixtures::set_rotation(cropped, 90);
    check(cropped, "cropped and rotated");
}

TEST_F(ExtractorPdf, PageCountsAndBadFiles) {
    // A document without pages is valid and counts 0; only a file that cannot be read raises.
    fixtures::write_empty_pdf(path("empty.pdf"));
    EXPECT_EQ(get_pdf_page_count(path("empty.pdf")), 0);

    fixtures::write_receipt_pdf(path("three.pdf"), {{"Seite", "1.00"}}, 3);
    EXPECT_EQ(get_pdf_page_count(path("three.pdf")), 3);
    // Page indexes start at 0, so three pages allow 0 to 2 and 3 is the first one past the end.
    EXPECT_THROW(extract_page_text(path("three.pdf"), 3), PdfError);
    EXPECT_THROW(extract_page_text(path("three.pdf"), -1), PdfError);

    QFile junk(path("junk.pdf"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a PDF at all\n");
    junk.close();
    // Three ways to fail: content that is no PDF, no file at all, and a folder in place of a file.
    for (const QString& bad : {path("junk.pdf"), path("missing.pdf"), dir.path()}) {
        try {
            get_pdf_page_count(bad);
            ADD_FAILURE() << "no error for " << bad.toStdString();
        } catch (const PdfError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
        EXPECT_THROW(extract_page_text(bad, 0), PdfError);
        // Rendering reports failure by a null image, while counting and text reading throw for the
        // same path.
        EXPECT_TRUE(render_pdf_page(bad, 0).isNull());
    }
}

TEST_F(ExtractorPdf, RenderHoldsTheLockAgainstOtherThreads) {
    fixtures::write_receipt_pdf(path("r.pdf"), {{"Kiosk", "CHF 3.50"}});
    fake_ocr("OCR-TEXT");
    std::vector<bool> other_thread_got_lock;
    // The hook runs in the middle of a render. It must try the lock from another thread: the lock
    // is re-entrant, so try_lock on the rendering thread itself would succeed and prove nothing.
    set_render_hook_for_tests([&] {
        auto other = std::async(std::launch::async, [] {
            const bool got = PDFIUM_LOCK().try_lock();
            if (got) PDFIUM_LOCK().unlock();
            return got;
        });
        other_thread_got_lock.push_back(other.get());
    });
    // On a reading thread: the preview render and the OCR page image.
    std::thread reader([&] {
        (void)render_pdf_page(path("r.pdf"), 0);
        (void)extract_page_text(path("r.pdf"), 0);
    });
    // Joining first makes the vector complete before this thread reads it.
    reader.join();
    set_render_hook_for_tests({});
    // One entry for each render. "Kiosk CHF 3.50" is under the OCR threshold, so the text call
    // renders too, which makes two.
    EXPECT_EQ(other_thread_got_lock, (std::vector<bool>{false, false}));

    // Re-entrant: a thread holding the lock may read a PDF.
    const std::lock_guard lock(PDFIUM_LOCK());
    EXPECT_EQ(get_pdf_page_count(path("r.pdf")), 1);
}

TEST_F(ExtractorPdf, OneDocumentPerFileForCountTextAndOcr) {
    // The body has 65 characters with its line breaks and stays on its text layer; "Kiosk" with 5
    // goes to OCR.
    const QString body = QStringLiteral("Restaurant Sonne AG\nBahnhofstrasse 1, 8001 Zürich\nTotal CHF 45.50");
    fixtures::write_pages_pdf(path("three.pdf"), {body, QStringLiteral("Kiosk"), body});
    fixtures::write_pages_pdf(path("one.pdf"), {body});
    fake_ocr("OCR-TEXT");
    QStringList opened;
    std::vector<int> open_before;
    int renders = 0;
    // Called before the document is opened, so the count taken here shows only documents left over
    // from earlier.
    set_open_hook_for_tests([&](const QString& pdf) {
        opened << QFileInfo(pdf).fileName();
        open_before.push_back(open_pdf_files());
    });
    set_render_hook_for_tests([&] { ++renders; });
    const auto three = extract_all_receipts(path("three.pdf"));
    const auto one = extract_all_receipts(path("one.pdf"));
    // The hooks hold references to locals of this test and must be gone before those are.
    set_open_hook_for_tests({});
    set_render_hook_for_tests({});

    // Each file opened once, the one before closed by then, none left open.
    EXPECT_EQ(opened, QStringList({"three.pdf", "one.pdf"}));
    EXPECT_EQ(open_before, (std::vector<int>{0, 0}));
    EXPECT_EQ(open_pdf_files(), 0);
    // The short page went to OCR through the same document.
    EXPECT_EQ(renders, 1);
    // Each page becomes one receipt here. The size is asserted because the next check indexes into
    // the list.
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(strip(three[1].raw_text), QStringLiteral("OCR-TEXT"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].raw_text.contains(QStringLiteral("Total CHF 45.50")));
}

// Only blanks collapse, line by line: tabs and line breaks stay, and a run at the start or end of
// a line shrinks to one blank instead of vanishing.
TEST(BlankRuns, CollapseToOneBlankInEachLine) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Total                 CHF 45.50", "Total CHF 45.50"},
        {"  a  b   c\n    d \n", " a b c\n d \n"},
        {"tab\t\tstays", "tab\t\tstays"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collapse_blank_runs(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
    }
}
