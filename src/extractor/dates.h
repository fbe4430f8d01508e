#pragma once
// Receipt dates and times found in the plain text of a receipt. Pure functions
// over text: no state, no failure. Dates carry no time zone: QDate + QTime.
#include <QDate>
#include <QString>
#include <QTime>

#include "extractor/amounts.h"

#include <optional>
#include <utility>
#include <vector>

namespace belvaro::extractor {

// One plausible date found in a text: the date and the position of the first
// character of its match, counted in code points from 0.
struct DateCandidate {
    QDate date;
    qsizetype position = 0;
    friend bool operator==(const DateCandidate&, const DateCandidate&) = default;
};

// A receipt's date and time of day to the minute. `time` is 00:00 when the
// receipt prints no time (a printed 00:00 gives the same value).
struct ReceiptDate {
    QDate date;
    QTime time{0, 0};
    bool has_time() const { return time != QTime(0, 0); }
    friend bool operator==(const ReceiptDate&, const ReceiptDate&) = default;
};

// (year, month) of the month being filled.
using TargetMonth = std::pair<int, int>;

// Lower-case month abbreviations (3 or 4 letters) of German, English, French
// and Italian, with the month number.
const std::vector<std::pair<QString, int>>& MONTH_NAMES();

// Every accepted date in `text`, pass by pass (numeric, fused with a time, ISO,
// eight digits before a time, day-month-name-year, month-name-day-year), each
// pass in text order. Neither sorted nor freed of duplicates.
std::vector<DateCandidate> all_dates(const QString& text);

// The receipt's date: among the dates of `target_month` when there are any,
// the first by position that has a time printed within 40 characters of it,
// else the most frequent date (ties: first in all_dates order) at 00:00.
// `source`, when given, learns where the chosen date is written: the one
// match with the time, or every match of the most frequent date.
std::optional<ReceiptDate> find_date_time(const QString& text,
                                          std::optional<TargetMonth> target_month = std::nullopt,
                                          std::vector<TextSpan>* source = nullptr);

// True when `text` itself contradicts `date`, the date find_date_time chose
// from it (`source`: where it learnt the chosen date is written):
// - the date read has a time, and the same hour and minute, printed at
//   another place, follow another date ("Start: 2022-01-13 17:25:29" under
//   a header "12.01.2022 17:25");
// - the text names one or more dates as the document's own ("Rechnungsdatum",
//   "Belegdatum", "Datum", "Dat.", "Datum/Zeit", "Date", "Invoice date",
//   "Bill date", "Date de facture", "Facture du", "Data", "Rechnungsnr./-datum
//   123 /", "Rechnungs-Nr./Datum 123 /"), and none is the date read.
//   A word that merely ends in "datum" ("Lieferdatum") or a "Date" another
//   word qualifies ("Due date") names none.
bool date_contradicted(const QString& text, const ReceiptDate& date, const std::vector<TextSpan>& source);

}  // namespace belvaro::extractor
