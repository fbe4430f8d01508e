#pragma once
// The PDF of a quarterly or annual report.
#include "periodic/period_data.h"

#include <QString>

namespace belvaro {
class Client;
}

namespace belvaro::periodic {

// The gross per account and month, the VAT per rate and the state of every
// month, in the house style: portrait up to three months, landscape beyond.
// Only the client's currency is read. The folder of `path` must exist; a file
// there is replaced only by a complete document. Throws pdf::RenderError or
// WriteError.
void build_period_pdf(const PeriodData& d, const Client& client, const QString& firm, const QString& path,
                      const QString& title);

// An amount as the report prints it: money() of the value rounded to the
// cent, a rounded zero as 0.00 (never -0.00).
QString amount_text(double v);

}  // namespace belvaro::periodic
