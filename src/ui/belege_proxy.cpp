#include "ui/belege_proxy.h"

#include "money.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <utility>

namespace belvaro::ui {

QString search_text(const ReceiptEntry& e) {
    const QStringList fields{e.vendor, e.category, e.note, e.account, e.source_filename, fixed_text_q(e.brutto, 2)};
    return fields.join(QLatin1Char(' ')).toLower();
}

namespace {
// A change of at least this many rows at once ranks the rows afresh.
constexpr int kRankFromRows = 64;
}  // namespace

ProxyModel::ProxyModel() : QSortFilterProxyModel(nullptr) { setSortRole(Qt::UserRole); }

void ProxyModel::set_filter(const QString& text, const QString& status) {
    const QString lowered = text.toLower().trimmed();
    if (lowered == text_ && status == status_) return;
    text_ = lowered;
    status_ = status;
    held_ = nullptr;
    // Filtered and sorted afresh in one go: rows let through one by one would
    // each shift the whole mapping.
    if (sortColumn() >= 0) rank_rows(sortColumn());
    invalidate();
}

void ProxyModel::hold(const ReceiptEntry* entry) {
    if (entry == held_) return;
    const bool other_held = held_ != nullptr;
    held_ = entry;
    // The receipt held before is filtered again (it no longer is current).
    if (other_held) invalidateRowsFilter();
}

void ProxyModel::release() {
    if (!held_) return;
    held_ = nullptr;
    invalidateRowsFilter();
}

const ReceiptEntry* ProxyModel::entry_of(const QModelIndex& index) const {
    const auto* model = qobject_cast<const EntriesModel*>(sourceModel());
    return model && index.isValid() ? model->entry_at(mapToSource(index).row()) : nullptr;
}

void ProxyModel::release_on_leaving(QItemSelectionModel* selection) {
    leaving_ = selection;
    connect(selection, &QObject::destroyed, this, [this] { leaving_ = nullptr; });
    connect(selection, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!held_ || entry_of(current) == held_) return;
        if (choosing_ > 0)
            leave_pending_ = true;
        else
            release();
    });
}

void ProxyModel::begin_choice() { ++choosing_; }

bool ProxyModel::end_choice() {
    if (choosing_ > 0 && --choosing_ > 0) return false;
    if (!std::exchange(leave_pending_, false) || !held_) return false;
    if (leaving_ && entry_of(leaving_->currentIndex()) == held_) return false;
    release();
    return true;
}

bool ProxyModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const QModelIndex source = mapToSource(index);
    if (!source.isValid()) return false;
    const auto* model = qobject_cast<const EntriesModel*>(sourceModel());
    const ReceiptEntry* entry = model && role == Qt::EditRole ? model->entry_at(source.row()) : nullptr;
    const ReceiptEntry* before = held_;
    edited_row_ = index.row();
    // Held first: the rows this lets go may move `index`, not `source`.
    if (entry) hold(entry);
    const bool taken = sourceModel()->setData(source, value, role);
    // Unchanged, the row passes the filter as it did.
    if (!taken && !before) held_ = nullptr;
    return taken;
}

bool ProxyModel::filterAcceptsRow(int source_row, const QModelIndex&) const {
    const auto* model = qobject_cast<const EntriesModel*>(sourceModel());
    if (!model) return true;
    const ReceiptEntry* entry = model->entry_at(source_row);
    if (!entry || entry == held_) return true;
    if (!status_.isEmpty() && entry->status != status_) return false;
    if (text_.isEmpty()) return true;
    return cached_search_text(source_row, *entry).contains(text_);
}

const QString& ProxyModel::cached_search_text(int source_row, const ReceiptEntry& entry) const {
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    if (search_.size() != size_t(rows)) search_.assign(size_t(rows), std::nullopt);
    std::optional<QString>& slot = search_[size_t(source_row)];
    if (!slot) slot = search_text(entry);
    return *slot;
}

