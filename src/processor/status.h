#pragma once
// The status rule of a receipt of a month: which status and review reasons
// its fields give (German texts stored with the entry), the re-decision after
// an edit or a move, and the user's taking a receipt into the month.
#include "project.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace belvaro::processor {

using TargetMonth = std::pair<int, int>;  // (year, month 1-12)

// Vendor names that the status decision treats as no vendor at all.
inline const QStringList PLACEHOLDER_VENDORS{QStringLiteral("Unbekannt"), QStringLiteral("(neu)"),
                                             QStringLiteral("(leer)"), QString(FAILED_READING)};

// Status and review reasons of `entry` for the month `target_month`: "ok"
// without reasons, "review" with them, or "other_month" with the one date
// reason. Reads the current VAT rates; changes nothing.
std::pair<QString, QStringList> classify(const ReceiptEntry& entry, TargetMonth target_month);

// Decides the status again after an edit or a move into another month and
// recomputes the warnings against `all_entries`. The statuses the user sets
// (excluded, duplicate) and a receipt already booked in another month
// (cross_month_dupe) keep status and reasons; only the warnings change.
// Reasons that reading or filing gave (reasons::Reason::kept) stay, after those of
// the decision and in their order: they turn "ok" into "review", and
// "other_month" too when an OCR doubt names the date. A receipt the user took
// into the month (is_taken_in) is decided as one dated in it: its date sends
// it nowhere, the reasons why it was not filed elsewhere are answered, and
// its warnings keep the note.
void reclassify(ReceiptEntry& entry, TargetMonth target_month, const std::vector<EntryPtr>& all_entries);

// A receipt the user took into the month («In diesen Monat übernehmen», or
// confirmed as ok there) while it is dated elsewhere or still carries review
// reasons. The state carries the decision: status ok with the date outside
// the month, status ok beside review reasons (nothing but the user makes a
// receipt ok that has reasons), or status review with the note of its date
// and month among the warnings (a reason arose since). The re-decision keeps
// such a receipt in the month, and its warnings keep the note; edits of its
// vendor, note, category or account keep it ok (decide_edit); a date edit
// ends it (settle_date_edit). The note is reasons::taken_in_note.
bool is_taken_in(const ReceiptEntry& entry, TargetMonth month);
// Takes the receipt into `month`: status ok, with the note (once) when it is
// dated elsewhere. Reasons and the edited flag stay as they are.
void take_in(ReceiptEntry& entry, TargetMonth month);

}  // namespace belvaro::processor
