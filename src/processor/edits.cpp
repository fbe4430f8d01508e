/*
 * Works out on a copy what one edited field does to a receipt and returns the result as an
 * EditDecision, which apply_decision then writes to the entry. A date edit is measured against the
 * receipt as it was (date_edit_of) and ended by settle_date_edit; other fields go straight to
 * settle_doubts. Settling has to come before reclassify, which carries surviving doubts over into
 * the new status. Without a month, reclassify is skipped and the result shows the settling alone.
 */
#include "processor/edits.h"

#include "fx.h"
#include "reasons.h"

#include <utility>

namespace belvaro::processor {

void settle_doubts(ReceiptEntry& entry, EditedField field) {
    if (field != EditedField::Gross && field != EditedField::Date && field != EditedField::Currency) return;
    const reasons::Figure figure = field == EditedField::Gross  ? reasons::Figure::Gross
                                   : field == EditedField::Date ? reasons::Figure::Date
                                                                : reasons::Figure::Currency;
    QStringList out;
    for (const QString& reason : entry.review_reasons) {
        if (field == EditedField::Date && reasons::read(reason).kind == reasons::Kind::NotFiled) continue;
        // An empty result drops the reason; otherwise the text comes back without this figure, so
        // a doubt about gross and date still names the date after a gross edit.
        if (auto kept = reasons::settled(reason, figure)) out << std::move(*kept);
    }
    entry.review_reasons = std::move(out);
}

DateEdit date_edit_of(const ReceiptEntry& entry, std::optional<TargetMonth> month) {
    DateEdit edit;
    if (const auto date = entry.date()) edit.before = date->date;
    for (const QString& reason : entry.review_reasons)
        if (reasons::read(reason).doubted.date) edit.doubted = true;
    edit.taken_in = month && is_taken_in(entry, *month);
    return edit;
}

bool settle_date_edit(ReceiptEntry& entry, const DateEdit& edit) {
    settle_doubts(entry, EditedField::Date);
    const auto date = entry.date();
    const std::optional<QDate> now = date ? std::optional<QDate>(date->date) : std::nullopt;
    // Left as it was: nothing to decide anew (a receipt taken in stays so).
    if (now == edit.before && !edit.doubted) return false;
    // A new or confirmed date: decided anew as any receipt's, neither an "ok"
    // given before nor the note carries a decision about its month any more.
    entry.warnings.removeIf([](const QString& w) { return reasons::is_taken_in_note(w); });
    // is_taken_in reads an "ok" dated outside the month as taken in. Left at OK, a receipt of
    // March moved to 5 April would count as taken into March, and reclassify would not send it to
    // its own month.
    if (entry.status == Status::OK) entry.status = QString(Status::NEEDS_REVIEW);
    return edit.taken_in;
}

EditDecision decide_edit(const ReceiptEntry& before, const ReceiptEntry& edited, EditedField field,
                         std::optional<TargetMonth> month, const std::vector<EntryPtr>& neighbours,
                         const std::shared_ptr<PeriodOwner>& owner) {
    ReceiptEntry e = edited;
    EditDecision d;
    if (field == EditedField::Date) {
        const DateEdit edit = date_edit_of(before, month);
        d.taking_in_ended = settle_date_edit(e, edit);
        d.file_by_date = edit.doubted;
    } else {
        settle_doubts(e, field);
    }
    if (month) {
        // Judged as the receipt it is: the edited copy is never its own duplicate.
        std::vector<EntryPtr> others;
        others.reserve(neighbours.size());
        for (const EntryPtr& n : neighbours)
            if (n && n.get() != &edited && n.get() != &before) others.push_back(n);
        // Judged on the receipt before the edit, as settling may already have lowered the status
        // of the copy.
        const bool kept_ok = before.status == Status::OK && is_taken_in(before, *month);
        reclassify(e, *month, others);
        keep_fx_reason(e, fx_reason_state(before), owner, month->first, month->second);
        // reclassify may have found reasons again, such as an unclear vendor. They stay beside the
        // restored "ok", and is_taken_in recognises the receipt by that pair next time.
        if (kept_ok && field == EditedField::Other) e.status = QString(Status::OK);
        d.left_ok = kept_ok && e.status != Status::OK && !d.taking_in_ended;
    }
    d.status = std::move(e.status);
    d.reasons = std::move(e.review_reasons);
    d.warnings = std::move(e.warnings);
    return d;
}

void apply_decision(ReceiptEntry& entry, const EditDecision& decision) {
    entry.status = decision.status;
    entry.review_reasons = decision.reasons;
    entry.warnings = decision.warnings;
}

// Reads the status and reasons from the entry, so apply_decision has to run first.
QString decision_message(const ReceiptEntry& entry, const EditDecision& decision) {
    if (decision.taking_in_ended)
        return reasons::taking_in_ended(entry.source_filename, entry.status == Status::OTHER_MONTH);
    if (decision.left_ok) return reasons::no_longer_ok(entry.source_filename, entry.review_reasons);
    return {};
}

}  // namespace belvaro::processor
