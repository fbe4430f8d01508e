// The number stamp written with qpdf: placement in the visible box, rotation,
// resources, the old content's graphics state, text encoding.
#include "report/pdf_stamp.h"

#include "report_pdf_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qpdf/QPDFPageObjectHelper.hh>

using namespace belvaro::report;

namespace {

const QColor kFrame(0xD4, 0x2A, 0x29);

// Stamps every page of `bytes` with `text` and returns the merged result.
QByteArray stamp_all(const QByteArray& bytes, const QString& text) {
    // The font is made once in this document and shared by its pages. `doc` stays in scope until
    // the merged bytes are written.
    auto doc = open_pdf(bytes, QStringLiteral("t.pdf"));
    PageList pages = pages_of(doc);
    QPDFObjectHandle font = stamp_font(doc->pdf);
    for (auto& p : pages) stamp_page(doc->pdf, p.page, text, kFrame, font);
    return pdf_bytes(pages);
}

QRectF word_box(Poppler::Page& page, const QString& word) {
    for (const auto& b : page.textList())
        if (b->text() == word) return b->boundingBox();
    // A missing word gives an empty rectangle at the origin, not an error.
    return {};
}

// `edit` changes the base document before stamping. `width` and `height` are what a viewer should
// then show, which can differ from the numbers in the boxes.
struct PlacementCase {
    const char* name;
    std::function<void(QPDF&)> edit;
    double width, height;  // visible size in points
};

}  // namespace

TEST(PdfStamp, StampSitsInTheVisibleTopRightCorner) {
    const QByteArray base = fixtures::receipt_pdf(1, QStringLiteral("Taxi"));
    auto page0 = [](QPDF& pdf) { return fixtures::page(pdf, 0); };
    // The expected sizes follow from the box corners: the crop box from (40, 60) to (540, 760)
    // gives 500 x 700, and the swapped corners (595, 842) and (0, 300) give 595 x 542.
    const std::vector<PlacementCase> cases = {
        {"plain A4", [](QPDF&) {}, 595.276, 841.89},
        {"media box below the origin", fixtures::move_media_box_below_origin, 595, 842},
        {"crop box inside the media box",
         [&](QPDF& pdf) { page0(pdf).replaceKey("/CropBox", fixtures::box(40, 60, 540, 760)); }, 500, 700},
        {"box written with swapped corners",
         [&](QPDF& pdf) { page0(pdf).replaceKey("/MediaBox", fixtures::box(595, 842, 0, 300)); }, 595, 542},
        {"content that leaves a scaled, coloured state",
         [&](QPDF& pdf) {
             // `false` appends the stream after the page's own content. It changes the colour and
             // the matrix without restoring them; together the two matrices map x to 0.6x - 150,
             // so a stamp that inherited them would be smaller, shifted and far from the corner.
             QPDFPageObjectHelper(page0(pdf))
                 .addPageContents(QPDFObjectHandle::newStream(&pdf, "0 0 1 rg 3 0 0 3 0 0 cm 0.2 0 0 0.2 -50 -50 cm\n"),
                                  false);
         },
         595.276, 841.89},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out = stamp_all(fixtures::qpdf_edit(base, c.edit), QStringLiteral("Nr. 3 \u00B7 6640"));
        auto doc = fixtures::open(out);
        ASSERT_TRUE(doc);
        auto page = doc->page(0);
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->pageSizeF().width(), c.width, 0.5);
        EXPECT_NEAR(page->pageSizeF().height(), c.height, 0.5);
        auto stamp = fixtures::stamp_on(*page);
        ASSERT_TRUE(stamp.has_value());
        EXPECT_EQ(stamp->text, QStringLiteral("Nr. 3 \u00B7 6640"));
        // Text ends 14 pt from the right edge, its baseline 20 pt below the top.
        const QRectF r = stamp->bounds;
        EXPECT_GT(r.left(), 0);
        // Measured from the visible width and not from the media box, so the cropped page expects
        // 500 - 14 = 486.
        EXPECT_NEAR(r.right(), c.width - 14, 2.0);
        EXPECT_GT(r.top(), 5);
        EXPECT_LT(r.bottom(), 22);
        EXPECT_TRUE(fixtures::page_text(*page).contains(QStringLiteral("Taxi 1"))) << fixtures::page_text(*page).toStdString();
    }
}

