/*
 * Gathers one month's figures for a company's employees, sums their bookings and writes them to a
 * PDF, a workbook and a booking journal. build_team_overview calls team_rows once, passes the
 * result to team_bookings and gives both lists to the writers, so all outputs rest on the same
 * reading of the months. A month that fails to load becomes an error row: it still reaches the PDF
 * and workbook writers but adds nothing to the bookings, and a single such row means that no
 * journal is written.
 */
#include "builder/team.h"

#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "money.h"
#include "outputs.h"
#include "outputs/team_workbook.h"
#include "report/booking.h"
#include "report/documents.h"
#include "report/style.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace belvaro::builder {

std::vector<report::TeamRow> team_rows(const std::shared_ptr<Client>& company, int year, int month) {
    std::vector<report::TeamRow> rows;
    const std::pair<int, int> wanted{year, month};
    for (const EmployeePtr& e : company->employees(true)) {
        const auto periods = e->existing_periods();
        // Checked before loading, so an employee without the month is left out, while an error row
        // stands for a month that is listed but fails to load.
        if (std::find(periods.begin(), periods.end(), wanted) == periods.end()) continue;
        report::TeamRow row;
        row.employee = e;
        row.pays_out = e->pays_out();
        // Only the loading is covered; an exception from the calculations below ends the whole
        // call. In an error row `month` is never assigned and `bookings` stays empty, so `error`
        // must be checked before `month` is used.
        try {
            row.month = Project::load(e->period_state_file(year, month));
        } catch (const std::exception&) {
            row.error = true;
            rows.push_back(std::move(row));
            continue;
        }
        row.bookings = report::booking_rows(*row.month, report::Owner(e));
        double gross = 0.0, vat = 0.0;
        for (const report::BookingRow& b : row.bookings) {
            gross += b.gross;
            vat += b.vat;
        }
        // Receipts are counted from the month's numbered entries, not from the booking rows, which
        // carry counts of their own.
        row.count = static_cast<int>(report::numbered_ok_entries(*row.month).size());
        // Rounded once after summing, so rounding differences of single bookings do not add up.
        // The payout takes over the rounded gross.
        row.gross = round2(gross);
        row.vat = round2(vat);
        row.payout = row.pays_out ? row.gross : 0.0;
        row.closed = row.month->is_closed();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<report::TeamBooking> team_bookings(const std::vector<report::TeamRow>& rows) {
    std::vector<report::TeamBooking> out;
    for (const report::TeamRow& row : rows) {
        if (row.bookings.empty()) continue;
        // The contra account belongs to the employee, so bookings of two employees merge only if
        // they share it. With equal account and rate, 119.00 and 59.50 then become one line of
        // 178.50; otherwise they stay two.
        const QString contra = row.employee->contra_account();
        for (const report::BookingRow& b : row.bookings) {
            auto it = std::find_if(out.begin(), out.end(), [&](const report::TeamBooking& t) {
                return t.account == b.account && t.contra == contra && t.rate == b.rate;
            });
            if (it == out.end()) {
                out.push_back({b.account, contra, b.rate, 0.0, 0.0, 0});
                // push_back may move the elements and invalidate `it`, so it is set again before
                // the sums are added.
                it = out.end() - 1;
            }
            it->gross += b.gross;
            it->vat += b.vat;
            it->count += b.count;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const report::TeamBooking& a, const report::TeamBooking& b) {
        // If exactly one account is empty, the other one comes first. Accounts compare as text,
        // not as numbers: "10000" stands before "4400".
        if (a.account.isEmpty() != b.account.isEmpty()) return b.account.isEmpty();
        if (a.account != b.account) return a.account < b.account;
        if (a.contra != b.contra) return a.contra < b.contra;
        return a.rate > b.rate;
    });
    return out;
}

QStringList build_team_overview(const std::shared_ptr<Client>& company, int year, int month, const QString& firm,
                                const QString& out) {
    make_path(out);
    const QDir dir(out);
    const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    const QString ym = QStringLiteral("%1-").arg(year, 4, 10, QLatin1Char('0')) + mm;

    const auto rows = team_rows(company, year, month);
    const auto bookings = team_bookings(rows);

    const QString pdf = dir.filePath(QStringLiteral("Uebersicht_Mitarbeitende_") + ym + QStringLiteral(".pdf"));
    // PDF and workbook are written before the journal is touched, so they remain when the journal
    // step throws.
    report::build_team_overview_pdf(company.get(), year, month, firm, rows, bookings, pdf);
    const QString book = dir.filePath(QStringLiteral("Uebersicht_Mitarbeitende_") + ym + QStringLiteral(".xlsx"));
    outputs::_build_team_excel(company.get(), year, month, firm, rows, bookings, book);

    const QString journal = dir.filePath(QStringLiteral("Buchungsjournal_Mitarbeitende_") + ym + QStringLiteral(".csv"));
    const bool broken = std::any_of(rows.begin(), rows.end(), [](const report::TeamRow& r) { return r.error; });
    if (broken) {
        // A journal without the unreadable months would book too little.
        const QFileInfo old(journal);
        QFile stale(journal);
        // exists() follows links and is false for one whose target is gone; isSymLink() catches
        // that case, so such a link is removed as well. If there is no old journal, nothing is
        // deleted and nothing is thrown.
        if ((old.exists() || old.isSymLink()) && !stale.remove())
            throw WriteError(journal, QStringLiteral("Altes Buchungsjournal kann nicht gelöscht werden"),
                             stale.error() == QFileDevice::PermissionsError);
    } else {
        const QString day = outputs::_last_day(year, month);
        const QString head = belvaro::tr("Spesen Mitarbeitende") + QLatin1Char(' ') + mm + QLatin1Char('.') +
                             QString::number(year) + QLatin1Char(' ');
        // One line per summed booking, all dated with the month's last day. The amounts are passed
        // on unrounded, and a month without bookings still calls write_journal with an empty list.
        std::vector<outputs::JournalLine> lines;
        lines.reserve(bookings.size());
        for (const report::TeamBooking& b : bookings)
            lines.push_back({day, ym, head + b.account, b.account, b.contra, b.gross, b.rate, b.vat});
        outputs::write_journal(journal, lines, report::_currency(report::Owner(company.get())));
    }
    return {pdf, book};
}

}  // namespace belvaro::builder
