#pragma once
// The month's PDF documents laid out in the house style.
#include "project.h"
#include "report/owner.h"
#include "report/team_types.h"

#include <QString>

#include <vector>

namespace belvaro {
class Client;
}

namespace belvaro::report {

// The booking proposal of a month: one line per account and VAT rate, the
// total, the VAT summary per rate and the warnings on receipts still open.
// Writes `path` (replacing a file there only once the document is complete)
// and returns the number of booking rows. Throws pdf::RenderError or
// WriteError.
int build_overview_pdf(const Project& project, Owner client, const QString& firm, const QString& path);

// The employees' month overview of a company. Throws pdf::RenderError or
// WriteError; an existing file keeps its bytes on failure.
void build_team_overview_pdf(const Client* company, int year, int month, const QString& firm,
                             const std::vector<TeamRow>& rows, const std::vector<TeamBooking>& bookings,
                             const QString& path);

}  // namespace belvaro::report
