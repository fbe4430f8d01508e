#pragma once
// The workbook every month closing writes: the one-sheet expense statement of
// an employee or a single-account client, or the accountant workbook whose
// booking proposal sums each account sheet by formula.
#include "project.h"
#include "report/booking.h"
#include "report/owner.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace belvaro::outputs {

// "firm · period", "Gegenkonto: … · Währung: …" and, when there is one, the
// owner's input-VAT note.
QStringList _info_lines(const Project& project, report::Owner client, const QString& firm);

// Expense statement: one sheet "Spesen" with the group's items and the
// summary per rate. An empty title means "Spesenabrechnung {period}"; the
// person lines stand above the info lines. Throws WriteError.
void build_simple_excel(const Project& project, report::Owner client, const QString& firm, const QString& path,
                        const report::AccountGroup& group, const QString& title = {},
                        const QStringList& person = {});

// Accountant workbook: the booking proposal first, then one sheet per group
// in the given order. Throws WriteError.
void build_accountant_excel(const Project& project, report::Owner client, const QString& firm, const QString& path,
                            const std::vector<report::AccountGroup>& groups);

}  // namespace belvaro::outputs