TEST(PdfStamp, OldContentKeepsItsPlaceAndTheOtherPagesTheirResources) {
    // Qt writes one resource dictionary shared by all pages of a document.
    const QByteArray base = fixtures::receipt_pdf(2, QStringLiteral("Hotel"));
    auto doc = open_pdf(base, QStringLiteral("t.pdf"));
    PageList pages = pages_of(doc);
    ASSERT_EQ(pages.size(), 2u);
    // Taken from the unstamped bytes, as the reference for where the old text has to stay.
    const QRectF before = [&] {
        auto d = fixtures::open(base);
        return word_box(*d->page(0), QStringLiteral("Hotel"));
    }();
    stamp_page(doc->pdf, pages[0].page, QStringLiteral("Nr. 1"), kFrame, stamp_font(doc->pdf));
    // Adding the stamp font to the shared dictionary in place would make it show up on the second
    // page too, so the stamped page needs resources of its own.
    EXPECT_FALSE(pages[1].page.getKey("/Resources").getKey("/Font").hasKey("/BvStamp"));
    EXPECT_TRUE(pages[0].page.getKey("/Resources").getKey("/Font").hasKey("/BvStamp"));

    auto out = fixtures::open(pdf_bytes(pages));
    ASSERT_TRUE(out);
    EXPECT_TRUE(fixtures::stamp_on(*out->page(0)).has_value());
    EXPECT_FALSE(fixtures::stamp_on(*out->page(1)).has_value());
    const QRectF after = word_box(*out->page(0), QStringLiteral("Hotel"));
    EXPECT_NEAR(after.left(), before.left(), 0.5);
    EXPECT_NEAR(after.top(), before.top(), 0.5);
}

TEST(PdfStamp, EffectiveRotationReadsOwnAndInheritedEntries) {
    struct Case {
        const char* name;
        QByteArray pdf;
        int expected;
    };
    const QByteArray base = fixtures::receipt_pdf(1);
    const std::vector<Case> cases = {
        {"none", base, 0},
        {"own 90", fixtures::with_rotate(base, 0, 90), 90},
        {"own -90", fixtures::with_rotate(base, 0, -90), 270},
        {"own 360", fixtures::with_rotate(base, 0, 360), 0},
        {"inherited 180", fixtures::with_inherited_rotate(base, 180), 180},
        {"own 0 over inherited 90",
         fixtures::qpdf_edit(fixtures::with_inherited_rotate(base, 90),
                             [](QPDF& pdf) {
                                 // An entry of 0 on the page must win over the inherited 90.
                                 // Treating 0 like a missing entry would give 90 here.
                                 fixtures::page(pdf, 0).replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
                             }),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read without moving inherited entries onto the page.
        QPDF pdf;
        // QPDF reads from this buffer without copying it, so the bytes must outlive `pdf`; they
        // belong to `cases`, which does.
        pdf.processMemoryFile("t", c.pdf.constData(), static_cast<size_t>(c.pdf.size()));
        EXPECT_EQ(effective_rotation(fixtures::page(pdf, 0)), c.expected);
    }
}

TEST(PdfStamp, TextIsEncodedAndEscaped) {
    // The middle dot, the euro sign and the umlaut each become one WinAnsi byte. The Chinese
    // character has none and turns into a question mark.
    EXPECT_EQ(win_ansi(QStringLiteral("Nr. 3 \u00B7 \u20AC \u00E4 \u6F22")), QByteArray("Nr. 3 \xB7 \x80 \xE4 ?"));
    // Brackets and backslashes get a backslash, while the line feed and the byte B7 become three
    // octal digits: 10 is 012 and 183 is 267.
    EXPECT_EQ(pdf_literal(QByteArray("a(b)c\\d\n\xB7")), QByteArray("(a\\(b\\)c\\\\d\\012\\267)"));
    // Helvetica-Bold: "Nr." = 722 + 389 + 278 units.
    EXPECT_NEAR(helvetica_bold_width("Nr.", 9), 1389 * 9 / 1000.0, 1e-9);

    // A label full of string delimiters still reads back as written.
    const QString label = QStringLiteral("Nr. 7 \u00B7 (66)\\40");
    auto doc = fixtures::open(stamp_all(fixtures::receipt_pdf(1), label));
    ASSERT_TRUE(doc);
    auto stamp = fixtures::stamp_on(*doc->page(0));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->text, label);
}

TEST(PdfStamp, MergedPagesPassQpdfCheckAndAreReproducible) {
    const QByteArray src = fixtures::receipt_pdf(3);
    const QByteArray a = stamp_all(src, QStringLiteral("Nr. 1"));
    const QByteArray b = stamp_all(src, QStringLiteral("Nr. 1"));
    // Both runs start from the same source bytes, so a time stamp or a random file ID in the
    // output would break this.
    EXPECT_EQ(a, b);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    fixtures::write(path, a);
    QString out;
    EXPECT_TRUE(fixtures::qpdf_check(path, &out)) << out.toStdString();
}

TEST(PdfStamp, PageWithoutMediaBoxIsRejected) {
    const QByteArray bad = fixtures::qpdf_edit(fixtures::receipt_pdf(1), [](QPDF& pdf) {
        // The key stays present but holds a string instead of an array of four numbers.
        fixtures::page(pdf, 0).replaceKey("/MediaBox", QPDFObjectHandle::newString("x"));
    });
    // Opening stands outside the EXPECT_THROW: the damaged page must still load, and only reading
    // its box may fail.
    auto doc = open_pdf(bad, QStringLiteral("bad.pdf"));
    EXPECT_THROW(visible_box(pages_of(doc).at(0).page), std::runtime_error);
}
