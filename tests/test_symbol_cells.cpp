// The status cell painter draws its symbol from a pixmap; the cell must look
// as the style draws the same text.
#include "ui/symbol_cells.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

namespace belvaro::ui {
namespace {

struct Painted {
    QImage image;
    int ink = 0;  // pixels other than the background's
};

// Paints one cell off-screen through the delegate, 30 pixels high, so two delegates can be
// compared by their images alone.
Painted paint_cell(const QStyledItemDelegate& delegate, QTableView& view, const QModelIndex& index, int width,
                   bool selected) {
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.widget = &view;
    opt.font = view.font();
    opt.rect = QRect(0, 0, width, 30);
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.textElideMode = Qt::ElideRight;
    opt.state |= QStyle::State_Active | QStyle::State_Enabled;
    if (selected) opt.state |= QStyle::State_Selected;
    Painted out{QImage(opt.rect.size(), QImage::Format_ARGB32_Premultiplied)};
    out.image.fill(Qt::white);
    QPainter p(&out.image);
    delegate.paint(&p, opt, index);
    // The painter must let go of the image before its pixels are read and the struct is handed
    // back.
    p.end();
    // The top right corner stands for the background: the text is left-aligned, and the fill is
    // the item's or the selection's colour, not the white set above.
    const QRgb ground = out.image.pixel(width - 1, 0);
    for (int y = 0; y < out.image.height(); ++y)
        for (int x = 0; x < out.image.width(); ++x) out.ink += out.image.pixel(x, y) != ground;
    return out;
}

// Counts pixels where a colour channel is off by more than 64, so slight antialiasing differences
// pass. Walks the size of a; b must be at least as large.
int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                 std::abs(qBlue(p) - qBlue(q)) > 64;
        }
    return n;
}

TEST(SymbolCells, LookAsTheStyleDrawsTheSameText) {
    QStandardItemModel model(1, 1);
    QTableView view;
    view.setModel(&model);
    QStyledItemDelegate plain;
    const std::unique_ptr<QStyledItemDelegate> cells(symbol_cell_delegate(nullptr));
    const QModelIndex index = model.index(0, 0);
    struct Case {
        const char* text;
        int width;
        bool selected;
    };
    // One text comes at 160 and at 70 pixels, to cover a cell too narrow for it; the last has no
    // symbol in front.
    for (const Case& c : {Case{"\u2713  OK", 125, false}, Case{"\u26A0  Prüfen", 125, true},
                          Case{"\U0001F4C5  Anderer Monat", 160, false}, Case{"\U0001F50D  Wird gelesen\u2026", 160, true},
                          Case{"\u23F3  Wartet", 125, false}, Case{"\U0001F4C5  Anderer Monat", 70, false},
                          Case{"ohne Zeichen davor", 125, true}}) {
        SCOPED_TRACE(c.text);
        model.setData(index, QString::fromUtf8(c.text));
        model.setData(index, QColor(Qt::darkRed), Qt::ForegroundRole);
        model.setData(index, QColor(0xe8, 0xf5, 0xe9), Qt::BackgroundRole);  // as every status cell has
        const Painted want = paint_cell(plain, view, index, c.width, c.selected);
        const Painted got = paint_cell(*cells, view, index, c.width, c.selected);
        // Two blank cells would also match, so the reference must show real drawing first.
        ASSERT_GT(want.ink, 100);
        // Drawn as the style draws it, up to a few antialiased pixels; the
        // smallest symbol alone (⚠ on a selection) covers some 25.
        EXPECT_LE(differing(want.image, got.image), 8) << "of " << want.ink << " drawn";
        // Catches a symbol painted too faintly for the threshold of 64: with 200 pixels wanted, at
        // least 151 must be there.
        EXPECT_GT(got.ink, want.ink * 3 / 4);
    }
}

}  // namespace
}  // namespace belvaro::ui
