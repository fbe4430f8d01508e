#pragma once
// The closing of a month: the documents of the owner's mode, the workbook,
// the booking journals and the receipt copies, written into the month's
// storage folder, and only then the closed stamp.
#include "project.h"
#include "report/booking.h"
#include "report/owner.h"
#include "workspace/account.h"  // _file_part

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace belvaro {
class Client;
class PeriodOwner;
}  // namespace belvaro

namespace belvaro::builder {

// How a month is closed, tested in this order: the owner is an employee; the
// client books everything on its single account; by account.
enum class Mode { Employee, Simple, Accountant };

// True when a client is given and its single account is not the empty text
// (a blank counts).
bool is_simple(const Client* client);

Mode month_mode(report::Owner owner);

// The file name of the expense statement PDF that the single-account mode
// writes for the month ("Spesenabrechnung_2026-03.pdf"); its workbook has the
// same stem. Split by size, the statement is written as the part files of
// that stem instead (report::part_file_name).
QString simple_statement_name(const Project& project);

// The account groups the mode books: one group of every numbered ok entry
// (employee: no account and no name; single account: that account and its
// name in the chart, empty when the chart lacks it), else account_groups.
std::vector<report::AccountGroup> month_groups(const Project& project, report::Owner owner);

struct MonthResult {
    QStringList files;     // in the order of writing, all inside `out`
    QStringList warnings;  // from the account documents, in the order met
};

// Closes the month of `client` (a Client or an Employee) into `out`: the
// mode's PDF documents and workbook, the booking journals, the receipt
// copies, then the stamp (closed_at equal to the saved updated_at). The first
// error propagates: the month then stays as it was (a refused or failed first
// save gives the object its earlier stamp back). In the by-account mode this
// month's earlier account documents in "Konten" that this run did not write
// again are removed once the new ones are written; a failed removal is
// silent.
MonthResult build_month(Project& project, const std::shared_ptr<PeriodOwner>& client, const QString& firm,
                        const QString& out);

// The workbook of the month at `path`: for the employee and single-account
// modes the expense statement of the one group (with `title` and `person`
// lines when given), for the by-account mode the workbook of all groups.
// Returns true when it wrote the file. Throws WriteError.
bool write_month_workbook(const Project& project, report::Owner client, const QString& firm, const QString& path,
                          Mode mode, const std::vector<report::AccountGroup>& groups,
                          const std::optional<QString>& title = std::nullopt,
                          const std::optional<QStringList>& person = std::nullopt);

// The renamed copies of the month's receipts and the folders of receipts
// under review or of other months, below `out` (write_sorted_files).
void write_month_copies(const Project& project, const QString& out);

}  // namespace belvaro::builder
