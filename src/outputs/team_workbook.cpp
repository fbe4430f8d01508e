/*
 * Writes one workbook with two sheets, a table of people with a total row and a list of bookings.
 * _build_team_excel works out the period and currency text, adds and fills each sheet in turn, and
 * saves at the end. Both sheets follow the same path: _write_title gives the header row, the data
 * starts one row below it, and _finish_sheet freezes everything down to the header. Rows appear in
 * the order in which the caller passes them.
 */
#include "outputs/team_workbook.h"

#include "i18n.h"
#include "money.h"
#include "outputs/sheet_kit.h"
#include "outputs/xlsx.h"
#include "report/booking.h"
#include "report/style.h"
#include "workspace/employee.h"

namespace belvaro::outputs {

using xlsx::Style;

namespace {

void people_sheet(xlsx::Sheet& ws, const QString& period, const QString& firm, const QString& cur,
                  const std::vector<report::TeamRow>& rows) {
    const int h = _write_title(ws, belvaro::tr("Spesen Mitarbeitende {period}", {{"period", period}}),
                               {firm + QStringLiteral(" \u00B7 ") + belvaro::tr("Währung") + QStringLiteral(": ") + cur});
    _write_header(ws, h,
                  {QStringLiteral("Mitarbeiter/in"), QStringLiteral("Personalnr."), QStringLiteral("Kostenstelle"),
                   QStringLiteral("Anzahl"), QStringLiteral("Brutto"), QStringLiteral("MWST-Betrag"),
                   QStringLiteral("Abgeschlossen"), QStringLiteral("Auszahlung"), QStringLiteral("Gegenkonto"),
                   QStringLiteral("Zahlungsweg")},
                  {30, 14, 16, 9, 14, 14, 14, 14, 12, 16});
    const int first = h + 1;
    int r = first;
    for (const report::TeamRow& row : rows) {
        // The pointer is used without a test, so every TeamRow must carry an employee.
        const Employee& e = *row.employee;
        ws.write_string(r, 1, e.name, regular_style());
        ws.write_string(r, 2, e.personnel_no, regular_style());
        ws.write_string(r, 3, e.cost_center, regular_style());
        ws.write_number(r, 4, row.count, regular_style());
        // Rounded before it is stored, so that the total adds the same cents the reader sees.
        ws.write_number(r, 5, round2(row.gross), regular_style(house::MONEY));
        ws.write_number(r, 6, round2(row.vat), regular_style(house::MONEY));
        ws.write_string(r, 7, row.closed ? belvaro::tr("ja") : belvaro::tr("nein"), regular_style());
        ws.write_number(r, 8, row.payout, regular_style(house::MONEY));
        ws.write_string(r, 9, e.contra_account(), regular_style());
        // The employee's payment text is shown only if the row pays out; otherwise the company
        // card is named.
        ws.write_string(r, 10, row.pays_out ? e.payment_text() : belvaro::tr("Firmenkarte"), regular_style());
        ++r;
    }
    // r has moved one past the last person. One info line puts the header in row 4, so three
    // people fill rows 5 to 7 and the total is in row 8. Without people last is 4, below first.
    const int last = r - 1, t = r;
    Style fill = regular_style();
    fill.fill = house::TOTAL_FILL;
    Style bold = fill;
    bold.font = _f(true);
    // Blank cells carry the fill through the columns that have no total, so the total row looks
    // unbroken.
    for (int col : {2, 3, 7, 9, 10}) ws.write_blank(t, col, fill);
    ws.write_string(t, 1, belvaro::tr("Total {cur}", {{"cur", cur}}), bold);
    for (int col : {4, 5, 6, 8}) {
        Style s = bold;
        // Column 4 is a count and keeps the general format.
        if (col != 4) s.num_format = house::MONEY;
        if (last >= first) {
            const QString c = column_letter(col);
            // sum_result reads the cells written in the loop above, so the total row has to come
            // after them.
            ws.write_formula(t, col,
                             QStringLiteral("=SUM(") + c + QString::number(first) + QLatin1Char(':') + c +
                                 QString::number(last) + QLatin1Char(')'),
                             sum_result(ws, col, first, last), s);
        } else {
            ws.write_number(t, col, 0.0, s);  // no person: nothing to sum
        }
    }
    _finish_sheet(ws, h);
}

void booking_sheet(xlsx::Sheet& ws, const QString& period, const QString& firm,
                   const std::vector<report::TeamBooking>& bookings) {
    const int h = _write_title(ws, belvaro::tr("Buchungsvorschlag {period}", {{"period", period}}),
                               {firm, belvaro::tr("Eine Zeile = eine Buchung. Nur Belege mit Status OK.")});
    _write_header(ws, h,
                  {QStringLiteral("Soll"), QStringLiteral("Haben"), QStringLiteral("MWST-Satz"), QStringLiteral("Brutto"),
                   QStringLiteral("MWST-Betrag"), QStringLiteral("Anzahl")},
                  {12, 12, 11, 14, 14, 9});
    int r = h + 1;
    for (const report::TeamBooking& b : bookings) {
        // A booking without an account still gets its row, marked as such, so its amount is not
        // lost from the list.
        ws.write_string(r, 1, b.account.isEmpty() ? belvaro::tr("(kein Konto)") : b.account, regular_style());
        ws.write_string(r, 2, b.contra, regular_style());
        // Per cent becomes a fraction, because the percent format multiplies by 100 when showing
        // it.
        ws.write_number(r, 3, b.rate / 100.0, regular_style(house::RATE_FORMAT));
        ws.write_number(r, 4, round2(b.gross), regular_style(house::MONEY));
        ws.write_number(r, 5, round2(b.vat), regular_style(house::MONEY));
        ws.write_number(r, 6, b.count, regular_style());
        ++r;
    }
    _finish_sheet(ws, h);
}

}  // namespace

void _build_team_excel(const Client* company, int year, int month, const QString& firm,
                       const std::vector<report::TeamRow>& rows, const std::vector<report::TeamBooking>& bookings,
                       const QString& path) {
    const QString period = report::month_text(year, month);
    const QString cur = report::_currency(report::Owner(company));
    xlsx::Workbook book(path);
    // One object serves both sheets: if a translation gave them the same name, the second would
    // get "_2".
    SheetNames used;
    people_sheet(book.add_sheet(_sheet_name(belvaro::tr("Mitarbeitende"), used)), period, firm, cur, rows);
    booking_sheet(book.add_sheet(_sheet_name(belvaro::tr("Buchungsvorschlag"), used)), period, firm, bookings);
    // Comes last, so an exception while a sheet is being filled skips the save.
    book.save();
}

}  // namespace belvaro::outputs
