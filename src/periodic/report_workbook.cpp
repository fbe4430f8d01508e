/*
 * Writes a period's figures to a workbook with one sheet each for accounts, VAT and months. Month
 * values go in first as numbers rounded to the cent; row totals are then formulas over them, and
 * column totals are formulas over the finished rows. Each formula is stored with a result computed
 * here from the cells already written, so a row has to be complete before its sum and the rows
 * before the column totals. Rows and columns count from 1.
 */
#include "periodic/report_workbook.h"

#include "files.h"
#include "i18n.h"
#include "report/booking.h"
#include "report/style.h"
#include "workspace/client.h"

namespace belvaro::periodic {

using outputs::_f;
using outputs::column_letter;
using xlsx::Align;
using xlsx::Style;

namespace {

inline const QString GREY = QStringLiteral("6B6B76");
inline const QString BLUE = QStringLiteral("0000FF");  // figures taken from the month closings

Style plain(const QString& num_format = {}) {
    Style s;
    s.font = _f();
    s.num_format = num_format;
    return s;
}

Style month_value() {
    Style s = plain(MONEY);
    s.font = _f(false, 10, BLUE);
    return s;
}

// A range within one column: column 3 with rows 6 to 9 gives "C6:C9".
QString cell_range(int col, int first, int last) {
    const QString c = column_letter(col);
    return c + QString::number(first) + QLatin1Char(':') + c + QString::number(last);
}

// =SUM(C{r}:{end}{r}) in column last_col + 1, with its result.
void row_sum(xlsx::Sheet& ws, int r, int first_col, int last_col) {
    // Reads the cells back instead of summing PeriodData again, so the stored result agrees with
    // what the formula adds up: the rounded values. A cell without a value counts as 0.
    double sum = 0.0;
    for (int c = first_col; c <= last_col; ++c) sum += ws.value(r, c).value_or(0.0);
    ws.write_formula(r, last_col + 1,
                     QStringLiteral("=SUM(") + column_letter(first_col) + QString::number(r) + QLatin1Char(':') +
                         column_letter(last_col) + QString::number(r) + QLatin1Char(')'),
                     sum, plain(MONEY));
}

QString month_heading(int year, int month) { return _month_short(month) + QLatin1Char(' ') + QString::number(year); }

// A text inside a formula's double quotes.
QString formula_text(const QString& s) {
    // A quote inside a formula string is written twice; left single, it would end the string
    // early.
    QString out = s;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

void _head(xlsx::Sheet& ws, int row, const QStringList& labels) {
    for (int i = 0; i < labels.size(); ++i) {
        Style s;
        s.font = _f(true);
        s.fill = HEAD_FILL;
        s.align = i < 2 ? Align::Left : Align::Right;
        ws.write_string(row, i + 1, labels[i], s);
    }
}

void _total_row(xlsx::Sheet& ws, int row, int first, int last, int first_col, int last_col, const QString& label) {
    // The styles build on each other: fill alone for blank cells, then bold for the label, then
    // number format and rule for the sums.
    Style fill = plain();
    fill.fill = TOTAL_FILL;
    Style bold = fill;
    bold.font = _f(true);
    ws.write_string(row, 1, label, bold);
    // Written as blanks so that the fill runs without a gap from the label to the first sum.
    for (int c = 2; c < first_col; ++c) ws.write_blank(row, c, fill);
    Style sum = bold;
    sum.num_format = MONEY;
    sum.border_top = outputs::house::TOTAL_RULE;
    for (int c = first_col; c <= last_col; ++c) {
        // A sum over its own row would refer to itself: a period without any
        // account row gets plain zeros instead.
        if (last < row)
            ws.write_formula(row, c, QStringLiteral("=SUM(") + cell_range(c, first, last) + QLatin1Char(')'),
                             outputs::sum_result(ws, c, first, last), sum);
        else
            ws.write_number(row, c, 0.0, sum);
    }
}

void build_period_excel(const PeriodData& d, const Client& client, const QString& firm, const QString& path,
                        const QString& title) {
    const QString cur = report::_currency(&client);
    const int n = static_cast<int>(d.months.size());
    // With three months the values stand in C to E, so end_col is 5 and the total goes into column
    // 6 (F).
    const int total_col = n + 3;
    const int end_col = n + 2;
    QStringList month_heads;
    for (int m : d.months) month_heads << month_heading(d.year, m);

    xlsx::Workbook book(path);

    // Accounts.
    xlsx::Sheet& ws = book.add_sheet(belvaro::tr("Konten"));
    Style big = plain();
    big.font = _f(true, 14);
    ws.write_string(1, 1, title, big);
    const LocalTime now = now_local();
    const QString sep = QStringLiteral(" · ");
    Style info = plain();
    info.font = _f(false, 10, GREY);
    ws.write_string(2, 1,
                    firm + sep + belvaro::tr("Währung") + QStringLiteral(": ") + cur + sep +
                        now.date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
                        now.time.toString(QStringLiteral("HH:mm")),
                    info);
    Style note = plain();
    note.font = _f(false, 10, GREY, true);
    ws.write_string(3, 1, belvaro::tr("Monatswerte aus den Monatsabschlüssen (Status OK); Totale per Formel."), note);
    _head(ws, 5, QStringList{belvaro::tr("Konto"), belvaro::tr("Bezeichnung")} + month_heads +
                     QStringList{belvaro::tr("Total")});
    int r = 6;
    for (const QString& a : d.accounts()) {
        auto name = d.acct_name.find(a);
        ws.write_string(r, 1, a.isEmpty() ? belvaro::tr("(kein Konto)") : a, plain());
        ws.write_string(r, 2, name == d.acct_name.end() ? QString() : name->second, plain());
        // Rounded before writing, so residues of the double sums do not reach the cells or the
        // formulas over them.
        for (int i = 0; i < n; ++i) ws.write_number(r, 3 + i, cents(d.gross(a, d.months[static_cast<size_t>(i)])), month_value());
        row_sum(ws, r, 3, end_col);
        ++r;
    }
    // After two accounts r is 8 and the sums cover rows 6 to 7. Without accounts r is still 6,
    // max() makes the last row 6 as well, and _total_row writes zeros because that is its own row.
    // The total column is summed too, over the results row_sum stored.
    _total_row(ws, r, 6, std::max(6, r - 1), 3, total_col, belvaro::tr("Total {cur}", {{"cur", cur}}));
    ws.set_column_width(1, 12);
    ws.set_column_width(2, 32);
    for (int c = 3; c <= total_col; ++c) ws.set_column_width(c, 13);
    // Row 5 holds the headings, and the first two columns hold account and name.
    ws.freeze_panes(5, 2);

    // VAT.
    xlsx::Sheet& vs = book.add_sheet(belvaro::tr("MWST"));
    vs.write_string(1, 1, belvaro::tr("MWST-Zusammenfassung"), big);
    _head(vs, 3, QStringList{belvaro::tr("MWST-Satz"), belvaro::tr("Art")} + month_heads +
                     QStringList{belvaro::tr("Total")});
    const QString gross_kind = belvaro::tr("Brutto");
    const QString vat_kind = belvaro::tr("MWST-Betrag");
    r = 4;
    for (double rate : d.rates()) {
        // Two rows per rate, gross first: with rows starting at 4, gross falls on even and VAT on
        // odd rows. The stored result of the total below depends on this order.
        for (bool vat_row : {false, true}) {
            // Stored as a fraction for the rate format: 8.1 becomes 0.081.
            vs.write_number(r, 1, rate / 100.0, plain(outputs::house::RATE_FORMAT));
            vs.write_string(r, 2, vat_row ? vat_kind : gross_kind, plain());
            for (int i = 0; i < n; ++i) {
                const int m = d.months[static_cast<size_t>(i)];
                vs.write_number(r, 3 + i, cents(vat_row ? d.rate_vat_at(rate, m) : d.rate_gross_at(rate, m)),
                                month_value());
            }
            row_sum(vs, r, 3, end_col);
            ++r;
        }
    }
    // With two rates r ends at 8, so the range is rows 4 to 7, row 8 stays empty and the total
    // stands in row 9. Without rates the range is the empty row 4 and the total stands in row 5,
    // so the formula never includes its own cell.
    const int last_rate = std::max(4, r - 1);
    const int vt = r + 1;
    Style bold = plain();
    bold.font = _f(true);
    vs.write_string(vt, 1, belvaro::tr("Total MWST-Betrag"), bold);
    Style bold_money = bold;
    bold_money.num_format = MONEY;
    for (int c = 3; c <= total_col; ++c) {
        double sum = 0.0;
        // Works out what SUMIFS will find: the formula picks rows by the VAT label in column B,
        // this loop by position, taking the row after each gross row (5, 7 and so on). A further
        // row kind or another order has to change both.
        for (int row = 4; row < r; row += 2) sum += vs.value(row + 1, c).value_or(0.0);
        vs.write_formula(vt, c,
                         QStringLiteral("=SUMIFS(") + cell_range(c, 4, last_rate) + QStringLiteral(",$B$4:$B$") +
                             QString::number(last_rate) + QLatin1Char(',') + formula_text(vat_kind) + QLatin1Char(')'),
                         sum, bold_money);
    }
    vs.set_column_width(1, 12);
    vs.set_column_width(2, 16);
    for (int c = 3; c <= total_col; ++c) vs.set_column_width(c, 13);

    // Months.
    xlsx::Sheet& ms = book.add_sheet(belvaro::tr("Monate"));
    _head(ms, 1, {belvaro::tr("Monat"), belvaro::tr("Status"), belvaro::tr("Belege")});
    r = 2;
    for (int m : d.months) {
        ms.write_string(r, 1, report::month_text(d.year, m), plain());
        ms.write_string(r, 2, d.status_of(m), plain());
        // Counts go in without the money format, as whole numbers.
        ms.write_number(r, 3, d.count_of(m), plain());
        ++r;
    }
    ms.set_column_width(1, 18);
    ms.set_column_width(2, 34);

    book.save();
}

}  // namespace belvaro::periodic
