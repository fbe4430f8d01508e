#pragma once
// Fixture PDFs for the stamp and account-document tests: receipts drawn with
// QPdfWriter, changed with qpdf (rotation, boxes, extra content), and read
// back with Poppler.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>
#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

// A PDF of `pages` A4 pages, page k showing "<text> k". With `noise_px` > 0
// every page also carries a noise image of that many pixels square, which no
// compression shrinks.
inline QByteArray receipt_pdf(int pages, const QString& text = QStringLiteral("Receipt"), int noise_px = 0,
                              quint32 seed = 1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QRandomGenerator rng(seed);
    for (int p = 1; p <= pages; ++p) {
        if (p > 1) writer.newPage();
        painter.setFont(QFont(QStringLiteral("Helvetica"), 14));
        painter.drawText(QPointF(72, 120), text + QLatin1Char(' ') + QString::number(p));
        if (noise_px > 0) {
            QImage img(noise_px, noise_px, QImage::Format_RGB32);
            for (int y = 0; y < noise_px; ++y) {
                auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
                for (int x = 0; x < noise_px; ++x) line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
            }
            painter.drawImage(QRectF(72, 200, 300, 300), img);
        }
    }
    painter.end();
    return bytes;
}

// Opens `bytes` with qpdf, lets `edit` change the document, writes it back.
inline QByteArray qpdf_edit(const QByteArray& bytes, const std::function<void(QPDF&)>& edit) {
    QPDF pdf;
    pdf.processMemoryFile("fixture", bytes.constData(), static_cast<size_t>(bytes.size()));
    edit(pdf);
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto buf = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buf->getBuffer()), static_cast<qsizetype>(buf->getSize()));
}

inline QPDFObjectHandle page(QPDF& pdf, int index) {
    return pdf.getAllPages().at(static_cast<size_t>(index));
}

inline QPDFObjectHandle box(double a, double b, double c, double d) {
    return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
        QPDFObjectHandle::newReal(a, 3), QPDFObjectHandle::newReal(b, 3), QPDFObjectHandle::newReal(c, 3),
        QPDFObjectHandle::newReal(d, 3)});
}

// Page `index` gets its own /Rotate entry.
inline QByteArray with_rotate(const QByteArray& bytes, int index, int degrees) {
    return qpdf_edit(bytes, [&](QPDF& pdf) {
        fixtures::page(pdf, index).replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
    });
}

// The rotation is set on the page tree's root and inherited by every page.
inline QByteArray with_inherited_rotate(const QByteArray& bytes, int degrees) {
    return qpdf_edit(bytes, [&](QPDF& pdf) {
        for (QPDFObjectHandle p : pdf.getAllPages()) p.removeKey("/Rotate");
        pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
    });
}

// The first page's media box becomes [0 -842 595 0], its content moved along.
inline void move_media_box_below_origin(QPDF& pdf) {
    QPDFObjectHandle p = page(pdf, 0);
    p.replaceKey("/MediaBox", box(0, -842, 595, 0));
    QPDFPageObjectHelper(p).addPageContents(QPDFObjectHandle::newStream(&pdf, "1 0 0 1 0 -842 cm\n"), true);
}
inline QByteArray with_media_box_below_origin(const QByteArray& bytes) {
    return qpdf_edit(bytes, move_media_box_below_origin);
}

inline void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw std::runtime_error("fixture write");
}

inline std::unique_ptr<Poppler::Document> open(const QByteArray& bytes) {
    return Poppler::Document::loadFromData(bytes);
}
inline std::unique_ptr<Poppler::Document> open(const QString& path) { return Poppler::Document::load(path); }

struct Words {
    QString text;   // words joined by blanks
    QRectF bounds;  // union of their boxes, points from the visible box's top-left
};

// The stamp on a page: the word "Nr." near the top edge and the words on its
// line behind it (a "Nr." further down, as in a cover's table, is no stamp).
inline std::optional<Words> stamp_on(Poppler::Page& page, const QString& marker = QStringLiteral("Nr.")) {
    auto boxes = page.textList();
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i]->text() != marker || boxes[i]->boundingBox().top() > 40) continue;
        Words w{boxes[i]->text(), boxes[i]->boundingBox()};
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            if (std::abs(boxes[j]->boundingBox().center().y() - w.bounds.center().y()) > 2) break;
            w.text += QLatin1Char(' ') + boxes[j]->text();
            w.bounds = w.bounds.united(boxes[j]->boundingBox());
        }
        return w;
    }
    return std::nullopt;
}

// All text of a page.
inline QString page_text(Poppler::Page& page) {
    QStringList words;
    for (const auto& b : page.textList()) words << b->text();
    return words.join(QLatin1Char(' '));
}

// `qpdf --check` of a file: true when qpdf finds neither errors nor warnings.
inline bool qpdf_check(const QString& path, QString* output = nullptr) {
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    p.waitForFinished(60000);
    if (output) *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A written document: `qpdf --check` must pass on it; then it is opened.
inline std::unique_ptr<Poppler::Document> open_checked(const QString& path) {
    QString output;
    if (!qpdf_check(path, &output)) ADD_FAILURE() << "qpdf --check " << path.toStdString() << ": " << output.toStdString();
    return open(path);
}

}  // namespace fixtures
