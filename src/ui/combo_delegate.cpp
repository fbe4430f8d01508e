#include "ui/combo_delegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

namespace belvaro::ui {

namespace {

// A cell's drop-down: its list is never narrower than its widest entry,
// however narrow the column.
class CellCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        QAbstractItemView* list = view();
        list->ensurePolished();
        int need = list->sizeHintForColumn(0) + 2 * list->frameWidth();
        if (count() > maxVisibleItems()) need += list->verticalScrollBar()->sizeHint().width();
        list->setMinimumWidth(need);
        if (QWidget* popup = list->parentWidget()) {
            int around = 0;
            if (const auto* frame = qobject_cast<QFrame*>(popup)) around += 2 * frame->frameWidth();
            if (const QLayout* layout = popup->layout())
                around += layout->contentsMargins().left() + layout->contentsMargins().right();
            popup->setMinimumWidth(need + around);
        }
        QComboBox::showPopup();
    }
};

}  // namespace

ComboDelegate::ComboDelegate(ComboItemsFn items_fn, bool editable, QObject* parent)
    : QStyledItemDelegate(parent), items_fn_(std::move(items_fn)), editable_(editable) {}

QWidget* ComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new CellCombo(parent);
    box->setObjectName(QStringLiteral("ComboEditor"));
    box->setEditable(editable_);
    // Enter in the edit field must leave the typed text a text: an item added
    // for it would carry no value.
    box->setInsertPolicy(QComboBox::NoInsert);
    if (items_fn_)
        for (const ComboItem& item : items_fn_()) box->addItem(item.label, item.value);
    auto* self = const_cast<ComboDelegate*>(this);
    connect(box, &QComboBox::activated, self, [self, box](int) {
        Q_EMIT self->commitData(box);
        Q_EMIT self->closeEditor(box);
    });
    return box;
}

void ComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) return;
    const QVariant value = index.data(Qt::EditRole);
    const QString text = value.toString();
    int found = -1;
    for (int i = 0; i < box->count() && found < 0; ++i)
        if (box->itemData(i) == value) found = i;
    for (int i = 0; i < box->count() && found < 0; ++i)
        if (box->itemText(i) == text) found = i;
    if (found >= 0) {
        box->setCurrentIndex(found);
    } else {
        // Nothing current: leaving the editor without a choice writes nothing.
        box->setCurrentIndex(-1);
        if (box->isEditable()) box->setEditText(text);
    }
    // Opened once per editor (the view fills an open editor again when its
    // row changes), as soon as it is on screen: the view shows it after this call.
    if (box->property("popup_opened").toBool()) return;
    box->setProperty("popup_opened", true);
    QTimer::singleShot(0, box, [box] {
        if (box->isVisible()) box->showPopup();
    });
}

void ComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) return;
    const int current = box->currentIndex();
    if (box->isEditable()) {
        const QString label = current >= 0 ? box->itemText(current) : QString();
        if (box->currentText() != label) {
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
    }
    if (current >= 0) model->setData(index, box->itemData(current), Qt::EditRole);
}

}  // namespace belvaro::ui
