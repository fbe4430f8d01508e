/*
 * Builds expense workbooks from account groups: build_simple_excel makes a single item sheet,
 * build_accountant_excel an overview followed by one item sheet per group. item_sheet lays out
 * each group's table and summary, and _info_lines supplies the lines under the titles. In the
 * accountant's workbook item_sheet reports the row range it filled, and the overview's formulas
 * point at that range. A group's sheet must therefore be complete before its overview rows are
 * written.
 */
#include "outputs/workbooks.h"

#include "i18n.h"
#include "outputs/sheet_kit.h"
#include "outputs/xlsx.h"
#include "report/style.h"
#include "text/pytext.h"

namespace belvaro::outputs {

using xlsx::Style;

namespace {

// A dash stands in when there is no client or the client has no contra account, so the info line
// never ends in an empty value.
QString contra_text(report::Owner client) {
    if (client.present()) {
        const QString contra = client.contra_account();
        if (!contra.isEmpty()) return client.account_label(contra);
    }
    return QStringLiteral("\u2014");
}

// One sheet of items with its summary: header at the row _write_title gives.
void item_sheet(xlsx::Sheet& ws, const QString& title, const QStringList& lines, const report::AccountGroup& group,
                report::Owner client, const QString& cur, int* first_out = nullptr, int* last_out = nullptr) {
    // With two info lines the header is in row 5 and the items start in row 6. Four parts end in
    // row 9, row 10 stays empty and the summary starts in row 11, which is last + 2.
    const int h = _write_title(ws, title, lines);
    _write_item_header(ws, h);
    const auto [first, last] = _write_items(ws, h + 1, group, client);
    // Must follow _write_items, because the summary's stored results are read from the item cells.
    _write_rate_summary(ws, last + 2, first, last, group_rates(group), cur);
    _finish_sheet(ws, h);
    if (first_out) *first_out = first;
    if (last_out) *last_out = last;
}

}  // namespace

QStringList _info_lines(const Project& project, report::Owner client, const QString& firm) {
    QStringList lines;
    lines << firm + QStringLiteral(" \u00B7 ") + report::period_text(project);
    lines << belvaro::tr("Gegenkonto") + QStringLiteral(": ") + contra_text(client) + QStringLiteral(" \u00B7 ") +
                 belvaro::tr("Währung") + QStringLiteral(": ") + report::_currency(client);
    // This line appears only for a client with an input VAT text, so the number of lines varies
    // and the header row moves with it. Callers take that row from _write_title.
    if (client.present()) {
        const QString vat = report::input_vat_text(client);
        if (!vat.isEmpty()) lines << vat;
    }
    return lines;
}

void build_simple_excel(const Project& project, report::Owner client, const QString& firm, const QString& path,
                        const report::AccountGroup& group, const QString& title, const QStringList& person) {
    const QString cur = report::_currency(client);
    xlsx::Workbook book(path);
    SheetNames used;
    xlsx::Sheet& ws = book.add_sheet(_sheet_name(belvaro::tr("Spesen"), used));
    const QString head =
        title.isEmpty() ? belvaro::tr("Spesenabrechnung {period}", {{"period", report::period_text(project)}}) : title;
    // The person's lines stand above the general ones, and each of them moves the table down by
    // one row.
    item_sheet(ws, head, person + _info_lines(project, client, firm), group, client, cur);
    book.save();
}

void build_accountant_excel(const Project& project, report::Owner client, const QString& firm, const QString& path,
                            const std::vector<report::AccountGroup>& groups) {
    const QString cur = report::_currency(client);
    xlsx::Workbook book(path);
    SheetNames used;
    // Added first, so the overview leads the workbook and takes its name before any account can.
    // The reference is used again after more sheets are added, so add_sheet must leave it valid.
    xlsx::Sheet& ov = book.add_sheet(_sheet_name(belvaro::tr("Übersicht"), used));
    const QStringList info = _info_lines(project, client, firm);
    const int ho = _write_title(
        ov, belvaro::tr("Buchungsvorschlag {period}", {{"period", report::period_text(project)}}),
        info + QStringList{belvaro::tr("Eine Zeile = eine Buchung. Pro Konto ein eigenes Blatt mit allen Einzelposten.")});
    _write_header(ov, ho,
                  {QStringLiteral("Konto"), QStringLiteral("Bezeichnung"), QStringLiteral("Soll"), QStringLiteral("Haben"),
                   QStringLiteral("Blatt"), QStringLiteral("MWST-Satz"), QStringLiteral("Brutto"),
                   QStringLiteral("MWST-Betrag"), QStringLiteral("Anzahl")},
                  {12, 32, 10, 10, 26, 11, 14, 14, 9});
    const QString contra = client.present() ? client.contra_account() : QString();
    int row = ho + 1;
    for (const report::AccountGroup& g : groups) {
        const bool none = g.account.isEmpty();
        const QString text = none ? belvaro::tr("Ohne Konto") : text::strip(g.account + QLatin1Char(' ') + g.name);
        const QString sheet_title =
            none ? belvaro::tr("Ohne Konto")
                 : text::strip(belvaro::tr("Konto") + QLatin1Char(' ') + g.account + QLatin1Char(' ') + g.name);
        // The name can differ from text through cutting, replaced characters or a "_2", so the
        // formulas and the sheet column below use name and not text.
        const QString name = _sheet_name(text, used);
        xlsx::Sheet& ws = book.add_sheet(name);
        int first = 0, last = 0;
        // Fills the group's sheet first; the overview's sums and counts are then read back from it
        // over first to last.
        item_sheet(ws, sheet_title, info, g, client, cur, &first, &last);
        const QString ref = _ref(name);
        const QString f = QString::number(first), l = QString::number(last);
        // One overview row per rate. A group without parts has no rates, so it gets a sheet but no
        // row here.
        for (double r : group_rates(g)) {
            // The same division as in the item rows, since the match with their rate cells is
            // exact.
            const double crit = r / 100.0;
            const QString rs = QString::number(row);
            ov.write_string(row, 1, none ? belvaro::tr("(kein Konto)") : g.account, regular_style());
            ov.write_string(row, 2, none ? QString() : g.name, regular_style());
            ov.write_string(row, 3, none ? QString() : g.account, regular_style());
            ov.write_string(row, 4, contra, regular_style());
            ov.write_string(row, 5, name, regular_style());
            ov.write_number(row, 6, crit, regular_style(house::RATE_FORMAT));
            // Gross and VAT are in columns G and H, and the rate in F, on the overview and the
            // item sheets alike, so one letter serves both sides. Moving a column on either would
            // break these formulas.
            for (int col : {7, 8}) {
                const QString c = column_letter(col);
                ov.write_formula(row, col,
                                 QStringLiteral("=SUMIFS(") + ref + QStringLiteral("!$") + c + QLatin1Char('$') + f +
                                     QStringLiteral(":$") + c + QLatin1Char('$') + l + QLatin1Char(',') + ref +
                                     QStringLiteral("!$F$") + f + QStringLiteral(":$F$") + l + QStringLiteral(",F") +
                                     rs + QLatin1Char(')'),
                                 sumifs_result(ws, col, 6, first, last, crit), regular_style(house::MONEY));
            }
            // Counts item rows, so a receipt with two parts at this rate counts twice.
            ov.write_formula(row, 9,
                             QStringLiteral("=COUNTIFS(") + ref + QStringLiteral("!$F$") + f + QStringLiteral(":$F$") +
                                 l + QStringLiteral(",F") + rs + QLatin1Char(')'),
                             countifs_result(ws, 6, first, last, crit), regular_style());
            ++row;
        }
    }
    // row is now one past the last overview row, and the total goes there.
    const int t = row;
    Style fill = regular_style();
    fill.fill = house::TOTAL_FILL;
    Style label = fill;
    label.font = _f(true);
    ov.write_string(t, 1, belvaro::tr("Total {cur}", {{"cur", cur}}), label);
    for (int col = 2; col <= 6; ++col) ov.write_blank(t, col, fill);
    for (int col : {7, 8, 9}) {
        Style s = label;
        s.border_top = house::TOTAL_RULE;
        // Column 9 holds counts and keeps the general format.
        if (col != 9) s.num_format = house::MONEY;
        const QString c = column_letter(col);
        // Without any overview row t - 1 is the header row, so zeros are written instead of a sum
        // over a reversed range.
        if (t - 1 >= ho + 1) {
            ov.write_formula(t, col,
                             QStringLiteral("=SUM(") + c + QString::number(ho + 1) + QLatin1Char(':') + c +
                                 QString::number(t - 1) + QLatin1Char(')'),
                             sum_result(ov, col, ho + 1, t - 1), s);
        } else {
            ov.write_number(t, col, 0.0, s);
        }
    }
    _finish_sheet(ov, ho);
    book.save();
}

}  // namespace belvaro::outputs
