#pragma once
// A table-cell editor that offers a drop-down of (label, value) items from a
// supplier called anew for every edit, opens its list at once and writes the
// chosen item's value (or, when typing is allowed, the typed text) as soon as
// an item is chosen.
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <vector>

namespace belvaro::ui {

struct ComboItem {
    QString label;
    QVariant value;
    bool operator==(const ComboItem&) const = default;
};
using ComboItems = std::vector<ComboItem>;
using ComboItemsFn = std::function<ComboItems()>;

class ComboDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ComboDelegate(ComboItemsFn items_fn, bool editable = false, QObject* parent = nullptr);

    // A QComboBox filled from items_fn; a choice commits and closes it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // Selects the item whose value, else whose label, equals the cell's edit
    // value; an editable box shows an unmatched value as its text, a plain
    // one then has no current item. Opens the list.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Writes the typed text when it differs from the current item's label
    // (editable box), else the current item's value, else nothing.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    bool editable() const { return editable_; }

protected:
    ComboItemsFn items_fn_;
    bool editable_ = false;
};

}  // namespace belvaro::ui
