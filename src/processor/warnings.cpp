#include "processor/warnings.h"

#include "config.h"
#include "processor/duplicates.h"
#include "processor/internal.h"
#include "reasons.h"

#include <cmath>

namespace belvaro::processor {

using detail::split_sum;

WarningSettings warning_settings() {
    const Config& config = get_config();
    return {config.warn_brutto_high, config.warn_brutto_very_high};
}

QStringList plausibility_warnings(const ReceiptEntry& entry, const std::vector<EntryPtr>& all_entries) {
    const WarningSettings settings = warning_settings();
    QStringList out;
    static const QString kExempt = QStringLiteral("Übernachtung");

    if (entry.brutto > settings.high && entry.category != kExempt)
        out << reasons::high_gross(entry.brutto, entry.category);
    if (entry.brutto > settings.very_high)
        out << reasons::very_high_gross(entry.brutto);

    const auto date = entry.date();
    if (date && !entry.vendor.isEmpty() && entry.brutto > 0) {
        // Dates and lower-cased vendors come from the entries' caches: the
        // loop compares, it parses nothing.
        const QString& vendor = entry.vendor_lower();
        for (const auto& other : all_entries) {
            if (!other || other.get() == &entry || other->vendor.isEmpty()) continue;
            const auto other_date = other->date();
            if (!other_date || other_date->date != date->date) continue;
            if (std::abs(other->brutto - entry.brutto) >= 0.01 || other->vendor_lower() != vendor) continue;
            if (other->status == Status::EXCLUDED || other->status == Status::DUPLICATE) continue;
            out << reasons::possible_duplicate(other->source_filename);
            break;
        }
    }

    if (!entry.currency.isEmpty())
        out << reasons::foreign_currency(entry.currency, entry.fx_rate, entry.booked_gross());

    if (!entry.splits.empty()) {
        const double sum = split_sum(entry.splits);
        if (std::abs(sum - entry.brutto) > 0.05)
            out << reasons::split_sum_warning(sum, entry.brutto);
    }

    // The user's taking the receipt into its month is no warning of these
    // rules: its note stays while it names the receipt's date and the
    // receipt was not sent to another month since.
    if (date && entry.status != Status::OTHER_MONTH)
        for (const QString& w : entry.warnings)
            if (reasons::is_taken_in_note(w, date->date) && !out.contains(w)) out << w;
    return out;
}

void refresh_all_warnings(const std::vector<EntryPtr>& entries) {
    DuplicateIndex index;
    index.rebuild(entries);
    for (const EntryPtr& e : entries)
        if (e) e->warnings = plausibility_warnings(*e, index.candidates(*e));
}

}  // namespace belvaro::processor
