/*
 * Lays out a period's figures as a story of three tables (gross per account and month, VAT per
 * rate, state of the months) and hands it to pdf::build, which paints and writes it. The figures
 * come ready from PeriodData; only row, column and grand totals are added up here. Sums run over
 * the unrounded values and are rounded once, when amount_text or month_cell makes the text. The
 * month totals of the first table are used again in the third.
 */
#include "periodic/report_pdf.h"

#include "i18n.h"
#include "report/booking.h"
#include "report/style.h"
#include "workspace/client.h"

namespace belvaro::periodic {

using pdf::Cell;
using pdf::MM;
using pdf::Paragraph;

namespace {

// A month cell: the dash when the value rounds to 0.00.
QString month_cell(double v) { return cents(v) == 0.0 ? QStringLiteral("\u2013") : report::money(cents(v)); }

}  // namespace

QString amount_text(double v) { return report::money(cents(v)); }

void build_period_pdf(const PeriodData& d, const Client& client, const QString& firm, const QString& path,
                      const QString& title) {
    const report::StyleSet st = report::_styles();
    const QString cur = report::_currency(&client);
    const QString sep = QStringLiteral(" · ");
    const size_t n = d.months.size();
    const bool landscape = n > 3;
    // Page width less 36 mm, the sum of the default left and right margins: 174 mm in portrait,
    // 261 mm in landscape. The orientation given to house_setup at the end must follow the same
    // flag, or the first table no longer fits its page.
    const double usable = (landscape ? 297.0 : 210.0) * MM - 36 * MM;

    pdf::Story story;
    story.push_back(Paragraph(title, st.at("title")));
    story.push_back(Paragraph(firm + sep + belvaro::tr("Währung") + QStringLiteral(": ") + cur + sep +
                                  belvaro::tr("Nur Belege mit Status OK."),
                              st.at("sub")));
    story.push_back(pdf::Spacer{5 * MM});

    // Gross per account and month.
    story.push_back(Paragraph::bold(belvaro::tr("Brutto pro Konto und Monat"), st.at("body")));
    story.push_back(pdf::Spacer{2 * MM});
    std::vector<std::vector<Cell>> gross;
    std::vector<Cell> head{belvaro::tr("Konto"), belvaro::tr("Bezeichnung")};
    for (int m : d.months) head.push_back(_month_short(m));
    head.push_back(belvaro::tr("Total"));
    gross.push_back(std::move(head));
    // One total per position in d.months, not per month number; the months table further down
    // reads it with the same index.
    std::vector<double> month_total(n, 0.0);
    for (const QString& a : d.accounts()) {
        auto name = d.acct_name.find(a);
        // The account number is fixed text and is not wrapped, while the name is a Paragraph and
        // may run over several lines in its column.
        std::vector<Cell> row{pdf::OneLine{a.isEmpty() ? belvaro::tr("(kein Konto)") : a},
                              Paragraph(name == d.acct_name.end() ? QString() : name->second, st.at("cell"))};
        double row_total = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double v = d.gross(a, d.months[i]);
            row.push_back(month_cell(v));
            month_total[i] += v;
            row_total += v;
        }
        row.push_back(amount_text(row_total));
        gross.push_back(std::move(row));
    }
    // The empty second cell keeps this row at n + 3 cells, in step with the heading and the
    // widths.
    std::vector<Cell> last{belvaro::tr("Total"), QString()};
    double grand = 0.0;
    for (double t : month_total) {
        last.push_back(amount_text(t));
        grand += t;
    }
    last.push_back(amount_text(grand));
    gross.push_back(std::move(last));
    std::vector<double> widths{16 * MM, 40 * MM};
    // The fixed columns take 16 + 40 + 22 = 78 mm and the months share the rest: 32 mm each for
    // three months, 15.25 mm each for twelve.
    widths.insert(widths.end(), n, (usable - 78 * MM) / static_cast<double>(n));
    widths.push_back(22 * MM);
    // Column indexes count from 0: the two text columns are left out, and the months and the total
    // are listed, 2 to 5 for a quarter.
    std::vector<int> right;
    for (int c = 2; c < static_cast<int>(n) + 3; ++c) right.push_back(c);
    story.push_back(report::_table(std::move(gross), std::move(widths), right, true));

    // VAT per rate over the period.
    story.push_back(pdf::Spacer{6 * MM});
    story.push_back(Paragraph::bold(belvaro::tr("MWST-Zusammenfassung"), st.at("body")));
    story.push_back(pdf::Spacer{2 * MM});
    std::vector<std::vector<Cell>> vat{{belvaro::tr("MWST"), belvaro::tr("Brutto"), belvaro::tr("MWST-Betrag")}};
    double vat_gross = 0.0, vat_sum = 0.0;
    for (double r : d.rates()) {
        // at() relies on the PeriodData constructor, which adds to rate_gross and rate_vat
        // together, so a rate found in one is also in the other.
        const double g = total(d.rate_gross.at(r));
        const double v = total(d.rate_vat.at(r));
        vat.push_back({report::rate_text(r), amount_text(g), amount_text(v)});
        vat_gross += g;
        vat_sum += v;
    }
    vat.push_back({belvaro::tr("Total"), amount_text(vat_gross), amount_text(vat_sum)});
    story.push_back(report::_table(std::move(vat), {20 * MM, 30 * MM, 30 * MM}, {0, 1, 2}, true));

    // The months.
    story.push_back(pdf::Spacer{6 * MM});
    story.push_back(Paragraph::bold(belvaro::tr("Stand der Monate"), st.at("body")));
    story.push_back(pdf::Spacer{2 * MM});
    std::vector<std::vector<Cell>> rows{
        {belvaro::tr("Monat"), belvaro::tr("Belege"), belvaro::tr("Brutto"), belvaro::tr("Status")}};
    const QString closed = belvaro::tr("abgeschlossen");
    bool note = false;
    for (size_t i = 0; i < n; ++i) {
        const int m = d.months[i];
        const QString state = d.status_of(m);
        const int count = d.count_of(m);
        // Compares translated texts, so the wording must match the one PeriodData stored, in the
        // same language. A month changed since its closing counts as not closed; a month with a
        // count of 0 does not raise the note.
        if (state != closed && count != 0) note = true;
        rows.push_back({report::month_text(d.year, m), QString::number(count), amount_text(month_total[i]), state});
    }
    story.push_back(report::_table(std::move(rows), {35 * MM, 18 * MM, 28 * MM, 60 * MM}, {1, 2}));

    if (note) {
        story.push_back(pdf::Spacer{3 * MM});
        story.push_back(Paragraph(
            belvaro::tr("Hinweis: Nicht alle Monate sind abgeschlossen – Zahlen können sich noch ändern."),
            st.at("warn")));
    }

    pdf::build(report::house_setup(title, firm, landscape ? pdf::Orientation::Landscape : pdf::Orientation::Portrait),
               story, path);
}

}  // namespace belvaro::periodic
