#pragma once
// What an edit of a receipt decides: the doubts and reasons of filing it
// settles, what a new date ends, the status, reasons and warnings that follow,
// and what the status line says of it. Decided on a copy; the caller applies.
#include "processor/status.h"
#include "project.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace belvaro {
class PeriodOwner;
}

namespace belvaro::processor {

// The field of a receipt an edit changed or confirmed. Rate: the VAT rate
// or the exchange rate; Other: vendor, note, category or account.
enum class EditedField { Gross, Date, Currency, Rate, Other };
// Ends what an edit of `field` settles, before the status is decided again:
// the gross (also a split edit), the date or the currency leaves the doubt
// reason (the reason goes with its last figure); the date ends the reasons
// of filing. Edits of other fields settle nothing.
void settle_doubts(ReceiptEntry& entry, EditedField field);

// What an edit of the date ends, taken before the new date is set.
struct DateEdit {
    std::optional<QDate> before;  // the date it had
    bool doubted = false;         // a reason named the date in doubt
    bool taken_in = false;        // taken into the month (is_taken_in)
};
// `month`: the month the receipt is in, when one is bound.
DateEdit date_edit_of(const ReceiptEntry& entry, std::optional<TargetMonth> month);
// After the new date is set, before the status is decided again: what
// settle_doubts ends for the date; and when the date changed or was in doubt,
// whatever "ok" or taking-in decided about the month (a date the user merely
// leaves as it was keeps it). True when it ended a taking-in.
bool settle_date_edit(ReceiptEntry& entry, const DateEdit& edit);

// What follows from one edit of a receipt of the month `month` (none when
// the receipt is in no month).
struct EditDecision {
    QString status;
    QStringList reasons;
    QStringList warnings;
    // The date was in doubt and is confirmed or corrected now: the receipt is
    // to be filed into the month of its date (month_router::Filing::
    // ConfirmedDate), once the edit is through.
    bool file_by_date = false;
    // A new date ended the user's taking the receipt into the month.
    bool taking_in_ended = false;
    // A receipt taken in and ok is no longer ok after an edit of its gross,
    // currency or a rate.
    bool left_ok = false;
    bool operator==(const EditDecision&) const = default;
};
// The decision of an edit: `before` is the receipt as it was, `edited` the
// same receipt with the edit of `field` applied (and its edited flag set).
// Settles what the edit settles (settle_doubts, settle_date_edit), decides
// the status again (reclassify) against `neighbours` (the receipts its
// warnings are judged with; `edited` itself among them is skipped), keeps
// asking for an exchange rate the settings of `owner` do not give
// (keep_fx_reason). A receipt taken in (is_taken_in) and ok stays ok through
// an edit of another field, whatever reasons it carries; an edit of its
// gross, date, currency or a rate decides it anew as a receipt of the month.
// Changes nothing.
EditDecision decide_edit(const ReceiptEntry& before, const ReceiptEntry& edited, EditedField field,
                         std::optional<TargetMonth> month, const std::vector<EntryPtr>& neighbours,
                         const std::shared_ptr<PeriodOwner>& owner = nullptr);
// Sets status, reasons and warnings of the decision on `entry`.
void apply_decision(ReceiptEntry& entry, const EditDecision& decision);
// What the status line says of the decision for the receipt `entry` (after
// it): a taking-in a new date ended, or a receipt taken in that is no longer
// ok, with its reasons; "" when there is nothing to say. In the interface
// language.
QString decision_message(const ReceiptEntry& entry, const EditDecision& decision);

}  // namespace belvaro::processor
