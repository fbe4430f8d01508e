#pragma once
// The receipts table's filter and sort proxy: the search text and status
// filter, the receipt held through an edit and the sort keys kept per row.
#include "project.h"
#include "ui/belege_model.h"

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <optional>
#include <vector>

namespace belvaro::ui {

class ProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    ProxyModel();

    // Stores the search text lower-cased and trimmed and the status ("" =
    // all), then filters every row again; nothing when both are as stored.
    void set_filter(const QString& text, const QString& status);
    const QString& filter_text() const { return text_; }
    const QString& filter_status() const { return status_; }

    // The receipt being edited: it passes the filter whatever it now holds,
    // so an edit never takes it out of the table, until release (the user
    // chose another row), a new filter or search text, or another month (a
    // reset of the table). Rows read or removed meanwhile keep it; removed
    // itself, nothing is held.
    void hold(const ReceiptEntry* entry);
    void release();
    const ReceiptEntry* held() const { return held_; }
    // Releases the held receipt whenever another row (or none) becomes current.
    void release_on_leaving(QItemSelectionModel* selection);
    // A choice of row (a click, a key, a row the page selects) is made whole
    // over the rows as they stand: another row that becomes current meanwhile
    // lets the held receipt go only when the outermost choice ends, so the
    // view's current row and selection both name the row chosen. end_choice
    // is true when it let the held receipt go; a receipt chosen again before
    // the end stays held.
    void begin_choice();
    bool end_choice();

    // An edit of a receipt's cell holds that receipt (see hold) before it
    // changes; a refused edit changes no hold but that of the receipt itself
    // when nothing was held.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // The row of this proxy the last edit was made in, as it stood before
    // the edit moved it (-1 before any edit).
    int edited_row() const { return edited_row_; }

    // Connects the sort-key cache to `source` ahead of the proxy's own
    // handling of its changes, so no comparison sees a stale key.
    void setSourceModel(QAbstractItemModel* source) override;
    // A sort asked for reads every key afresh once.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // True while a sort asked for (a click on a column header) lays the rows out anew.
    bool sorting() const { return sorting_; }
    // True while a change of the source's rows is handled and the row
    // `proxy_row` is among them with another sort key than before: it goes
    // to another place of the sort.
    bool moves(int proxy_row) const;

    // What the row `proxy_row` holds (a receipt, a file being read, nothing).
    RowObject row_object(int proxy_row) const;
    // The row of this proxy that holds that very receipt or file; -1 when
    // the table does not show it.
    int row_of(const RowObject& object) const;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The sort key of a source cell, read once per row and column and kept
    // until that row changes (dataChanged) or the rows move (insert, remove,
    // reset, layout change).
    struct CachedKey {
        bool filled = false;
        bool is_key = false;
        SortKey key;
        QString text;  // the value's text form, compared when not both are keys
    };
    const CachedKey& cached_key(const QModelIndex& source) const;
    // The search text of a receipt's row, built once and kept like the keys.
    const QString& cached_search_text(int source_row, const ReceiptEntry& entry) const;
    void forget_rows(int first, int last);
    void forget_all();
    // Notes the source rows from `first` to `last` whose key in the sort
    // column is no longer the one kept.
    void note_moving(int first, int last);
    // The rank of every source row's key in `column` (equal keys, equal
    // rank), so that a sort or a filter change compares two numbers. Kept
    // until a key changes; lessThan compares the keys themselves meanwhile.
    void rank_rows(int column);
    static bool key_less(const CachedKey& left, const CachedKey& right);

    QString text_;
    QString status_;
    int edited_row_ = -1;
    const ReceiptEntry* held_ = nullptr;  // compared by address only, never read
    // The receipt of a row of this proxy, null for none or a pending row.
    const ReceiptEntry* entry_of(const QModelIndex& index) const;
    QItemSelectionModel* leaving_ = nullptr;  // the selection release_on_leaving follows
    int choosing_ = 0;
    bool leave_pending_ = false;
    mutable int keys_column_ = -1;
    mutable std::vector<CachedKey> keys_;  // by source row
    int ranks_column_ = -1;
    std::vector<int> ranks_;  // by source row
    mutable std::vector<std::optional<QString>> search_;  // by source row
    std::vector<QMetaObject::Connection> source_links_;
    bool sorting_ = false;
    std::vector<int> moving_;  // source rows, ascending
};

// The text a receipt is searched in: vendor, category, note, account number,
// file name and the gross with two decimals, joined by blanks, lower-cased.
QString search_text(const ReceiptEntry& e);

}  // namespace belvaro::ui
