#pragma once
// Receipt PDFs made in the tests: with a text layer (labels left, amounts
// right-aligned), image-only (text drawn into an image on the page), without
// pages, and turned or cropped afterwards.
#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fixtures {

using Row = std::pair<QString, QString>;  // label on the left, amount right-aligned

// An A4 receipt with a text layer: one row per line, from the top.
void write_receipt_pdf(const QString& path, const std::vector<Row>& rows, int pages = 1);

// Lines of text at positions in points from the top-left of an A4 page.
struct Placed {
    QPointF at;
    QString text;
};
void write_placed_pdf(const QString& path, const std::vector<Placed>& items);

// An A4 page carrying only an image of the rows (no text layer).
void write_image_pdf(const QString& path, const std::vector<Row>& rows);

// A PDF without any page.
void write_empty_pdf(const QString& path);

// Sets /Rotate on every page.
void set_rotation(const QString& path, int degrees);
// Sets /CropBox on every page (PDF user space: origin bottom-left, points).
void set_crop_box(const QString& path, const QRectF& box);

// A PDF written by hand from its objects, numbered from 1 (the first is the
// catalog), with a correct cross-reference table.
QByteArray hand_made_pdf(const QList<QByteArray>& objects);

// An executable shell script (a fake external program).
void write_script(const QString& path, const QString& body);

}  // namespace fixtures
