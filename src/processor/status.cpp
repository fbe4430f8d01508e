#include "processor/status.h"

#include "config.h"
#include "extractor/receipt.h"
#include "extractor/vendor.h"
#include "processor/internal.h"
#include "processor/warnings.h"
#include "reasons.h"
#include "text/pytext.h"

#include <algorithm>
#include <cmath>

namespace belvaro::processor {

namespace {

using detail::split_sum;

bool is_valid_rate(double r, const std::vector<double>& rates) {
    return std::find(rates.begin(), rates.end(), r) != rates.end();
}

bool keeps_its_status(const QString& status) {
    return status == Status::EXCLUDED || status == Status::DUPLICATE || status == Status::CROSS_MONTH_DUPE;
}

// The status decision; `taken_in`: the user put the receipt into the month
// although it is dated elsewhere, so its date sends it nowhere.
std::pair<QString, QStringList> decide(const ReceiptEntry& entry, TargetMonth target_month, bool taken_in) {
    const auto settings = recognition_settings();
    const std::vector<double>& rates = settings->mwst_rates;
    const auto [year, month] = target_month;
    // A cancellation is never ok on its own: booked as it stands it would be
    // a positive expense. The test reads the stored receipt text, so the
    // reason comes back at every re-classification.
    const bool storno = extractor::is_storno(entry.raw_text);
    QStringList reasons;

    const auto date = entry.date();
    if (date && !taken_in && (date->date.year() != year || date->date.month() != month)) {
        reasons << reasons::date_outside(date->date, target_month);
        if (storno) reasons << reasons::storno();
        return {QString(Status::OTHER_MONTH), reasons};
    }
    if (!date) reasons << reasons::no_date();

    if (entry.vendor.isEmpty() || PLACEHOLDER_VENDORS.contains(entry.vendor))
        reasons << reasons::no_vendor();
    else if (text::cp_len(entry.vendor) < 3)
        reasons << reasons::vendor_unclear();

    if (entry.brutto <= 0) reasons << reasons::no_gross();

    if (!entry.splits.empty()) {
        const double sum = split_sum(entry.splits);
        if (std::abs(sum - entry.brutto) > 0.05)
            reasons << reasons::split_sum(sum, entry.brutto);
        for (const auto& s : entry.splits) {
            if (!is_valid_rate(s.rate, rates)) {
                reasons << reasons::invalid_split_rate(s.rate);
                break;
            }
        }
    } else if (entry.mwst_rate < 0) {
        reasons << reasons::no_rate();
    } else if (!is_valid_rate(entry.mwst_rate, rates)) {
        reasons << reasons::unusual_rate(entry.mwst_rate);
    }

    if (!entry.user_edited) {
        if (!entry.vat_note.isEmpty()) {
            reasons << entry.vat_note;
        } else if (entry.splits.empty() && entry.mwst_rate > 0 && entry.currency.isEmpty()) {
            // Without configured rates there is no highest one: a vendor's
            // rate then counts as an estimate like any other.
            const bool below_highest =
                rates.empty() || entry.mwst_rate < *std::max_element(rates.begin(), rates.end());
            if (entry.vat_source == QLatin1StringView("guess") ||
                (entry.vat_source == QLatin1StringView("vendor") && below_highest))
                reasons << reasons::estimated_rate();
        }
    }

    // The receipt text counts too: a statement listing a known vendor's
    // booking carries that vendor's name.
    if (entry.vendor.contains(extractor::CARD_STATEMENT_WORD) ||
        extractor::card_statement_rule_matched(entry.raw_text, *settings))
        reasons << reasons::card_statement();
    if (storno) reasons << reasons::storno();

    if (reasons.isEmpty()) return {QString(Status::OK), {}};
    return {QString(Status::NEEDS_REVIEW), reasons};
}

bool outside(const QDate& date, TargetMonth month) {
    return date.year() != month.first || date.month() != month.second;
}

// Adds the note that `entry`, dated `date`, was taken into `month`, unless
// it carries one already, in whichever language it was written.
void note_taken_in(ReceiptEntry& entry, const QDate& date, TargetMonth month) {
    const bool noted = std::any_of(entry.warnings.begin(), entry.warnings.end(),
                                   [&](const QString& w) { return reasons::is_taken_in_note(w, date); });
    if (!noted) entry.warnings << reasons::taken_in_note(date, month);
}

}  // namespace

std::pair<QString, QStringList> classify(const ReceiptEntry& entry, TargetMonth target_month) {
    return decide(entry, target_month, false);
}

void reclassify(ReceiptEntry& entry, TargetMonth target_month, const std::vector<EntryPtr>& all_entries) {
    // A receipt booked in another month stays marked until the user decides:
    // turned ok here it would be booked twice.
    const bool taken_in = is_taken_in(entry, target_month);
    if (!keeps_its_status(entry.status)) {
        auto [status, reasons] = decide(entry, target_month, taken_in);
        bool date_in_doubt = false;
        bool kept = false;
        for (const QString& text : entry.review_reasons) {
            const reasons::Reason reason = reasons::read(text);
            if (!reason.kept() || reasons.contains(text)) continue;
            // Why it was not filed elsewhere: answered by taking it in.
            if (taken_in && reason.kind == reasons::Kind::NotFiled) continue;
            reasons << text;
            kept = true;
            date_in_doubt = date_in_doubt || reason.doubted.date;
        }
        if (kept && (status == Status::OK || (status == Status::OTHER_MONTH && date_in_doubt)))
            status = QString(Status::NEEDS_REVIEW);
        entry.status = std::move(status);
        entry.review_reasons = std::move(reasons);
    }
    entry.warnings = plausibility_warnings(entry, all_entries);
    // Also for a file whose note a whole recomputation of earlier builds dropped.
    if (const auto date = entry.date(); taken_in && date && outside(date->date, target_month))
        note_taken_in(entry, date->date, target_month);
}

bool is_taken_in(const ReceiptEntry& entry, TargetMonth month) {
    // Recognition and re-decision never leave a reason beside "ok".
    if (entry.status == Status::OK && !entry.review_reasons.isEmpty()) return true;
    const auto date = entry.date();
    if (!date || !outside(date->date, month)) return false;
    if (entry.status == Status::OK) return true;
    if (entry.status != Status::NEEDS_REVIEW) return false;
    return reasons::notes_taken_in(entry.warnings, date->date, month);
}

void take_in(ReceiptEntry& entry, TargetMonth month) {
    entry.status = QString(Status::OK);
    const auto date = entry.date();
    if (!date || !outside(date->date, month)) return;
    note_taken_in(entry, date->date, month);
}

}  // namespace belvaro::processor
