#pragma once
// Saving the record files that several windows on one working folder share
// (the client, employee and practice files): a save writes only when this
// object changed its record since it last read or wrote the file, and then
// puts only those changes over what the file holds now, so nothing that
// another window saved meanwhile is lost or undone.
#include "json_util.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace belvaro::workspace {

// The record as the object last read or wrote it (its to_json then); none
// for an object that never met its file.
using RecordSnapshot = std::optional<ojson>;

// The changes from `base` to `mine`, applied to `current`: the fields named
// in `map_keys` key by key (a key added, changed or removed in `mine` is so
// in the result, the other keys are those of `current`), every other field
// as a whole. Where both sides changed a key or field, `mine` wins. The
// result has the fields of `mine`, in its order.
ojson merge_changes(const ojson& base, const ojson& mine, const ojson& current,
                    const std::vector<std::string>& map_keys);

// Saves the record `mine` to `path` (temporary file and rename). With a
// snapshot and a readable file, only the changes since the snapshot are put
// over the file's content, and `normalise` checks the merged record (it
// gives the record's own JSON form of it, or throws a WorkspaceError for one
// that does not fit, and `mine` is written whole). Returns the record
// written, or none when `mine` equals the snapshot and the file exists:
// nothing is written then. Throws WriteError.
std::optional<ojson> save_record(const QString& path, const ojson& mine, const RecordSnapshot& snapshot,
                                 const std::vector<std::string>& map_keys,
                                 const std::function<ojson(const ojson&)>& normalise);

}  // namespace belvaro::workspace
