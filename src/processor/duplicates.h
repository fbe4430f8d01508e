#pragma once
// The index the duplicate warning looks a receipt's possible twins up in:
// the month's entries grouped by day, lower-cased vendor and gross in cents,
// kept in step with the month's list as entries are added and edited.
#include "project.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace belvaro::processor {

// The entries of a month grouped by what the duplicate rule compares: the day,
// the lower-cased vendor and the gross in cents, each group in the month's
// list order. Built from the list, it follows appends, removals and the
// change of an entry's date, vendor or gross as far as it is told of them.
class DuplicateIndex {
public:
    void rebuild(const std::vector<EntryPtr>& entries);
    void clear();
    size_t size() const { return size_t(filed_.size()); }
    // `entry` was appended to the end of the list.
    void add(const EntryPtr& entry);
    // Files `entry` (already in the index) under its date, vendor and gross as
    // they are now. Returns the other entries whose duplicate warning may
    // change with it, those near it before and after, in list order.
    std::vector<EntryPtr> refile(const EntryPtr& entry);
    // What plausibility_warnings needs of the month for `entry`: the entries
    // of its day and vendor within a cent of its gross (perhaps itself), in
    // list order. The warnings against them equal those against the month.
    std::vector<EntryPtr> candidates(const ReceiptEntry& entry) const;

    struct Key {
        qint64 day = 0;
        QString vendor;
        qint64 cents = 0;
        bool operator==(const Key&) const = default;
    };

private:
    struct Filed {
        std::optional<Key> key;
        quint64 seq = 0;  // rises in list order
    };
    using Group = std::vector<std::pair<quint64, EntryPtr>>;
    void file(const EntryPtr& entry, quint64 seq, const std::optional<Key>& key);
    void unfile(const ReceiptEntry* entry, quint64 seq, const std::optional<Key>& key);
    // The entries of the groups near `key` (a gross a cent or two away), in list order.
    std::vector<EntryPtr> near(const Key& key) const;

    QHash<Key, Group> groups_;
    QHash<const ReceiptEntry*, Filed> filed_;
    quint64 next_seq_ = 0;
};

size_t qHash(const DuplicateIndex::Key& key, size_t seed = 0);

}  // namespace belvaro::processor
