/*
 * Widths are raised to what a text needs, or the text is shortened to the width at hand. For
 * raising, a child object of the watched widget measures through the current font and style, and
 * measures again when either is set. For shortening, the shown text is always worked out anew from
 * the whole text, never from an earlier shortened one. Comparing the two decides the tooltip: when
 * they are equal there is nothing to add.
 */
#include "ui/text_fit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <QTableView>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace belvaro::ui {

namespace {

// Runs `fit` now and whenever the watched widget's font or style is set.
class RefitOnStyle : public QObject {
public:
    // The watched widget is the parent, so this object and its callback end with it; the callback
    // may therefore hold a plain pointer to that widget.
    RefitOnStyle(QWidget* watched, std::function<void()> fit) : QObject(watched), fit_(std::move(fit)) {
        watched->installEventFilter(this);
        fit_();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            fit_();
            break;
        default:
            break;
        }
        // The base filter returns false, so the widget still gets the event; the filter only
        // listens.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fit_;
};

// The header's own measures of its titles; the room of the sort arrow only
// where the arrow shows.
std::vector<int> title_widths(QHeaderView* header) {
    std::vector<int> out(size_t(header->count()));
    const bool arrow = header->isSortIndicatorShown();
    // While the indicator is shown, the header adds the arrow's room to the hint of any section
    // asked for. It is hidden for the first pass and only the sorted section is measured again, so
    // the other columns don't grow for an arrow they lack.
    if (arrow) header->setSortIndicatorShown(false);
    for (int c = 0; c < header->count(); ++c) out[size_t(c)] = header->sectionSizeHint(c);
    if (arrow) {
        header->setSortIndicatorShown(true);
        const int sorted = header->sortIndicatorSection();
        if (sorted >= 0 && sorted < header->count()) out[size_t(sorted)] = header->sectionSizeHint(sorted);
    }
    return out;
}

// Asks the view's style for the width of each text as a cell, padding included, and returns the
// widest, or 0 for an empty list. The option announces text only, so room for an icon or check box
// is not counted.
int cell_width(const QTableView* view, const QStringList& cell_texts) {
    int need = 0;
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.widget = view;
    opt.font = view->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    for (const QString& text : cell_texts) {
        opt.text = text;
        need = std::max(need, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), view).width());
    }
    return need;
}

}  // namespace

void keep_columns_fitting(QTableView* view, std::map<int, QStringList> cell_texts) {
    // The callback owns the texts and reads the header's sections at each run, so columns that
    // appear later are measured at the next font, style or sort change.
    const auto fit = [view, texts = std::move(cell_texts)] {
        QHeaderView* header = view->horizontalHeader();
        const std::vector<int> titles = title_widths(header);
        for (int c = 0; c < header->count(); ++c) {
            if (header->sectionResizeMode(c) == QHeaderView::Stretch) continue;
            const auto found = texts.find(c);
            const int need = std::max(titles[size_t(c)], found == texts.end() ? 0 : cell_width(view, found->second));
            // Columns only grow: with a need of 120, a width of 100 becomes 120 and a width of 150
            // stays, even after a change to a smaller font.
            if (need > header->sectionSize(c)) header->resizeSection(c, need);
        }
    };
    auto* refit = new RefitOnStyle(view->horizontalHeader(), fit);
    // Sorting by another column puts the arrow beside that title.
    QObject::connect(view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, refit, fit);
}

void keep_placeholder_whole(QLineEdit* edit) {
    new RefitOnStyle(edit, [edit] {
        // What the line edit adds around its text (frame, padding, margins),
        // taken from its own size hint of 17 characters.
        const QFontMetrics fm(edit->font());
        // With an "x" 7 pixels wide and a hint of 131, 131 - 119 leaves 12 around the text; a
        // placeholder of 140.3 then counts as 142, and the minimum width becomes 154.
        const int around = edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
        // Whole pixels up: the placeholder is shortened when a fraction is missing.
        const int text = int(std::ceil(QFontMetricsF(edit->font()).horizontalAdvance(edit->placeholderText()))) + 1;
        edit->setMinimumWidth(text + std::max(around, 0));
    });
}

// ---- Shortened texts -------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString& text, bool whole_as_tooltip, QWidget* parent)
    : QLabel(parent), whole_as_tooltip_(whole_as_tooltip) {
    // Plain text keeps "<" and "&" literal, so measured and drawn text agree and shortening can't
    // cut through markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    set_full_text(text);
}

