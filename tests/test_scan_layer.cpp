// Pages whose text another program laid over a picture of them: read by OCR
// as scans, or, where OCR cannot read them, as an OCR reading without
// confidences; born-digital pages, also over a full-page picture, keep their
// text layer.
#include "config.h"
#include "extractor/capped_sink.h"
#include "extractor/ocr.h"
#include "extractor/pdf_text.h"
#include "extractor/receipt.h"
#include "extractor/scan_layer.h"
#include "extractor_fixtures.h"
#include "page_text_fixture.h"
#include "text/pytext.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace belvaro::extractor;
using belvaro::text::strip;

namespace {

// A till receipt of 226 x 400 points.
constexpr double kPageW = 226.0, kPageH = 400.0, kTop = 40.0, kLine = 22.0, kLeft = 16.0;
const QColor kPaper(236, 230, 214);  // a photo of paper is never quite white

const QStringList kPrinted = {QStringLiteral("Tankstelle Muster AG"), QStringLiteral("Datum 14.03.2026"),
                              QStringLiteral("Bleifrei 95 CHF 148.00"), QStringLiteral("Betrag CHF 148.00"),
                              QStringLiteral("Inkl. 8.1% MWST CHF 11.09")};
// What a scanning app's OCR made of it.
const QStringList kBorrowed = {QStringLiteral("Tankstelle Muster AG"), QStringLiteral("Datum 14.03.2026"),
                               QStringLiteral("Bleifrei 95 CHF wan"), QStringLiteral("*Betrag CHF wan"),
                               QStringLiteral("Inkl. 8.10% MWS{CHF 11.09")};

struct Writer {
    QPdfWriter pdf;
    QPainter painter;
    explicit Writer(const QString& path) : pdf(path) {
        pdf.setPageSize(QPageSize(QSizeF(kPageW, kPageH), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);
        if (!painter.begin(&pdf)) throw std::runtime_error("cannot write " + path.toStdString());
    }
    ~Writer() { painter.end(); }
};

// The photo of the receipt: dark print on paper, the whole page at 200 dpi.
QImage receipt_photo() {
    const double scale = 200.0 / 72.0;
    QImage image(int(kPageW * scale), int(kPageH * scale), QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(12 * scale));
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    for (qsizetype i = 0; i < kPrinted.size(); ++i)
        p.drawText(QPointF(kLeft * scale, (kTop + kLine * double(i)) * scale), kPrinted[i]);
    return image;
}

// How the laid-over text is drawn.
struct Layer {
    const char* name;
    int render_mode;
    const char* fill;  // the fill colour's operator
    double size;       // points
    bool under;        // drawn before the picture, which covers it
};

// The photo as the page, with `layer` drawing kBorrowed where the photo
// prints its lines (a simple Type 1 font added with the object library).
void write_scan(const QString& path, const Layer& layer) {
    {
        Writer w(path);
        w.painter.drawImage(QRectF(0, 0, kPageW, kPageH), receipt_photo());
    }
    QPDF pdf;
    pdf.processFile(path.toStdString().c_str());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) {
        fonts = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
    }
    fonts.replaceKey("/FLayer", QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    std::string ops = "BT /FLayer " + std::to_string(layer.size) + " Tf " + std::to_string(layer.render_mode) + " Tr " +
                      layer.fill + "\n";
    double y = kPageH - kTop;
    ops += std::to_string(kLeft) + " " + std::to_string(y) + " Td\n";
    for (qsizetype i = 0; i < kBorrowed.size(); ++i) {
        if (i > 0) ops += "0 " + std::to_string(-kLine) + " Td\n";
        ops += "(" + kBorrowed[i].toStdString() + ") Tj\n";
    }
    ops += "ET\n";
    if (layer.under) {
        page.addPageContents(QPDFObjectHandle::newStream(&pdf, ops), true);
    } else {
        // The page's own drawing may leave its state changed: it is closed in q/Q.
        page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
        page.addPageContents(QPDFObjectHandle::newStream(&pdf, "Q\n" + ops), false);
    }
    const std::string tmp = path.toStdString() + ".tmp";
    {
        QPDFWriter writer(pdf, tmp.c_str());
        writer.write();
    }
    QFile::remove(path);
    QFile::rename(QString::fromStdString(tmp), path);
}

// A born-digital receipt: a full-page picture (paper, a logo band) behind
// its own text in `body_pt` points and a footer in `footer_pt` points.
void write_designed(const QString& path, int body_pt, int footer_pt) {
    QImage background(452, 800, QImage::Format_RGB32);
    background.fill(kPaper);
    {
        QPainter p(&background);
        p.fillRect(QRect(0, 0, 452, 60), QColor(40, 90, 160));
    }
    Writer w(path);
    w.painter.drawImage(QRectF(0, 0, kPageW, kPageH), background);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(body_pt);
    w.painter.setFont(font);
    w.painter.setPen(Qt::black);
    for (qsizetype i = 0; i < kPrinted.size(); ++i)
        w.painter.drawText(QPointF(kLeft, kTop + 20 + kLine * double(i)), kPrinted[i]);
    font.setPointSizeF(footer_pt);
    w.painter.setFont(font);
    w.painter.drawText(QPointF(kLeft, kPageH - 20),
                       QStringLiteral("Tankstelle Muster AG, CHE-123.456.789 MWST, Bahnhofstrasse 1, 8001 Zürich"));
}

class ScanLayer : public fixtures::PageTextTest {};

const Layer kHiddenLayers[] = {
    {"invisible (render mode 3)", 3, "0 g", 9.0, false},
    {"invisible clipped (render mode 7)", 7, "0 g", 9.0, false},
    {"white on the photo of paper", 0, "1 g", 9.0, false},
    {"white in RGB on the photo of paper", 0, "1 1 1 rg", 9.0, false},
    {"black in type too small to see", 0, "0 g", 2.5, false},
    {"black under the picture", 0, "0 g", 9.0, true},
};

}  // namespace

TEST_F(ScanLayer, BorrowedLayersAreReadByOcr) {
    fake_ocr("OCR-TEXT");
    for (const Layer& layer : kHiddenLayers) {
        const QString pdf = path("scan.pdf");
        write_scan(pdf, layer);
        // The layer itself is long enough to have been taken as the page's text.
        ASSERT_TRUE(page_text_layer(pdf, 0).contains(QStringLiteral("CHF wan"))) << layer.name;
        const TextLayerSight sight = PdfFile(pdf).text_layer_sight(0);
        EXPECT_GT(sight.image_share, 0.99) << layer.name;
        EXPECT_TRUE(sight.borrowed()) << layer.name << ": " << sight.hidden_chars << " hidden, " << sight.visible_chars
                                      << " visible";
        const PageText page = extract_page_text(pdf, 0);
        EXPECT_TRUE(page.used_ocr) << layer.name;
        EXPECT_FALSE(page.borrowed_text) << layer.name;
        EXPECT_EQ(strip(page.text).toStdString(), "OCR-TEXT") << layer.name;
    }
}

TEST_F(ScanLayer, BornDigitalPagesKeepTheirTextLayer) {
    fake_ocr("OCR-TEXT");
    const struct {
        const char* name;
        int body_pt, footer_pt;
    } cases[] = {
        {"full-page picture behind 11 pt text and a 6 pt footer", 11, 6},
        {"full-page picture behind nothing but 6 pt text", 6, 6},
    };
    for (const auto& c : cases) {
        const QString pdf = path("designed.pdf");
        write_designed(pdf, c.body_pt, c.footer_pt);
        const TextLayerSight sight = PdfFile(pdf).text_layer_sight(0);
        EXPECT_GT(sight.image_share, 0.99) << c.name;
        EXPECT_FALSE(sight.borrowed()) << c.name << ": " << sight.hidden_chars << " hidden, " << sight.visible_chars
                                       << " visible";
        const PageText page = extract_page_text(pdf, 0);
        EXPECT_FALSE(page.used_ocr) << c.name;
        EXPECT_TRUE(page.text.contains(QStringLiteral("Betrag CHF 148.00"))) << c.name << ": " << page.text.toStdString();
        EXPECT_TRUE(page.text.contains(QStringLiteral("CHE-123.456.789"))) << c.name;
    }
    // A plain text receipt draws no picture at all.
    fixtures::write_receipt_pdf(path("plain.pdf"), {{"Restaurant Sonne", ""}, {"Total", "CHF 45.50"}, {"Bar", "CHF 50.00"}});
    EXPECT_EQ(PdfFile(path("plain.pdf")).text_layer_sight(0).image_share, 0.0);
}

TEST_F(ScanLayer, WhereOcrCannotReadThePageItsBorrowedTextIsAnOcrReadingWithoutConfidences) {
    const QString pdf = path("scan.pdf");
    write_scan(pdf, kHiddenLayers[0]);
    const struct {
        const char* name;
        std::function<void()> setup;
    } cases[] = {
        {"no OCR program", [] { set_tesseract_program(QString()); }},
        {"an OCR run that gives nothing", [this] { fake_ocr(""); }},
    };
    for (const auto& c : cases) {
        c.setup();
        const PageText page = extract_page_text(pdf, 0);
        EXPECT_TRUE(page.used_ocr) << c.name;
        EXPECT_TRUE(page.borrowed_text) << c.name;
        EXPECT_TRUE(page.words.empty()) << c.name;
        EXPECT_TRUE(page.text.contains(QStringLiteral("*Betrag CHF wan"))) << c.name;

        ReadInfo info;
        const auto receipts = extract_all_receipts(pdf, std::nullopt, {}, &info);
        EXPECT_TRUE(info.used_ocr) << c.name;
        ASSERT_EQ(receipts.size(), 1u) << c.name;
        EXPECT_TRUE(receipts[0].read_by_ocr) << c.name;
    }
}

TEST_F(ScanLayer, TheFiguresOfABorrowedLayerComeFromTheOwnOcr) {
    const TesseractLocation system = init_ocr();
    if (!system.found()) GTEST_SKIP() << "tesseract is not installed; the real OCR run is skipped";
    use_tesseract(system);
    belvaro::publish_recognition_settings(belvaro::Config());
    const QString pdf = path("scan.pdf");
    write_scan(pdf, kHiddenLayers[0]);
    const PageText page = extract_page_text(pdf, 0);
    EXPECT_TRUE(page.used_ocr);
    EXPECT_FALSE(page.words.empty());
    EXPECT_TRUE(page.text.contains(QStringLiteral("148.00"))) << page.text.toStdString();
    EXPECT_FALSE(page.text.contains(QStringLiteral("wan"))) << page.text.toStdString();
}

// The look at a file's bytes that spares born-digital pages the walk: only
// the name /Image itself, or an object stream that may hide one, calls for it.
// The drawing's bound holds over several streams: a stream that fills the
// room exactly, and the line break set after it, leave no room for the next.
TEST(ScanLayerBytes, TheCappedSinkHoldsItsBoundAcrossStreams) {
    std::string out;
    const auto write = [&out](const std::string& bytes) {
        CappedSink sink(out, 4);
        sink.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return sink.full;
    };
    EXPECT_FALSE(write("abcd"));
    out += '\n';
    EXPECT_THROW(write("efgh"), std::length_error);
    EXPECT_EQ(out, "abcd\n");
    out = "ab";
    EXPECT_THROW(write("cdef"), std::length_error);
    EXPECT_EQ(out, "abcd");
}

TEST(ScanLayerBytes, OnlyAnImageNameOrAnObjectStreamCallsForTheWalk) {
    const struct {
        const char* bytes;
        bool may_hold;
    } cases[] = {
        {"/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]", false},  // every page of some writers
        {"/Type /XObject /Subtype /Image /Width 10", true},
        {"/Subtype/Image/Width 10", true},
        {"<</Subtype /Image>>", true},
        {"/Type /ObjStm /N 4", true},
        {"/ImageMask true", false},
        {"BT /F1 12 Tf (Image) Tj ET", false},
        {"/Subtype /Image", true},  // at the end of the bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(may_hold_images(QByteArray(c.bytes)), c.may_hold) << c.bytes;
}

// A file's bytes that number objects beyond what they can hold are refused
// before the PDF library rebuilds its tables from them.
TEST(ScanLayerBytes, ObjectNumbersBeyondTheFileSizeAreRefused) {
    const QByteArray filler(4000, ' ');
    const struct {
        QByteArray bytes;
        bool beyond;
    } cases[] = {
        {"1 0 obj\n<< >>\nendobj\n2000 0 obj\n<< >>\nendobj\ntrailer << /Size 2001 >>", false},
        {"1 0 obj\n<< >>\nendobj\n27028281 0 obj\n<< >>\nendobj\n", true},
        {"trailer\n<< /Size 27028281 /Root 1 0 R >>", true},
        {"<< /FunctionType 0 /Size [ 2 ] >>", false},
        {"<</Size 99999999999999999999>>", true},
        {"4 0 obj\n<< /Type /ObjStm /N 300000 /First 10 >>\nstream\n", true},
        {"4 0 obj\n<< /Type /ObjStm /N 100 /First 10 >>\nstream\n", false},
        {"BT (27028281 0 obj) Tj ET endobj", false},  // a number that is no object's: "(27028281" is no number
        {filler + "150000 0 obj", true},
        {QByteArray(800'000, ' ') + "150000 0 obj", false},  // 100,000 + 800,000 / 8 numbers fit
    };
    for (const auto& c : cases) EXPECT_EQ(objects_beyond_size(c.bytes), c.beyond) << c.bytes.right(60).toStdString();
}

// The look walks what the PDF library draws after an inline image and in the
// appearances of annotations (placed as the PDF library places them): text
// drawn in render mode 3 there is hidden
// text of the page. What the PDF library takes for image data (found by
// trying it: the bytes the image's entries make it take, then up to the
// first "EI" wherever it stands) draws nothing.
TEST(ScanLayerWalk, InlineImagesAndAppearancesAreWalkedAsThePdfLibraryDrawsThem) {
    const QByteArray hidden = "BT /F1 12 Tf 3 Tr 72 700 Td (HIDDEN) Tj ET\n";
    // The appearance's drawing in its own box of 10 × 10, which the
    // annotation's rectangle stretches onto the page.
    const QByteArray in_box = "BT /F1 1 Tf 3 Tr 1 5 Td (HIDDEN) Tj ET\n";
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 "
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>";
    const struct {
        const char* what;
        QByteArray content;
        QByteArray annotation;  // "" for none; "FORM" stands for the appearance drawing `hidden`
        long hidden_chars;
    } cases[] = {
        {"after an image ended by EI inside a word", "BI /W 1 /H 1 /BPC 8 /CS /G ID axEIq Q\n" + hidden, {}, 6},
        {"EI within the image's own data", "BI /W 4 /H 1 /BPC 8 /CS /G ID aEI b EI\n" + hidden, {}, 6},
        {"data that runs on to no EI", "BI /W 4 /H 1 /BPC 8 /CS /G ID a EI\n" + hidden, {}, 0},
        {"after a filtered image", "BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 00ff> EI\n" + hidden, {}, 6},
        {"after a mask", "BI /W 9 /H 2 /IM true ID abcdEI\n" + hidden, {}, 6},
        {"an image whose entries never end", "BI /W 1 /H 1 " + hidden, {}, 0},
        {"an ID without an image, an unknown operator", "ID x EI\n" + hidden, {}, 6},
        {"an image in a tagged drawing", "/P <</MCID 0>> BDC EMC BI /W 1 /H 1 /BPC 8 /CS /G ID axEIq Q\n" + hidden, {}, 6},
        {"a stamp's appearance", {}, "<< /Subtype /Stamp /Rect [0 0 100 100] /AP << /N FORM >> >>", 6},
        {"a hidden stamp", {}, "<< /Subtype /Stamp /F 2 /Rect [0 0 100 100] /AP << /N FORM >> >>", 0},
        {"the appearance state chosen", {}, "<< /Subtype /Widget /Rect [0 0 100 100] /AS /On /AP << /N << /On FORM >> >> >>", 6},
        {"a state not chosen", {}, "<< /Subtype /Widget /Rect [0 0 100 100] /AS /Off /AP << /N << /On FORM >> >> >>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle page = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
            "/BaseFont /Helvetica >> >> >> >>");
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, c.content.toStdString()));
        if (!c.annotation.isEmpty()) {
            QPDFObjectHandle appearance = QPDFObjectHandle::newStream(&pdf, in_box.toStdString());
            appearance.replaceDict(QPDFObjectHandle::parse(form.toStdString()));
            QPDFObjectHandle annot = QPDFObjectHandle::parse(QByteArray(c.annotation).replace("FORM", "null").toStdString());
            QPDFObjectHandle ap = annot.getKey("/AP");
            if (ap.getKey("/N").isDictionary()) ap.getKey("/N").replaceKey("/On", pdf.makeIndirectObject(appearance));
            else ap.replaceKey("/N", pdf.makeIndirectObject(appearance));
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({pdf.makeIndirectObject(annot)}));
        }
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        const TextLayerSight sight = look_at_text_layer(pdf, 0, {});
        EXPECT_TRUE(sight.looked);
        EXPECT_EQ(sight.hidden_chars, c.hidden_chars);
    }
}