void ProxyModel::setSourceModel(QAbstractItemModel* source) {
    for (const auto& link : source_links_) disconnect(link);
    source_links_.clear();
    forget_all();
    held_ = nullptr;
    if (source) {
        const auto all = [this] { forget_all(); };
        source_links_ = {
            connect(source, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& tl, const QModelIndex& br) {
                        note_moving(tl.row(), br.row());
                        forget_rows(tl.row(), br.row());
                        // Many rows changed: the proxy re-sorts them all, so
                        // ranks pay already.
                        if (br.row() - tl.row() >= kRankFromRows && sortColumn() >= 0) rank_rows(sortColumn());
                    }),
            connect(source, &QAbstractItemModel::rowsInserted, this, all),
            connect(source, &QAbstractItemModel::rowsRemoved, this,
                    [this] {
                        forget_all();
                        // Gone from the month: its address may come back as another receipt.
                        const auto* model = qobject_cast<const EntriesModel*>(sourceModel());
                        if (held_ && (!model || model->row_of(held_) < 0)) held_ = nullptr;
                    }),
            connect(source, &QAbstractItemModel::rowsMoved, this, all),
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { held_ = nullptr; }),
            connect(source, &QAbstractItemModel::modelReset, this, all),
            connect(source, &QAbstractItemModel::layoutChanged, this, all),
        };
    }
    QSortFilterProxyModel::setSourceModel(source);
    // After the proxy's own handling: the rows changed have their places.
    if (source)
        source_links_.push_back(connect(source, &QAbstractItemModel::dataChanged, this, [this] { moving_.clear(); }));
}

void ProxyModel::sort(int column, Qt::SortOrder order) {
    // Keys and ranks stay while the rows stay: a change of the table's rows
    // forgets them (setSourceModel's links), so sorting again by a column,
    // or the other way round, sorts by the ranks already there.
    if (column >= 0) rank_rows(column);
    const bool was = std::exchange(sorting_, true);
    QSortFilterProxyModel::sort(column, order);
    sorting_ = was;
}

void ProxyModel::note_moving(int first, int last) {
    moving_.clear();
    const int column = sortColumn();
    const auto* entries = qobject_cast<const EntriesModel*>(sourceModel());
    if (column < 0 || first < 0 || !entries) return;
    for (int row = first; row <= last; ++row) {
        // A key not kept counts as changed.
        const bool kept = keys_column_ == column && size_t(row) < keys_.size() && keys_[size_t(row)].filled &&
                          keys_[size_t(row)].is_key;
        if (kept) {
            const std::optional<SortKey> now = entries->sort_key(row, column);
            if (now && *now == keys_[size_t(row)].key) continue;
        }
        moving_.push_back(row);
    }
}

bool ProxyModel::moves(int proxy_row) const {
    if (moving_.empty()) return false;
    const int source = mapToSource(index(proxy_row, 0)).row();
    return source >= 0 && std::binary_search(moving_.begin(), moving_.end(), source);
}

RowObject ProxyModel::row_object(int proxy_row) const {
    const auto* entries = qobject_cast<const EntriesModel*>(sourceModel());
    if (!entries || proxy_row < 0) return {};
    return entries->row_object(mapToSource(index(proxy_row, 0)).row());
}

int ProxyModel::row_of(const RowObject& object) const {
    const auto* entries = qobject_cast<const EntriesModel*>(sourceModel());
    if (!entries) return -1;
    const int source = object.entry ? entries->row_of(object.entry) : object.pending ? entries->row_of(object.pending) : -1;
    return source < 0 ? -1 : mapFromSource(entries->index(source, 0)).row();
}

namespace {

// A sort key as a hash key: equal fields, one group of rows.
struct KeyId {
    bool is_key;
    int kind;
    int rank;
    double number;
    QString text;
    bool operator==(const KeyId&) const = default;
};

size_t qHash(const KeyId& k, size_t seed) { return qHashMulti(seed, k.is_key, k.kind, k.rank, k.number, k.text); }

}  // namespace

