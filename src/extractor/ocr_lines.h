#pragma once
// The receipt's lines as the judgment of an OCR reading sees them: each
// line with its amounts, how well the OCR words over a stretch of the text
// were read, and the words that tell what kind of line a line is (change,
// cash, net, VAT, due, surcharges, conversions, deductions, currencies).
// Internal to the extractor.
#include "extractor/ocr_trust.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

class QRegularExpression;

namespace belvaro::extractor::ocr_lines {

// `amount` in whole cents.
long long cents(double amount);

// The cents of `amount` rounded to 0.05, as cash is paid.
long long cents_rounded_to_5(double amount);

// The two spans share at least one character.
bool overlaps(const TextSpan& a, const TextSpan& b);

// The words that overlap `span`.
template <typename Fn>
void each_word_in(const std::vector<PlacedWord>& words, const TextSpan& span, Fn&& fn) {
    for (const PlacedWord& w : words)
        if (overlaps(w.span, span)) fn(w);
}

// A word over `span` was read with less confidence than `threshold`.
bool read_with_low_confidence(const std::vector<PlacedWord>& words, const TextSpan& span,
                              double threshold = LOW_WORD_CONF);

// The lowest confidence of the words over `span`; absent when no word covers it.
std::optional<double> lowest_confidence(const std::vector<PlacedWord>& words, const TextSpan& span);

// Every word over `span` was read with at least `threshold`, and a word covers it.
bool read_well(const std::vector<PlacedWord>& words, const TextSpan& span, double threshold);

// `s` holds a digit.
bool has_digit(QStringView s);

// A line of the receipt's text: its text, where it stands in the whole
// text, and the amounts it writes.
struct Line {
    QString text;
    TextSpan span;
    std::vector<std::pair<double, TextSpan>> amounts;  // as line_amounts reads them
    std::optional<double> last_amount() const {
        if (amounts.empty()) return std::nullopt;
        return amounts.back().first;
    }
};

// The lines of `text`, each with its amounts; dates are no amounts.
std::vector<Line> lines_of(const QString& text);

// The line that holds the text position `at`.
const Line* line_at(const std::vector<Line>& lines, qsizetype at);

// The amounts of `line` that are no rates ("8.10 %").
template <typename Fn>
void each_amount(const Line& line, Fn&& fn) {
    for (const auto& [amount, at] : line.amounts) {
        if (QStringView(line.text).mid(at.start + at.length).trimmed().startsWith(QLatin1Char('%'))) continue;
        fn(amount, TextSpan{line.span.start + at.start, at.length});
    }
}

// Lines of change given back.
const QRegularExpression& change_words();

// The change of a line whose amounts hold none: the one amount it writes
// with zeros read as the letter O ("RMO.25", "O.OO"), or none ("0.00"),
// as 0.0. Absent when the line writes no such amount.
std::optional<double> change_read_with_letter_o(const QString& line);

// Cash handed over: lines that name it without naming a card.
const QRegularExpression& cash_given_words();

// A line of cash handed over ("Bar 20.00", "Gegeben 50.00"), no card named.
bool is_cash_line(const QString& line);

// Words that call an amount net of VAT or a subtotal.
const QRegularExpression& net_words();

// Lines that print a VAT amount.
const QRegularExpression& vat_words();

// Words that say the VAT is included in an amount.
const QRegularExpression& vat_included_words();

// A line giving the tax a rate leaves in the total ("@6% included in total").
const QRegularExpression& tax_included_words();

// Words that name an amount as the one due or final.
const QRegularExpression& due_words();

// Amounts added below a total that are no VAT: other taxes and duties, also
// inside compound words ("Versicherungsteuer", "Stempelabgabe"), fees and
// shipping.
const QRegularExpression& surcharge_words();

// Lines that convert an amount into another currency: they name it by design.
const QRegularExpression& conversion_words();

// Lines that take an amount off the items: discounts, returned deposits,
// cancelled items.
const QRegularExpression& deduction_words();

// Lines that only tell what was saved or earned ("Sie sparen 2.00",
// "Punkte 12.00"): no amount of the sum, unless a sign makes it one.
const QRegularExpression& info_words();

// The receipt's own words for the amount paid, also inside longer words
// ("Kartenbetrag", "Endsumme"), in any letter case.
const QRegularExpression& paid_amount_words();

// A currency in any form a receipt writes it: its name (group 1), a code
// of three capitals (group 2) or a sign (groups 3 and 4). Signs of letters
// stand alone, not inside a word ("RM", not "FIRMA").
const QRegularExpression& currency_mentions();

// Codes of common currencies a receipt may be written in: those recognition
// gives, then others.
const QStringList& common_codes();

// The code a currency name or sign stands for; a sign several currencies
// share stands for itself.
QString code_of_mention(const QString& name, const QString& sign);

// The code of a currency recognition gives, as a word (group 1).
const QRegularExpression& code_tokens();

}  // namespace belvaro::extractor::ocr_lines
