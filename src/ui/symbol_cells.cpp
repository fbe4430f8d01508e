#include "ui/symbol_cells.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyledItemDelegate>

namespace belvaro::ui {

namespace {

const QString kGap = QStringLiteral("  ");
constexpr qsizetype kMostPixmaps = 256;  // a few symbols in a few colours; more means a fault

class SymbolCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // One symbol: one character or a surrogate pair, then the gap.
        const qsizetype gap = opt.text.indexOf(kGap);
        const auto horizontal = opt.displayAlignment & Qt::AlignHorizontal_Mask;
        if (gap < 1 || gap > 2 || opt.direction == Qt::RightToLeft ||
            (horizontal != Qt::AlignLeft && horizontal != Qt::AlignLeading) ||
            (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)) ||
            (opt.features & QStyleOptionViewItem::WrapText)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = opt.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QString symbol = opt.text.left(gap);
        const QString rest = opt.text.mid(gap);
        // Where the style would put the text, and the cell's background and
        // selection as they are with the text (a selection may cover the
        // text alone); then the rest of the cell, its focus frame, without
        // the text and without painting the background over the selection.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        QStyleOptionViewItem frame = opt;
        frame.text.clear();
        frame.backgroundBrush = Qt::NoBrush;
        style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, widget);

        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
        const QColor color =
            opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        const QFontMetricsF metrics(opt.font);
        const qreal advance = metrics.horizontalAdvance(symbol);
        qreal top = area.top();
        if (opt.displayAlignment & Qt::AlignVCenter) top += (area.height() - metrics.height()) / 2;
        else if (opt.displayAlignment & Qt::AlignBottom) top = area.bottom() + 1 - metrics.height();
        const QPointF baseline(area.left(), top + metrics.ascent());

        painter->save();
        painter->setClipRect(area, Qt::IntersectClip);
        const Drawn& drawn = pixmap(symbol, opt.font, color, painter->device()->devicePixelRatioF());
        painter->drawPixmap(baseline + drawn.offset, drawn.pixmap);
        painter->setFont(opt.font);
        painter->setPen(color);
        const qreal room = qMax<qreal>(0, area.width() - advance);
        painter->drawText(baseline + QPointF(advance, 0), metrics.elidedText(rest, opt.textElideMode, room));
        painter->restore();
    }

private:
    struct Drawn {
        QPixmap pixmap;
        QPointF offset;  // of its top left corner from the symbol's origin on the baseline
    };

    const Drawn& pixmap(const QString& symbol, const QFont& font, const QColor& color, qreal ratio) const {
        const QString key = symbol + QLatin1Char('|') + font.key() + QLatin1Char('|') +
                            QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(ratio);
        if (const auto it = drawn_.constFind(key); it != drawn_.cend()) return *it;
        if (drawn_.size() >= kMostPixmaps) drawn_.clear();
        const QFontMetricsF metrics(font);
        // The glyph may reach past the line (a colour emoji often does).
        const QRectF box = metrics.boundingRect(symbol).united(
            QRectF(0, -metrics.ascent(), metrics.horizontalAdvance(symbol), metrics.height()));
        const QRect whole = box.toAlignedRect();
        QPixmap pixmap((QSizeF(whole.size()) * ratio).toSize());
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QPointF(-whole.left(), -whole.top()), symbol);
        p.end();
        return *drawn_.insert(key, Drawn{pixmap, QPointF(whole.topLeft())});
    }

    mutable QHash<QString, Drawn> drawn_;
};

}  // namespace

QStyledItemDelegate* symbol_cell_delegate(QObject* parent) { return new SymbolCells(parent); }

}  // namespace belvaro::ui
