/*
 * Merges and writes JSON records that can change on disk between two saves. save_record compares
 * the caller's record with its snapshot, reads the file again and hands all three versions to
 * merge_changes. The merged object passes through the caller's normalise before it is written. The
 * returned record can hold values taken from the file, so the caller needs it as its next
 * snapshot.
 */
#include "workspace/record_file.h"

#include "files.h"
#include "workspace/workspace_errors.h"

#include <QFileInfo>

#include <algorithm>

namespace belvaro::workspace {

namespace {

// The file's record now; none when it is missing, unreadable or no object.
std::optional<ojson> read_record(const QString& path) {
    const auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    auto j = parse_json(bytes->toStdString());
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

}  // namespace

ojson merge_changes(const ojson& base, const ojson& mine, const ojson& current,
                    const std::vector<std::string>& map_keys) {
    static const ojson empty = ojson::object();
    ojson out = ojson::object();
    for (const auto& [key, value] : mine.items()) {
        const auto b = base.find(key);
        const auto c = current.find(key);
        if (c == current.end()) {
            out[key] = value;
            continue;
        }
        const bool is_map = std::find(map_keys.begin(), map_keys.end(), key) != map_keys.end();
        if (is_map && value.is_object() && c->is_object()) {
            const ojson& before = (b != base.end() && b->is_object()) ? *b : empty;
            // Starting from the file's map keeps keys added there: base {a:1}, mine {a:2} and
            // current {a:1, b:3} give {a:2, b:3}.
            ojson merged = *c;
            for (const auto& [k, v] : value.items()) {
                const auto old = before.find(k);
                if (old == before.end() || *old != v) merged[k] = v;
            }
            // Only a key that base had and mine lacks counts as removed; one found only in current
            // was added elsewhere and stays.
            for (const auto& [k, v] : before.items())
                if (!value.contains(k)) merged.erase(k);
            out[key] = std::move(merged);
        } else {
            const bool changed = b == base.end() || *b != value;
            out[key] = changed ? value : *c;
        }
    }
    return out;
}

std::optional<ojson> save_record(const QString& path, const ojson& mine, const RecordSnapshot& snapshot,
                                 const std::vector<std::string>& map_keys,
                                 const std::function<ojson(const ojson&)>& normalise) {
    const bool on_disk = QFileInfo::exists(path);
    // The existence test makes a deleted file come back even when the record is unchanged.
    if (snapshot && *snapshot == mine && on_disk) return std::nullopt;
    ojson record = mine;
    if (snapshot && on_disk) {
        if (const auto current = read_record(path)) {
            try {
                record = normalise(merge_changes(*snapshot, mine, *current, map_keys));
            } catch (const WorkspaceError&) {
                record = mine;  // the file's content does not fit the record
            }
        }
    }
    write_replace(path, QByteArray::fromStdString(dump_json(record)));
    return record;
}

}  // namespace belvaro::workspace
