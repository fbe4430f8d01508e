#pragma once
// The booking journals of a month: CSV files for import into accounting
// software (UTF-8 with byte-order mark, ";" between fields, CR LF after every
// record, decimal point), one line per booking of the proposal and one per
// booked VAT part of every ok receipt.
#include "project.h"
#include "report/owner.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace belvaro::outputs {

// The column titles of every journal, in order; not translated.
inline const std::array<QString, 10> JOURNAL_HEAD = {
    QStringLiteral("Datum"),       QStringLiteral("Beleg"),      QStringLiteral("Text"),
    QStringLiteral("KontoSoll"),   QStringLiteral("KontoHaben"), QStringLiteral("Betrag"),
    QStringLiteral("MWST-Satz"),   QStringLiteral("MWST-Betrag"), QStringLiteral("Netto"),
    QStringLiteral("Währung")};

// One line handed to write_journal.
struct JournalLine {
    QString date;       // DD.MM.YYYY
    QString reference;  // Beleg
    QString text;
    QString debit;      // KontoSoll, may be empty
    QString credit;     // KontoHaben, may be empty
    double gross = 0.0;  // base currency
    double rate = 0.0;   // per cent
    std::optional<double> vat;  // absent: the VAT contained in the rounded gross
};

// Writes the journal at `path`: the head record, then one record per line in
// order, every amount rounded to the cent, Netto = Betrag − MWST-Betrag, the
// currency in the last column. A Text that begins with "=", "+", "-", "@", a
// tab or a carriage return is written with a leading apostrophe; every other
// field goes in as it is. The file is built in memory and renamed over
// an earlier one, so a failure leaves the earlier file (or none). Throws
// WriteError.
void write_journal(const QString& path, const std::vector<JournalLine>& lines, const QString& currency);

// The collective journal "Buchungsjournal[_<person>]_YYYY-MM.csv" (one line per
// booking row, dated on the last day of the month), then the per-receipt
// journal "Buchungsjournal_Einzelbelege[_<person>]_YYYY-MM.csv" (one line per
// booked part, with the receipt's number and date), both in `out`. Returns the
// two paths in that order. Throws WriteError; a failure of the second leaves
// the first complete.
QStringList write_journals(const Project& project, report::Owner client, const QString& out);

// A date as "DD.MM.YYYY".
QString day_text(const QDate& d);

// The last day of the month as "DD.MM.YYYY" (Gregorian calendar). Throws
// std::invalid_argument for a month outside 1 to 12.
QString _last_day(int year, int month);

}  // namespace belvaro::outputs
