#pragma once
// The gross total of a receipt, the tip a card payment adds on top of it, and
// whether a text is a bank or card statement rather than a till receipt.
// Pure functions of their arguments; they never fail.
#include <QString>

#include <optional>
#include <vector>

namespace belvaro {
struct RecognitionSettings;
}

namespace belvaro::extractor {

struct VatTableRow;

// The VAT table's vote for the total: the gross sum of its checked rows with a
// non-zero gross, rounded to cents; absent when there is no such row.
std::optional<double> checked_table_sum(const std::vector<VatTableRow>& rows);

// The receipt's gross total in its own currency, absent when none is found.
// Stages: the exact CHF total patterns; a vote over total and payment lines
// (lines in another currency than the receipt's are skipped), in which the
// VAT table's checked gross sum `table_sum` also votes; the largest amount
// written next to a currency token as the last resort.
std::optional<double> find_total(const QString& text, std::optional<double> table_sum);

// The same with the VAT table that find_vat_table reads from `text` (with the
// given settings' rates, or the current settings).
std::optional<double> find_total(const QString& text);
std::optional<double> find_total(const QString& text, const RecognitionSettings& settings);

// The tip: the largest amount on a card-payment line minus `total`, when it
// lies between 0.05 and the smaller of 25 % of the total and 50; else 0.0.
double find_tip(const QString& text, double total);

// True when the text carries three or more statement words (Saldo, Valuta,
// Belastung, ...), in any case and also inside longer words.
bool is_bank_statement(const QString& text);

}  // namespace belvaro::extractor
