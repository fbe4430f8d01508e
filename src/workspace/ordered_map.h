#pragma once
// A map from text to value that keeps its entries in insertion order, as the
// client's mappings and exchange rates are shown and written in the order in
// which they were read or added. Setting an existing key keeps its place.
#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace belvaro {

template <class V>
class OrderedMap {
public:
    using value_type = std::pair<QString, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const auto& [k, v] : init) set(k, v);
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    bool empty() const { return entries_.empty(); }

    bool contains(const QString& key) const { return index_.contains(key); }

    const V* find(const QString& key) const {
        auto it = index_.constFind(key);
        return it == index_.constEnd() ? nullptr : &entries_[size_t(*it)].second;
    }
    V* find(const QString& key) {
        auto it = index_.constFind(key);
        return it == index_.constEnd() ? nullptr : &entries_[size_t(*it)].second;
    }

    V value(const QString& key, const V& fallback = V()) const {
        const V* v = find(key);
        return v ? *v : fallback;
    }

    // The value of `key`, added at the end with a default value when missing.
    V& operator[](const QString& key) {
        if (V* v = find(key)) return *v;
        index_.insert(key, qsizetype(entries_.size()));
        entries_.emplace_back(key, V());
        return entries_.back().second;
    }

    void set(const QString& key, const V& value) { (*this)[key] = value; }

    bool erase(const QString& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        entries_.erase(entries_.begin() + *it);
        reindex();
        return true;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }

    QStringList keys() const {
        QStringList out;
        for (const auto& e : entries_) out.append(e.first);
        return out;
    }

    // Equal when both hold the same keys with equal values, in any order.
    bool operator==(const OrderedMap& other) const {
        if (size() != other.size()) return false;
        for (const auto& [k, v] : entries_) {
            const V* o = other.find(k);
            if (!o || !(*o == v)) return false;
        }
        return true;
    }

private:
    void reindex() {
        index_.clear();
        for (size_t i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].first, qsizetype(i));
    }

    std::vector<value_type> entries_;
    QHash<QString, qsizetype> index_;
};

}  // namespace belvaro
