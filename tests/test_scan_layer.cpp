// Pages whose text another program laid over a picture of them: read by OCR
// as scans, or, where OCR cannot read them, as an OCR reading without
// confidences; born-digital pages, also over a full-page picture, keep their
// text layer.
#include "config.h"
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
