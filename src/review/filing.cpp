#include "review/filing.h"

#include "fx.h"
#include "i18n.h"
#include "log.h"
#include "processor.h"
#include "report/booking.h"
#include "workspace/client.h"
#include "workspace/period_owner.h"

#include <exception>
#include <optional>

namespace belvaro::review {

namespace {

// The name a month is shown and created by.
QString period_name(int year, int month) { return report::month_text(year, month); }

// The owner's account for a receipt's vendor and category (the receipt's
// own without a company).
QString suggested_account(const std::shared_ptr<PeriodOwner>& owner, const ReceiptEntry& e) {
    const ClientPtr company = settings_company(owner);
    return company ? company->suggest_account(e.vendor, e.category) : e.account;
}

// Account and exchange rate of `owner` for the month (year, month).
void prepare_for(ReceiptEntry& e, const std::shared_ptr<PeriodOwner>& owner, int year, int month) {
    if (!owner) return;
    e.account = suggested_account(owner, e);
    normalize_currency(e, owner, year, month);
}

// The routing of a receipt out of `current` into the month of its date.
struct Routed {
    std::optional<month_router::RouteResult> result;
    // The reason it got for staying here ("" when none).
    QString kept_reason;
};

// Files the receipt into the month of its date (month_router::route_entry);
// one that stays here gets the reason why. A file-system failure counts as
// a month that could not be opened.
Routed route_from(const EntryPtr& entry, const std::shared_ptr<PeriodOwner>& owner, const Project& current,
                  month_router::Filing how) {
    // A receipt of the open month carries the account it was given or the
    // user chose there; only one without an account gets the suggestion.
    const month_router::PrepareFn prepare = [owner, how](ReceiptEntry& e, Project& target) {
        const QString account = e.account;
        prepare_for(e, owner, target.year, target.month);
        if (how == month_router::Filing::ConfirmedDate && !account.isEmpty()) e.account = account;
    };
    Routed out;
    try {
        out.result = month_router::route_entry(entry, owner, current, prepare, period_name, how);
    } catch (const std::exception& e) {
        log::get("month_router")
            ->error("Beleg {} nicht verschoben: {}", entry->source_filename.toStdString(), e.what());
        // It stays here: its status is that of this month again, not the
        // one the target gave it (an "ok" there would read as taken in here).
        entry->status = QString(Status::OTHER_MONTH);
        processor::reclassify(*entry, current.target_month_tuple(), current.entries);
        out.result = month_router::RouteResult{QString(month_router::ERROR), 0, 0};
    }
    const std::optional<month_router::RouteResult>& res = out.result;
    // Found in its month while being read: it joins neither month, so no reason.
    const bool read_and_there = how == month_router::Filing::Read && res && res->outcome == month_router::ALREADY_THERE;
    if (res && res->outcome != month_router::MOVED && !read_and_there)
        out.kept_reason = month_router::keep_here(*entry, *res, period_name);
    return out;
}

// A receipt just read routed out of `current`: set in `out` (Moved or
// AlreadyThere) when it joins neither `current` nor the shown month; else
// the reason it got for staying.
bool route_read(const EntryPtr& entry, const std::shared_ptr<PeriodOwner>& owner, const Project& current,
                ReadFiling& out) {
    const Routed routed = route_from(entry, owner, current, month_router::Filing::Read);
    const std::optional<month_router::RouteResult>& res = routed.result;
    out.kept_reason = routed.kept_reason;
    if (!res || (res->outcome != month_router::MOVED && res->outcome != month_router::ALREADY_THERE)) return false;
    out.outcome = res->outcome == month_router::MOVED ? ReadFiling::Outcome::Moved : ReadFiling::Outcome::AlreadyThere;
    out.year = res->year;
    out.month = res->month;
    return true;
}

// The receipt prepared to join the shown month.
ReadFiling join_shown(MonthReview& shown, const std::shared_ptr<PeriodOwner>& shown_owner, const EntryPtr& entry,
                      QString kept_reason) {
    const Project& month = *shown.project();
    prepare_for(*entry, shown_owner, month.year, month.month);
    entry->warnings = processor::plausibility_warnings(*entry, shown.duplicate_candidates(*entry));
    ReadFiling out{ReadFiling::Outcome::JoinsShown, month.year, month.month, std::move(kept_reason), {}};
    return out;
}

}  // namespace

bool same_month(const Project& a, const Project& b) {
    return &a == &b || (!a.output_dir.isEmpty() && !b.output_dir.isEmpty() && same_path(a.output_dir, b.output_dir));
}

ReadFiling file_read(MonthReview& shown, const std::shared_ptr<PeriodOwner>& shown_owner, const EntryPtr& entry,
                     const ProjectPtr& read_for, const std::shared_ptr<PeriodOwner>& owner) {
    const ProjectPtr& project = shown.project();
    ReadFiling out;
    if (project && same_month(*read_for, *project)) {
        if (route_read(entry, shown_owner, *project, out)) return out;
        return join_shown(shown, shown_owner, entry, out.kept_reason);
    }
    const int year = read_for->year, month = read_for->month;
    ProjectPtr target;
    try {
        // Fresh from its file: the object of the time of the import may be
        // out of date.
        target = owner ? owner->open_period(year, month, period_name(year, month)) : read_for;
    } catch (const std::exception& e) {
        return {ReadFiling::Outcome::NotFiled, year, month, {}, QString::fromUtf8(e.what())};
    }
    if (!target) return {ReadFiling::Outcome::NotFiled, year, month, {}, {}};
    // Dated in the month shown now: it joins the table, not that month's
    // file behind the page, unless that month is closed; then it stays in
    // the month it was read for, with the reason.
    const auto dated = month_router::target_of(*entry, *target);
    const bool dated_in_shown = dated && project && owner && shown_owner &&
                                same_path(owner->folder_path(), shown_owner->folder_path()) &&
                                same_path(owner->period_dir(dated->first, dated->second), project->output_dir);
    if (dated_in_shown && !project->is_closed()) {
        processor::reclassify(*entry, project->target_month_tuple(), shown.duplicate_candidates(*entry));
        return join_shown(shown, shown_owner, entry, {});
    }
    if (dated_in_shown)
        out.kept_reason = month_router::keep_here(
            *entry, {QString(month_router::CLOSED), dated->first, dated->second}, period_name);
    else if (route_read(entry, owner, *target, out))
        return out;
    prepare_for(*entry, owner, year, month);
    entry->warnings = processor::plausibility_warnings(*entry, target->entries);
    target->entries.push_back(entry);
    try {
        target->save();
    } catch (const std::exception& e) {
        return {ReadFiling::Outcome::NotFiled, year, month, out.kept_reason, QString::fromUtf8(e.what())};
    }
    out.outcome = ReadFiling::Outcome::FiledReadFor;
    out.year = year;
    out.month = month;
    return out;
}

DateFiling file_by_date(MonthReview& shown, const std::shared_ptr<PeriodOwner>& shown_owner, const EntryPtr& entry,
                        const EditDecision& decision) {
    DateFiling out;
    const ProjectPtr& project = shown.project();
    if (!entry) return out;
    if (project) {
        const QString file = entry->source_filename;
        // Filed as reading would have filed it: the month of its date is
        // saved first, then the caller takes the receipt out of this month.
        const Routed routed = route_from(entry, shown_owner, *project, month_router::Filing::ConfirmedDate);
        if (const auto& res = routed.result; res && res->outcome == month_router::MOVED) {
            out.outcome = DateFiling::Outcome::Moved;
            out.message = belvaro::tr("{file} abgelegt in {period}",
                                      {{"file", file}, {"period", period_name(res->year, res->month)}});
            return out;
        }
        if (routed.result) {
            // It stays with the status and reason of this month.
            shown.changed(entry);
            out.outcome = DateFiling::Outcome::Kept;
            out.message =
                belvaro::tr("{file} bleibt in diesem Monat: {reason}", {{"file", file}, {"reason", routed.kept_reason}});
            return out;
        }
    }
    out.message = review::decision_message(*entry, decision);
    return out;
}

}  // namespace belvaro::review
