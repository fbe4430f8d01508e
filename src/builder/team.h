#pragma once
// A company's employees' month overview: one line per employee who has the
// month, the bookings summed over all of them, and the files written from
// them (PDF, workbook, booking journal). Reads the employees' months only.
#include "report/team_types.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace belvaro {
class Client;
}

namespace belvaro::builder {

// One row per employee (archived ones too) with a folder for the month, in
// the order of Client::employees: the month's figures, or an error row (all
// zero, not closed) when its state file cannot be read.
std::vector<report::TeamRow> team_rows(const std::shared_ptr<Client>& company, int year, int month);

// The rows' bookings summed per (account, contra account, rate), unrounded;
// accounts first by text, the empty account last, then contra account, then
// rate from high to low.
std::vector<report::TeamBooking> team_bookings(const std::vector<report::TeamRow>& rows);

// Writes "Uebersicht_Mitarbeitende_YYYY-MM.pdf" and ".xlsx" into `out`
// (created with its parents) and the journal
// "Buchungsjournal_Mitarbeitende_YYYY-MM.csv", or, when an employee's month
// cannot be read, deletes that journal. Returns the PDF and the workbook.
// Throws WriteError (also for a journal that cannot be deleted).
QStringList build_team_overview(const std::shared_ptr<Client>& company, int year, int month, const QString& firm,
                                const QString& out);

}  // namespace belvaro::builder
