#include "ui/text_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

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
    if (arrow) header->setSortIndicatorShown(false);
    for (int c = 0; c < header->count(); ++c) out[size_t(c)] = header->sectionSizeHint(c);
    if (arrow) {
        header->setSortIndicatorShown(true);
        const int sorted = header->sortIndicatorSection();
        if (sorted >= 0 && sorted < header->count()) out[size_t(sorted)] = header->sectionSizeHint(sorted);
    }
    return out;
}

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
    const auto fit = [view, texts = std::move(cell_texts)] {
        QHeaderView* header = view->horizontalHeader();
        const std::vector<int> titles = title_widths(header);
        for (int c = 0; c < header->count(); ++c) {
            if (header->sectionResizeMode(c) == QHeaderView::Stretch) continue;
            const auto found = texts.find(c);
            const int need = std::max(titles[size_t(c)], found == texts.end() ? 0 : cell_width(view, found->second));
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
        const int around = edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
        // Whole pixels up: the placeholder is shortened when a fraction is missing.
        const int text = int(std::ceil(QFontMetricsF(edit->font()).horizontalAdvance(edit->placeholderText()))) + 1;
        edit->setMinimumWidth(text + std::max(around, 0));
    });
}

}  // namespace belvaro::ui
