#include "processor/duplicates.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace belvaro::processor {

namespace {

// Cents of a gross. Amounts beyond any receipt share the outermost cents, so
// two within a cent of each other are never more than one cent apart.
qint64 cents_of(double gross) {
    constexpr double kLimit = 1e13;
    if (std::isnan(gross)) return 0;
    return std::llround(std::clamp(gross, -kLimit, kLimit) * 100.0);
}

// Two grosses the duplicate rule pairs (less than a cent apart) lie at most
// this many cents apart once rounded, with room for the rounding of the
// products.
constexpr qint64 kNearCents = 2;

std::optional<DuplicateIndex::Key> key_of(const ReceiptEntry& e) {
    if (e.vendor.isEmpty()) return std::nullopt;
    const auto date = e.date();
    if (!date) return std::nullopt;
    return DuplicateIndex::Key{date->date.toJulianDay(), e.vendor_lower(), cents_of(e.brutto)};
}

}  // namespace

size_t qHash(const DuplicateIndex::Key& key, size_t seed) { return qHashMulti(seed, key.day, key.vendor, key.cents); }

void DuplicateIndex::clear() {
    groups_.clear();
    filed_.clear();
    next_seq_ = 0;
}

void DuplicateIndex::rebuild(const std::vector<EntryPtr>& entries) {
    clear();
    filed_.reserve(qsizetype(entries.size()));
    // An entry listed twice counts where it first appears, as the rule's
    // scan of the list meets it first there.
    for (const EntryPtr& e : entries)
        if (e && !filed_.contains(e.get())) add(e);
}

void DuplicateIndex::add(const EntryPtr& entry) {
    if (!entry || filed_.contains(entry.get())) return;
    const Filed f{key_of(*entry), next_seq_++};
    filed_.insert(entry.get(), f);
    file(entry, f.seq, f.key);
}

void DuplicateIndex::file(const EntryPtr& entry, quint64 seq, const std::optional<Key>& key) {
    if (!key) return;
    Group& g = groups_[*key];
    const auto at = std::lower_bound(g.begin(), g.end(), seq, [](const auto& item, quint64 s) { return item.first < s; });
    g.insert(at, {seq, entry});
}

void DuplicateIndex::unfile(const ReceiptEntry* entry, quint64 seq, const std::optional<Key>& key) {
    if (!key) return;
    const auto git = groups_.find(*key);
    if (git == groups_.end()) return;
    Group& g = *git;
    const auto at = std::lower_bound(g.begin(), g.end(), seq, [](const auto& item, quint64 s) { return item.first < s; });
    if (at != g.end() && at->second.get() == entry) g.erase(at);
    if (g.empty()) groups_.erase(git);
}

std::vector<EntryPtr> DuplicateIndex::near(const Key& key) const {
    std::vector<std::pair<quint64, EntryPtr>> found;
    Key probe = key;
    for (qint64 d = -kNearCents; d <= kNearCents; ++d) {
        probe.cents = key.cents + d;
        const auto it = groups_.constFind(probe);
        if (it != groups_.cend()) found.insert(found.end(), it->begin(), it->end());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<EntryPtr> out;
    out.reserve(found.size());
    for (auto& item : found) out.push_back(std::move(item.second));
    return out;
}

std::vector<EntryPtr> DuplicateIndex::refile(const EntryPtr& entry) {
    if (!entry) return {};
    const auto it = filed_.find(entry.get());
    if (it == filed_.end()) return {};
    const std::optional<Key> before = it->key;
    const std::optional<Key> now = key_of(*entry);
    if (before != now) {
        unfile(entry.get(), it->seq, before);
        it->key = now;
        file(entry, it->seq, now);
    }
    std::vector<EntryPtr> out;
    if (before) out = near(*before);
    if (now && now != before) {
        std::vector<EntryPtr> more = near(*now);
        std::vector<EntryPtr> merged;
        merged.reserve(out.size() + more.size());
        const auto seq_of = [this](const EntryPtr& e) { return filed_.value(e.get()).seq; };
        std::merge(out.begin(), out.end(), more.begin(), more.end(), std::back_inserter(merged),
                   [&](const EntryPtr& a, const EntryPtr& b) { return seq_of(a) < seq_of(b); });
        // Groups near both keys give their entries twice, side by side.
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        out = std::move(merged);
    }
    out.erase(std::remove(out.begin(), out.end(), entry), out.end());
    return out;
}

std::vector<EntryPtr> DuplicateIndex::candidates(const ReceiptEntry& entry) const {
    const std::optional<Key> key = key_of(entry);
    return key ? near(*key) : std::vector<EntryPtr>{};
}

}  // namespace belvaro::processor