void ProxyModel::rank_rows(int column) {
    QAbstractItemModel* source = sourceModel();
    if (!source || column >= source->columnCount()) return;
    const int rows = source->rowCount();
    if (ranks_column_ == column && rows > 0 && ranks_.size() == size_t(rows)) return;
    ranks_.clear();
    for (int row = 0; row < rows; ++row) cached_key(source->index(row, column));
    // Rows of one key form a group; only one row per group is sorted.
    QHash<KeyId, int> group_of;
    std::vector<int> first_row;  // by group
    std::vector<int> group(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const CachedKey& k = keys_[size_t(row)];
        const KeyId id = k.is_key ? KeyId{true, int(k.key.kind), k.key.rank, k.key.number, k.key.text}
                                  : KeyId{false, 0, 0, 0.0, k.text};
        auto it = group_of.find(id);
        if (it == group_of.end()) {
            it = group_of.insert(id, int(first_row.size()));
            first_row.push_back(row);
        }
        group[size_t(row)] = *it;
    }
    std::vector<int> order(first_row.size());
    std::iota(order.begin(), order.end(), 0);
    const auto key_of_group = [&](int g) -> const CachedKey& { return keys_[size_t(first_row[size_t(g)])]; };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key_less(key_of_group(a), key_of_group(b)); });
    // Groups whose keys compare equal all the same share a rank.
    std::vector<int> rank_of_group(first_row.size());
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && key_less(key_of_group(order[i - 1]), key_of_group(order[i]))) ++rank;
        rank_of_group[size_t(order[i])] = rank;
    }
    ranks_.resize(size_t(rows));
    for (size_t row = 0; row < size_t(rows); ++row) ranks_[row] = rank_of_group[size_t(group[row])];
    ranks_column_ = column;
}

void ProxyModel::forget_rows(int first, int last) {
    if (first < 0) return;
    ranks_.clear();
    for (int row = first; row <= last && size_t(row) < keys_.size(); ++row) keys_[size_t(row)].filled = false;
    for (int row = first; row <= last && size_t(row) < search_.size(); ++row) search_[size_t(row)].reset();
}

void ProxyModel::forget_all() {
    keys_.clear();
    ranks_.clear();
    search_.clear();
}

const ProxyModel::CachedKey& ProxyModel::cached_key(const QModelIndex& source) const {
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    if (keys_column_ != source.column() || keys_.size() != size_t(rows)) {
        keys_.assign(size_t(rows), CachedKey{});
        keys_column_ = source.column();
    }
    static CachedKey outside;
    if (source.row() < 0 || source.row() >= rows) {
        outside = {};
        return outside;
    }
    CachedKey& slot = keys_[size_t(source.row())];
    if (!slot.filled) {
        // The receipts table gives its keys straight, without a QVariant.
        const auto* entries = sortRole() == Qt::UserRole ? qobject_cast<const EntriesModel*>(source.model()) : nullptr;
        if (entries) {
            std::optional<SortKey> key = entries->sort_key(source.row(), source.column());
            slot.is_key = key.has_value();
            slot.key = key ? std::move(*key) : SortKey{};
            slot.text.clear();
        } else {
            const QVariant v = source.data(sortRole());
            slot.is_key = v.metaType() == QMetaType::fromType<SortKey>();
            slot.key = slot.is_key ? v.value<SortKey>() : SortKey{};
            // A key has no text form of its own (QVariant converts it to "").
            if (!slot.is_key) slot.text = v.toString();
        }
        slot.filled = true;
    }
    return slot;
}

bool ProxyModel::key_less(const CachedKey& left, const CachedKey& right) {
    return left.is_key && right.is_key ? left.key < right.key : left.text < right.text;
}

bool ProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const size_t l = size_t(left.row()), r = size_t(right.row());
    if (ranks_column_ == left.column() && left.column() == right.column() && l < ranks_.size() && r < ranks_.size()) {
        if (ranks_[l] != ranks_[r]) return ranks_[l] < ranks_[r];
    } else {
        const CachedKey& lk = cached_key(left);
        const CachedKey& rk = cached_key(right);
        if (key_less(lk, rk)) return true;
        if (key_less(rk, lk)) return false;
    }
    // Equal keys keep the month's order in both directions, whatever order
    // the rows had before: the descending sort asks with the rows exchanged.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

}  // namespace belvaro::ui
