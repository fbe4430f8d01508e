#pragma once
// The soft plausibility warnings of a receipt against its month: high
// amounts, a possible duplicate, a foreign currency with its conversion,
// splits that do not add up, and the note of a receipt taken into the month.
#include "project.h"

#include <QStringList>

#include <vector>

namespace belvaro::processor {

// The soft warnings of `entry` against the month `all_entries` (which may
// hold the entry itself): high amounts, a possible duplicate, the foreign
// currency with its conversion, splits that do not add up. Changes nothing.
QStringList plausibility_warnings(const ReceiptEntry& entry, const std::vector<EntryPtr>& all_entries);

// The settings plausibility_warnings judges by, read anew at each call:
// warnings judged under equal settings are judged alike.
struct WarningSettings {
    double high = 0;       // warn_brutto_high
    double very_high = 0;  // warn_brutto_very_high
    bool operator==(const WarningSettings&) const = default;
};
WarningSettings warning_settings();

// Sets every entry's warnings to plausibility_warnings(entry, entries), in one
// pass: each entry is judged against the entries of its day and vendor within
// a cent of its gross only, the only ones its duplicate rule can find.
void refresh_all_warnings(const std::vector<EntryPtr>& entries);

}  // namespace belvaro::processor
