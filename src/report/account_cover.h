#pragma once
// The cover of an account document or of a person's expense statement: the
// header with the owner's booking settings, the bookings the group's
// receipts make, the list of receipts with totals and, for an employee, the
// amount to pay out and optional signature fields.
#include "project.h"
#include "report/booking.h"
#include "report/owner.h"
#include "report/style.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace belvaro {
class Employee;
}

namespace belvaro::report {

// The cover as a complete PDF in memory. `title` empty: "Konto <nr> <name>"
// or "Ohne Konto". `person`: header lines of a person's statement; with an
// employee as owner they bring the payout lines. Throws pdf::RenderError.
QByteArray account_cover(const Project& project, Owner client, const QString& firm, const AccountGroup& g,
                         const QString& title = {}, const std::optional<QStringList>& person = std::nullopt,
                         bool signature = false);

// The payout line and its detail line for an employee and the amount to pay.
QStringList payout_lines(const Employee& employee, double total);

// A 12 mm space and the signature table kept together on one page.
pdf::Story _signature_block(const StyleSet& st);

}  // namespace belvaro::report
