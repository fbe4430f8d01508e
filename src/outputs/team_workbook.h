#pragma once
// The workbook of a company's employees' month overview: one sheet with a
// line per employee and their totals, one with the booking proposal over
// all employees.
#include "report/team_types.h"

#include <QString>

#include <vector>

namespace belvaro {
class Client;
}

namespace belvaro::outputs {

// Writes the workbook at `path`, replacing a file there once it is complete.
// Throws WriteError.
void _build_team_excel(const Client* company, int year, int month, const QString& firm,
                       const std::vector<report::TeamRow>& rows, const std::vector<report::TeamBooking>& bookings,
                       const QString& path);

}  // namespace belvaro::outputs
