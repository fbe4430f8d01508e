#pragma once
// The gross total of a receipt, the tip a card payment adds on top of it, and
// whether a text is a bank or card statement rather than a till receipt.
// Pure functions of their arguments; they never fail.
#include "extractor/amounts.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace belvaro {
struct RecognitionSettings;
}

namespace belvaro::extractor {

struct VatTableRow;

// Where a total came from, for judging how well it was read.
struct TotalTrace {
    enum class Way { None, Strict, Vote, LastResort };
    Way way = Way::None;
    std::vector<TextSpan> amounts;  // the amount texts that gave it: the strict match,
                                    // each line that voted for it, or the last resort's
    bool table_voted = false;       // the VAT table's checked sum voted for it
};

// The VAT table's vote for the total: the gross sum of its checked rows with a
// non-zero gross, rounded to cents; absent when there is no such row.
std::optional<double> checked_table_sum(const std::vector<VatTableRow>& rows);

// The receipt's gross total in its own currency, absent when none is found.
// Stages: the exact CHF total patterns; a vote over total and payment lines
// (lines in another currency than the receipt's are skipped), in which the
// VAT table's checked gross sum `table_sum` also votes; the largest amount
// written next to a currency token as the last resort.
// `trace`, when given, learns where the total came from.
std::optional<double> find_total(const QString& text, std::optional<double> table_sum, TotalTrace* trace = nullptr);

// The same with the VAT table that find_vat_table reads from `text` (with the
// given settings' rates, or the current settings).
std::optional<double> find_total(const QString& text);
std::optional<double> find_total(const QString& text, const RecognitionSettings& settings);

// The tip: the largest amount on a card-payment line minus `total`, when it
// lies between 0.05 and the smaller of 25 % of the total and 50; else 0.0.
// `paid`, when given and a tip is found, learns where the payment amount stands.
double find_tip(const QString& text, double total, TextSpan* paid = nullptr);

// The line rules the total search votes by, for other judges of a total.
// A line with a total word that no subtotal, net, discount or tip word
// disqualifies (VAT words disqualify too, unless "inkl" follows the total word).
bool is_total_line(const QString& line);
// A line that a subtotal, net, discount, points, tip or VAT word disqualifies
// as a total line, whatever total word it carries ("Total inkl. MWST" is not
// disqualified).
bool excluded_as_total(const QString& line);
// A line with a total word that no subtotal, net, discount or tip word
// disqualifies (VAT words not considered).
bool has_total_word(const QString& line);
// A line that names a way of payment: a card, a payment app or a voucher,
// cash ("Bar") or the amount paid ("Bezahlt"), in any letter case and as
// whole words. The checks of a total use it; the total search keeps its own
// case-sensitive payment words.
bool is_payment_line(const QString& line);
// A line that names a card, a payment app or a voucher, as is_payment_line
// reads them (no cash).
bool names_card(const QString& line);
// The amounts of a line as the total search reads them, with where each
// stands in the line.
std::vector<std::pair<double, TextSpan>> line_amounts(const QString& line);
// True when `line` carries a token of another currency than `main_cur` (or
// the word "Euro" on a receipt not in euros): the total search skips such a
// line. Never true when `main_cur` is empty.
bool in_other_currency(const QString& line, const QString& main_cur);

// True when the text carries three or more statement words (Saldo, Valuta,
// Belastung, ...), in any case and also inside longer words.
bool is_bank_statement(const QString& text);

}  // namespace belvaro::extractor
