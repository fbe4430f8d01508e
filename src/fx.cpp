/*
 * Decides which exchange rate a receipt carries and whether it must ask for one. A freshly read
 * receipt goes through normalize_currency, saved settings reach a month through apply_fx_settings,
 * and an edit is bracketed by fx_reason_state before it and keep_fx_reason after it. Nothing is
 * kept between calls: results land in the passed entries, whose status moves between ok and review
 * along with their reasons.
 */
#include "fx.h"

#include "reasons.h"
#include "workspace/client.h"

#include <cmath>

namespace belvaro {

namespace {
// Exchange-rate answers come from the company, also in an employee's month.
ClientPtr company_of(const std::shared_ptr<PeriodOwner>& owner) { return settings_company(owner); }

// The status moves only from ok to review; an entry in another status keeps it and still gets the
// reason.
void add_reason_once(ReceiptEntry& entry, const QString& reason) {
    if (!entry.review_reasons.contains(reason)) entry.review_reasons.append(reason);
    if (entry.status == Status::OK) entry.status = QString(Status::NEEDS_REVIEW);
}
}  // namespace

QString base_currency_of(const std::shared_ptr<PeriodOwner>& owner) {
    const ClientPtr company = company_of(owner);
    if (!company || company->base_currency.isEmpty()) return QStringLiteral("CHF");
    return company->base_currency;
}

std::optional<double> configured_rate(const std::shared_ptr<PeriodOwner>& owner, const QString& currency,
                                      int year, int month) {
    const ClientPtr company = company_of(owner);
    if (!company || year == 0 || month == 0) return std::nullopt;
    const auto rate = company->fx_rate_for(currency, year, month);
    if (!rate || *rate == 0.0) return std::nullopt;
    return rate;
}

double stored_rate(const std::shared_ptr<PeriodOwner>& owner, const QString& currency) {
    const ClientPtr company = company_of(owner);
    if (!company) return 1.0;
    // A stored 0 would book the receipt at nothing: it counts as no rate.
    const double* rate = company->fx_rates.find(currency);
    return rate && *rate > 0.0 ? *rate : 1.0;
}

void normalize_currency(ReceiptEntry& entry, const std::shared_ptr<PeriodOwner>& client, int year, int month) {
    // An empty currency marks the base currency; apply_fx_settings and keep_fx_reason skip such
    // entries by that mark.
    if (entry.currency.isEmpty() || entry.currency == base_currency_of(client)) {
        entry.currency.clear();
        entry.fx_rate = 1.0;
        return;
    }
    // With the default year and month of 0 this finds nothing, so a foreign receipt takes the
    // stored rate and the reason.
    const auto rate = configured_rate(client, entry.currency, year, month);
    // Foreign VAT is no input tax at home.
    entry.splits.clear();
    entry.mwst_rate = 0.0;
    entry.vat_source = QStringLiteral("text");
    entry.vat_note.clear();
    if (rate) {
        entry.fx_rate = *rate;
        return;
    }
    entry.fx_rate = stored_rate(client, entry.currency);
    add_reason_once(entry, reasons::fx_rate(entry.currency));
}

int apply_fx_settings(Project& project, const Client& client) {
    int changed = 0;
    for (const EntryPtr& e : project.entries) {
        if (e->currency.isEmpty() || e->fx_manual) continue;
        const auto rate = client.fx_rate_for(e->currency, project.year, project.month);
        if (!rate || *rate == 0.0) continue;
        // Going from 0.95 to 0.96 counts as a change, a difference within rounding noise does not.
        // The reasons below are cleared either way, since the settings now give a rate.
        if (std::abs(*rate - e->fx_rate) > 1e-9) {
            e->fx_rate = *rate;
            ++changed;
        }
        e->review_reasons = reasons::without_rate_reasons(e->review_reasons, e->currency);
        if (e->status == Status::NEEDS_REVIEW && e->review_reasons.isEmpty()) e->status = QString(Status::OK);
    }
    return changed;
}

FxReasonState fx_reason_state(const ReceiptEntry& entry) {
    FxReasonState s;
    s.currency = entry.currency;
    for (const QString& r : entry.review_reasons)
        if (!s.had_reason && reasons::read(r).kind == reasons::Kind::FxRate) {
            s.had_reason = true;
            s.reason = r;
        }
    return s;
}

void keep_fx_reason(ReceiptEntry& entry, const FxReasonState& before, const std::shared_ptr<PeriodOwner>& owner,
                    int year, int month) {
    if (entry.currency.isEmpty() || entry.fx_manual) return;
    if (configured_rate(owner, entry.currency, year, month)) return;
    // After an edit from EUR to USD the reason is written anew for USD; an entry still in EUR gets
    // its earlier text back.
    const bool new_currency = entry.currency != before.currency;
    if (!before.had_reason && !new_currency) return;
    // The reason it had, in the language it was written in, when it still
    // names its currency.
    add_reason_once(entry, new_currency ? reasons::fx_rate(entry.currency) : before.reason);
}

}  // namespace belvaro
