/*
 * Writes small PDFs and scripts to disk as test input. The drawing functions open a Writer, paint
 * at point positions and finish the PDF when it goes out of scope. The image variant runs the same
 * row layout at a larger scale into a bitmap first. set_rotation and set_crop_box work on a file
 * that already exists, so they come after one of the write functions.
 */
#include "extractor_fixtures.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace fixtures {

namespace {

constexpr double kWidth = 595.0;  // A4 in points
constexpr double kLeft = 50.0, kRight = 545.0, kTop = 60.0, kLine = 18.0;

// The painter is declared after the PDF it draws on, so it also goes first on destruction. Ending
// it completes the file, which is unfinished while a Writer lives.
struct Writer {
    QPdfWriter pdf;
    QPainter painter;
    explicit Writer(const QString& path) : pdf(path) {
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dpi one painter unit is one point, so the layout constants apply unscaled.
        pdf.setResolution(72);
        if (!painter.begin(&pdf)) throw std::runtime_error("cannot write " + path.toStdString());
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    }
    ~Writer() { painter.end(); }
};

// Label and amount share one rectangle, aligned to opposite edges. The third row starts at 60 + 2
// * 18 = 96 points, times scale.
void draw_rows(QPainter& p, const std::vector<Row>& rows, double scale) {
    double y = kTop * scale;
    for (const auto& [label, amount] : rows) {
        const QRectF line(kLeft * scale, y, (kRight - kLeft) * scale, kLine * scale);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, label);
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, amount);
        y += kLine * scale;
    }
}

// QPDF still reads from the source while writing, so the result goes to a temporary file first.
// The handle passed to the callback refers to the page object itself, so replacing a key changes
// the document.
template <typename Change>
void change_pages(const QString& path, Change change) {
    QPDF pdf;
    pdf.processFile(path.toStdString().c_str());
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) change(page.getObjectHandle());
    const std::string tmp = path.toStdString() + ".tmp";
    {
        QPDFWriter w(pdf, tmp.c_str());
        w.write();
    }
    // QFile::rename does not overwrite, so the old file has to go first.
    QFile::remove(path);
    QFile::rename(QString::fromStdString(tmp), path);
}

}  // namespace

void write_receipt_pdf(const QString& path, const std::vector<Row>& rows, int pages) {
    Writer w(path);
    for (int i = 0; i < pages; ++i) {
        // The first page exists once painting begins, so even pages = 0 leaves one blank page.
        if (i > 0) w.pdf.newPage();
        draw_rows(w.painter, rows, 1.0);
    }
}

void write_placed_pdf(const QString& path, const std::vector<Placed>& items) {
    Writer w(path);
    for (const auto& item : items) w.painter.drawText(item.at, item.text);
}

void write_image_pdf(const QString& path, const std::vector<Row>& rows) {
    // 200 dpi image of the upper part of the page, drawn at its place.
    const double scale = 200.0 / 72.0;
    // Two spare rows are added below the text: three rows give (60 + 18 * 5) * 200 / 72, cut to
    // 416 pixels.
    QImage image(int(kWidth * scale), int((kTop + kLine * double(rows.size() + 2)) * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(13 * scale));
        p.setFont(font);
        p.setPen(Qt::black);
        draw_rows(p, rows, scale);
    }
    Writer w(path);
    w.painter.drawImage(QRectF(0, 0, kWidth, image.height() / scale), image);
}

void write_empty_pdf(const QString& path) {
    QPDF pdf;
    pdf.emptyPDF();
    const std::string file = path.toStdString();  // the writer keeps the pointer until write()
    QPDFWriter w(pdf, file.c_str());
    w.write();
}

void set_rotation(const QString& path, int degrees) {
    change_pages(path, [&](QPDFObjectHandle page) { page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees)); });
}

void set_crop_box(const QString& path, const QRectF& box) {
    change_pages(path, [&](QPDFObjectHandle page) {
        // QRectF's top is its smaller y and so becomes the lower edge: QRectF(50, 100, 200, 300)
        // gives [50 100 250 400].
        page.replaceKey("/CropBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                        box.left(), box.top(), box.right(), box.bottom())));
    });
}

void write_script(const QString& path, const QString& body) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write script");
    f.write("#!/bin/sh\n");
    f.write(body.toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
}

QByteArray hand_made_pdf(const QList<QByteArray>& objects) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the padding and the space before the newline. The
    // first object lies at offset 9, right after the header.
    for (const qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace fixtures
