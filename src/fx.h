#pragma once
// Currency fields of receipts against the exchange-rate settings of the
// company: the base currency, the rate a receipt takes, the review reason
// asking for a rate, and applying changed settings to a month.
#include "project.h"

#include <QString>

#include <memory>
#include <optional>

namespace belvaro {

class Client;
class PeriodOwner;

// The company's base currency, "CHF" when there is no owner or it is empty.
// `owner` is the month's owner; an employee answers through its company.
QString base_currency_of(const std::shared_ptr<PeriodOwner>& owner);

// The rate the settings give for a currency in a month (mode "monat" or
// "fest"), none when they give none, when it is 0, or when year or month is 0.
std::optional<double> configured_rate(const std::shared_ptr<PeriodOwner>& owner, const QString& currency,
                                      int year, int month);
// The stored rate of the currency (the last used one in mode "beleg"), 1.0
// when there is none, it is not above 0, or there is no owner.
double stored_rate(const std::shared_ptr<PeriodOwner>& owner, const QString& currency);

// A freshly read receipt for the month it goes into: base currency (exact
// comparison) -> currency "" and rate 1.0; a foreign one gets VAT 0 % without
// splits ("text" source, no note) and the configured rate, else the stored
// rate with the rate reason (reasons::fx_rate, once) and "ok" -> "review".
// Saves nothing.
void normalize_currency(ReceiptEntry& entry, const std::shared_ptr<PeriodOwner>& client, int year = 0,
                        int month = 0);

// After the exchange-rate settings were saved: every foreign receipt of the
// month whose rate was not typed by hand takes the configured rate and loses
// its rate reasons ("review" without reasons left -> "ok"). Returns how many
// rates changed (by more than 1e-9). Saves nothing.
int apply_fx_settings(Project& project, const Client& client);

// What keep_fx_reason compares an edited receipt with: its state before the edit.
struct FxReasonState {
    QString currency;
    bool had_reason = false;
    QString reason;  // the first rate reason it carried
};
FxReasonState fx_reason_state(const ReceiptEntry& entry);

// Run after re-classifying an edited receipt, which decides its reasons
// anew: a foreign receipt without a hand-typed rate, for which the settings
// give no rate for the month, keeps asking for its rate when it did so before
// the edit or when the edit gave it a new foreign currency (reason once,
// "ok" -> "review").
void keep_fx_reason(ReceiptEntry& entry, const FxReasonState& before, const std::shared_ptr<PeriodOwner>& owner,
                    int year, int month);

}  // namespace belvaro
