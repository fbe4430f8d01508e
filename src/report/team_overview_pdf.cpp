// The employees' month overview of a company.
#include "i18n.h"
#include "report/booking.h"
#include "report/documents.h"
#include "report/style.h"
#include "workspace/employee.h"

namespace belvaro::report {

using pdf::Cell;
using pdf::MM;
using pdf::Paragraph;

// Figures come ready in rows and bookings; the sums for the total line are the one calculation
// made here. Both lists print in the order given, and company supplies the currency line under the
// title.
void build_team_overview_pdf(const Client* company, int year, int month, const QString& firm,
                             const std::vector<TeamRow>& rows, const std::vector<TeamBooking>& bookings,
                             const QString& path) {
    const StyleSet st = _styles();
    const QString period = month_text(year, month);
    const QString title = belvaro::tr("Spesen Mitarbeitende {period}", {{"period", period}});
    const QString sep = QStringLiteral(" · ");

    pdf::Story story;
    story.push_back(Paragraph(title, st.at("title")));
    story.push_back(
        Paragraph(firm + sep + belvaro::tr("Währung") + QStringLiteral(": ") + _currency(Owner(company)), st.at("sub")));
    story.push_back(pdf::Spacer{5 * MM});

    std::vector<std::vector<Cell>> data;
    data.push_back({belvaro::tr("Mitarbeiter/in"), belvaro::tr("Personalnr."), belvaro::tr("Anzahl"),
                    belvaro::tr("Brutto"), belvaro::tr("MWST-Betrag"), belvaro::tr("Auszahlung"),
                    belvaro::tr("Gegenkonto / Zahlungsweg"), belvaro::tr("Abgeschlossen")});
    long long count = 0;
    double gross = 0.0, vat = 0.0, payout = 0.0;
    QStringList broken;
    int open = 0;
    // A row whose month cannot be read still gets its line and still enters the totals. The error
    // test comes first, so such a row is named in the defect note and not counted as open: one
    // defect, one closed and one unclosed row give one name and open = 1.
    for (const auto& r : rows) {
        const Employee* e = r.employee.get();
        const QString name = e ? e->name : QString();
        // Contra account, then how the money goes back: the employee's payment text when the row
        // is paid out, otherwise the company card. Without an employee the name, the number and
        // the contra account stay blank.
        const QString way = (e ? e->contra_account() : QString()) + sep +
                            (r.pays_out ? (e ? e->payment_text() : QString()) : belvaro::tr("Firmenkarte"));
        data.push_back({Paragraph(name, st.at("cell")), e ? e->personnel_no : QString(), QString::number(r.count),
                        money(r.gross), money(r.vat), money(r.payout), Paragraph(way, st.at("cell")),
                        pdf::OneLine{r.closed ? belvaro::tr("ja") : belvaro::tr("nein")}});
        count += r.count;
        gross += r.gross;
        vat += r.vat;
        payout += r.payout;
        if (r.error) broken << name;
        else if (!r.closed) ++open;
    }
    data.push_back({belvaro::tr("Total"), QString(), QString::number(count), money(gross), money(vat), money(payout),
                    QString(), QString()});
    // The eight widths add up to 174 mm and must match the eight cells of each row. Columns count
    // from 0, so 2 to 5 are the count and the three amounts; the final true sets the total row
    // apart.
    story.push_back(_table(std::move(data), {34 * MM, 17 * MM, 12 * MM, 19 * MM, 19 * MM, 20 * MM, 36 * MM, 17 * MM},
                           {2, 3, 4, 5}, true));

    if (!broken.isEmpty()) {
        story.push_back(pdf::Spacer{3 * MM});
        story.push_back(Paragraph(
            belvaro::tr("Monatsdatei defekt, nicht berücksichtigt: {names}", {{"names", broken.join(QStringLiteral(", "))}}),
            st.at("warn")));
    }
    if (open > 0) {
        story.push_back(pdf::Spacer{3 * MM});
        story.push_back(Paragraph(belvaro::tr("Noch nicht abgeschlossen: {n}", {{"n", open}}), st.at("warn")));
    }

    story.push_back(pdf::Spacer{8 * MM});
    story.push_back(Paragraph::bold(belvaro::tr("Buchungsvorschlag {period}", {{"period", period}}), st.at("body")));
    story.push_back(pdf::Spacer{2 * MM});
    std::vector<std::vector<Cell>> book;
    book.push_back({belvaro::tr("Soll"), belvaro::tr("Haben"), belvaro::tr("MWST"), belvaro::tr("Brutto"),
                    belvaro::tr("MWST-Betrag"), belvaro::tr("Anzahl")});
    for (const auto& b : bookings) {
        // A missing account is spelled out, so the gap stands out in the proposal, while a missing
        // contra account gets a dash.
        book.push_back({pdf::OneLine{b.account.isEmpty() ? belvaro::tr("(kein Konto)") : b.account},
                        pdf::OneLine{b.contra.isEmpty() ? QStringLiteral("—") : b.contra}, rate_text(b.rate), money(b.gross),
                        money(b.vat), QString::number(b.count)});
    }
    // Rate, both amounts and the count are right-aligned. No total row is asked for, because the
    // last line here is an ordinary booking.
    story.push_back(_table(std::move(book), {24 * MM, 24 * MM, 16 * MM, 28 * MM, 28 * MM, 16 * MM}, {2, 3, 4, 5}));

    pdf::build(house_setup(title, firm), story, path);
}

}  // namespace belvaro::report