void ElidedLabel::set_full_text(const QString& text) {
    full_ = text;
    refit();
    // The hints depend on the whole text, which can change while the shown text stays the same;
    // the layout must be told here.
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    // The label's own measure, widened from the text shown to the whole text.
    QSize size = QLabel::sizeHint();
    const QFontMetrics fm(font());
    // A hint of 44 for a shown text 40 wide and a whole text 100 wide gives 104. The result
    // doesn't depend on how far the text is shortened now, so refit doesn't change the width the
    // label asks for.
    size.setWidth(size.width() - fm.horizontalAdvance(text()) + fm.horizontalAdvance(full_));
    size.rheight() += empty_line_shortfall();
    return size;
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    // A text narrower than "…" itself needs only its own width, hence the smaller of the two.
    return {std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("…")) + 2 * margin()),
            QLabel::minimumSizeHint().height() + empty_line_shortfall()};
}

int ElidedLabel::empty_line_shortfall() const {
    // Qt measures an empty label a little lower than one with a line of text.
    if (!text().isEmpty()) return 0;
    const QFontMetrics fm(font());
    return std::max(0, fm.boundingRect(0, 0, 2000, 2000, int(alignment()), QStringLiteral("X")).height() - fm.height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refit();
}

void ElidedLabel::refit() {
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = QFontMetrics(font()).elidedText(full_, Qt::ElideRight, std::max(room, 0));
    // Setting an equal text again would only cause needless layout and repaint work.
    if (shown != text()) setText(shown);
    // Each refit replaces the tooltip, so one set from outside does not last.
    setToolTip(whole_as_tooltip_ && shown != full_ ? full_ : QString());
}

ElidingComboBox::ElidingComboBox(bool whole_as_tooltip, QWidget* parent)
    : QComboBox(parent), whole_as_tooltip_(whole_as_tooltip) {
    connect(this, &QComboBox::currentTextChanged, this, [this] { update_tooltip(); });
}

// Painting and the tooltip both use this result, so the tooltip can't disagree with what is drawn.
QString ElidingComboBox::shown_text() const {
    if (isEditable()) return currentText();
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) opt.currentText = placeholderText();
    // The room the style gives the text: the field beside the arrow, less the
    // icon and the pixel the common style keeps free on each side.
    int room = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width() - 2;
    // A field of 120 pixels leaves 118; an icon 16 wide takes 20 more, leaving 98 for the text.
    if (!opt.currentIcon.isNull()) room -= opt.iconSize.width() + 4;
    return QFontMetrics(font()).elidedText(opt.currentText, Qt::ElideRight, std::max(room, 0));
}

void ElidingComboBox::paintEvent(QPaintEvent* event) {
    if (isEditable()) return QComboBox::paintEvent(event);
    // As the box paints itself, with the text shortened to its room.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (currentIndex() < 0 && !placeholderText().isEmpty())
        opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
    // Replaced last, because initStyleOption filled in the unshortened text; shown_text already
    // chooses the placeholder when no item is current.
    opt.currentText = shown_text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void ElidingComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    update_tooltip();
}

void ElidingComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) update_tooltip();
}

void ElidingComboBox::update_tooltip() {
    // Without the flag the tooltip is never touched here, so the caller may set one.
    if (!whole_as_tooltip_) return;
    const QString whole = currentText();
    // With no current item, the shown placeholder differs from the empty current text, but the
    // tooltip becomes that empty text, so none appears.
    setToolTip(!isEditable() && shown_text() != whole ? whole : QString());
}

// ---- Shortened cells ---------------------------------------------------------

QString WholeTextTips::shown_text(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The copy is filled from the index first, since an icon or check box in the cell reduces the
    // text's room.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The room the style draws the text in, less the margin it keeps on each side.
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).width() -
                     2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
    return opt.fontMetrics.elidedText(opt.text, opt.textElideMode, std::max(room, 0));
}

bool WholeTextTips::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index) {
    // Other help events, invalid indexes and cells with their own tooltip keep the standard
    // handling.
    if (event->type() != QEvent::ToolTip || !index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString whole = index.data(Qt::DisplayRole).toString();
    const QString tip = shown_text(option, index) != whole ? whole : QString();
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);  // "" hides it
    event->setAccepted(!tip.isEmpty());
    return !tip.isEmpty();
}

}  // namespace belvaro::ui
