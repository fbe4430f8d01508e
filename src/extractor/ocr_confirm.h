#pragma once
// What confirms a figure read by OCR: the places of the receipt that give
// the gross (total and payment lines, a payment slip's amount, the VAT
// table's sum, net plus VAT, cash less change), the item lines above the
// total, a second line naming it as paid, and for the date the form it is
// written in and a second place that writes it. Internal to the extractor.
#include "extractor/ocr_lines.h"
#include "extractor/ocr_trust.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace belvaro::extractor::ocr_confirm {

// The places of the receipt apart from the total's lines read weakly and
// from the VAT table that give `amount`, every amount of them read with at
// least GROSS_WORD_CONF, each on lines of its own.
int places_read_well_apart(const std::vector<ocr_lines::Line>& lines, const std::vector<PlacedWord>& words,
                           const ReadingTrace& trace, double amount);

// `amount` is confirmed by the receipt: with words, by one place read
// with high confidence, or, on a receipt without a tip, by the item lines
// above the total or by a second line naming it as paid; without, by two
// places on different lines (item lines count only where their words say
// how well they were read). With a tip the receipt gives two amounts, and
// items adding up to the total say nothing of the amount paid: a misread
// card amount above a confirmed total looks just like a tip.
bool confirmed(const std::vector<ocr_lines::Line>& lines, const std::vector<PlacedWord>& words, const ReadingTrace& trace,
               double amount);

// Where the date search finds `date` in `text`, looked for once, when first
// asked: the checks of one date share it.
class DatePlaces {
public:
    DatePlaces(const QString& text, const QDate& date) : text_(text), date_(date) {}
    const QDate& date() const { return date_; }
    // The positions of the date's candidates, in the search's order.
    const std::vector<qsizetype>& positions() const;

private:
    const QString& text_;
    QDate date_;
    mutable std::optional<std::vector<qsizetype>> positions_;
};

// The date of `places` stands in another place of `text` than `weak`,
// every word of it there read with at least `threshold`.
bool date_read_well_elsewhere(const QString& text, const std::vector<PlacedWord>& words, const DatePlaces& places,
                              const TextSpan& weak, double threshold);

// The date is confirmed: every word it was read from was read with high
// confidence in a form that leaves none of its digits open, or it is
// written in two places. Day and month that could swap stay open in every
// place: each is read the same way.
bool date_confirmed(const QString& text, const std::vector<ocr_lines::Line>& lines, const std::vector<PlacedWord>& words,
                    const ReadingTrace& trace, const DatePlaces& places);

}  // namespace belvaro::extractor::ocr_confirm
