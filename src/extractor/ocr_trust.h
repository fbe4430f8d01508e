#pragma once
// How far the figures of a receipt read by OCR can be trusted. The words of
// the OCR runs are placed in the receipt's text; then the three figures that
// decide a booking (gross, date, currency) are judged by the confidence of
// the words they came from and by what the rest of the receipt says about
// them (cash paid and change given, other total and payment lines, the VAT
// table, currency tokens on total lines). Pure functions; they never fail.
#include "extractor/amounts.h"
#include "extractor/ocr.h"
#include "extractor/totals.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace belvaro::extractor {

// An OCR word placed in a receipt text, with the confidence it was read with.
struct PlacedWord {
    TextSpan span;
    double conf = 0.0;
};

// Appends `words` (one OCR run's, in their order) to `out`, placed in
// `text` (that run's page text) and moved by `offset` (where the page
// starts in the receipt's text). Each word is looked for from the end of the
// one before; a word that is not found there is left out.
void place_words(const QString& text, const std::vector<OcrWord>& words, qsizetype offset,
                 std::vector<PlacedWord>* out);

// A word read with less confidence than this counts as read with low
// confidence. Measured on damaged scans with known figures: from 50 to 60 no
// misread figure stays trusted and fewer than one right reading in five goes
// to review; below 50 misreads pass, above 60 right readings go to review
// more often than one in five.
inline constexpr double LOW_WORD_CONF = 60.0;
// A currency code read with at least this confidence counts as read with enough.
inline constexpr double CODE_WORD_CONF = 80.0;
// A date that files the receipt into another month must be read with at
// least this confidence wherever it is written. Chosen on one half of a set
// of real scans, with 70 and 90 tried.
inline constexpr double LONE_WORD_CONF = 80.0;
// A gross read by OCR counts as confirmed by one place of the receipt when
// every word it was read from there has at least this confidence, a date
// when its own words have at least DATE_WORD_CONF. Chosen on the even half
// of a set of real receipts, read by file name: the wrong grosses a place
// confirmed there were read at 81 or less, the right ones at 86 or more;
// a date threshold above 80 sends clean generated scans to review. See
// judge_ocr_reading for what else confirms a figure.
inline constexpr double GROSS_WORD_CONF = 85.0;
// A gross whose own amount was read at LOW_WORD_CONF or more is also
// confirmed by the item lines above it adding up to it, every item amount
// read at ITEM_WORD_CONF, or by a second line naming it as the amount paid
// ("Betrag", "Summe", …), read at PAID_LINE_WORD_CONF. Tried at 60 and 70
// on one half of a set of real scans and a generated set: a misread total
// repeated on a second line passed at 70, so both ask as much as a source
// of the gross does.
inline constexpr double ITEM_WORD_CONF = 85.0;
inline constexpr double PAID_LINE_WORD_CONF = 85.0;
inline constexpr double DATE_WORD_CONF = 80.0;
// A date printed once in digits of full width ("05.02.2026", "31.07.25":
// day and month of two digits each, no digit that could have been lost)
// also stands when its words were read within this margin under
// DATE_WORD_CONF. Chosen on the even half of the real receipts, whose
// right dates of that form were read at 73 and 74; the wrong date read at
// 73 on the other half has a day of one digit ("5.11.2020" for the 25th),
// and no wrong date of full width was read under 80 on either half nor in
// the generated set.
inline constexpr double DATE_WORD_MARGIN = 7.5;
// Currency symbols read with less confidence than this decide nothing alone.
inline constexpr double SYMBOL_WORD_CONF = 60.0;

// The figures whose reading is in doubt.
struct OcrDoubt {
    bool brutto = false;
    bool date = false;
    bool currency = false;
    bool any() const { return brutto || date || currency; }
    friend bool operator==(const OcrDoubt&, const OcrDoubt&) = default;
};

// What recognition took its figures from, as receipt assembly records it.
struct ReadingTrace {
    TotalTrace total;                    // how the total search found its total
    double gross_before_tip = 0.0;       // the gross the tip was added to
    bool gross_from_table = false;       // the VAT table's amounts gave the gross
    std::vector<qsizetype> table_lines;  // lines of the checked VAT rows with a gross
    std::optional<double> table_sum;     // their gross sum
    double tip = 0.0;                    // the tip added to the gross
    TextSpan tip_paid;                   // the payment amount the tip came from
    std::vector<TextSpan> date;          // where the date is written
    std::vector<TextSpan> currency;      // the tokens that decided the currency
};

// Judges the gross `brutto`, the date `date` (absent: none was found) and
// the currency `currency` (as recognised, "" for none) of a receipt with the
// text `text`, read for the month `target` (year, month) when one is given.
// `words` are the OCR words placed in `text`, or null for a text layer: then
// only the receipt's own contradictions count. A reading by OCR, with words
// or without (a program that gave no word table, a scan's borrowed text),
// must also be confirmed:
// - the gross by a line that names it as the total or the amount paid or
//   due, or by a second source of the same amount: another such line, the
//   VAT table's gross sum, net plus a printed VAT amount, cash handed over
//   less the change printed. With words, one source read at GROSS_WORD_CONF
//   confirms it; without, two independent sources must agree;
// - the date by every word it was read from at DATE_WORD_CONF, in a form
//   that leaves none of its digits open, or by being
//   written in two places.
// `vat_note` is the note the VAT table left; `currencies` are the currency
// codes of the settings, which a receipt may name besides the common ones.
// `named`, when given, learns the currencies the receipt's total and amount
// lines name, in their order, each once: codes ("CZK"), names ("Euro" as
// "EUR") and signs ("Kč" as "CZK"; a sign of several currencies as itself,
// "kr"). With no currency recognised they are to be judged against the base
// currency, which only the caller knows.
OcrDoubt judge_ocr_reading(const QString& text, const std::vector<PlacedWord>* words, const ReadingTrace& trace,
                           double brutto, const std::optional<QDate>& date, const QString& currency,
                           const QString& vat_note, std::optional<std::pair<int, int>> target = std::nullopt,
                           const QStringList& currencies = {}, QStringList* named = nullptr);

// For a receipt read by OCR: its currency `currency` (as recognised, "" for
// none) is only assumed, because nothing on the scan decided it, or only
// dollar signs did, which many currencies write.
bool currency_assumed(const QString& text, const ReadingTrace& trace, const QString& currency);

}  // namespace belvaro::extractor
