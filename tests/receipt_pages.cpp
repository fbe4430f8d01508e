/*
 * Draws lines of text onto A4 pages with Qt's PDF writer, or writes plain text under a name a test
 * chooses, and throws std::runtime_error when the target cannot be opened.
 */
#include "receipt_pages.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <stdexcept>

namespace fixtures {

void write_pages_pdf(const QString& path, const QStringList& pages) {
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dpi one unit is one point, so baselines lie at 50, 65, 80. Lines do not wrap or move
    // to a new page: the 54th, at 845, is below A4's 842 points.
    pdf.setResolution(72);
    QPainter painter;
    if (!painter.begin(&pdf)) throw std::runtime_error("cannot write " + path.toStdString());
    // No ligatures: "fi" must stay two letters in the text layer.
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    font.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) pdf.newPage();
        double y = 50.0;
        for (const QString& line : pages[i].split(QLatin1Char('\n'))) {
            painter.drawText(QPointF(40.0, y), line);
            y += 15.0;
        }
    }
    painter.end();
}

void write_junk_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    f.write("this is not a PDF file at all\n");
}

}  // namespace fixtures
