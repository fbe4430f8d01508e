// The booking proposal of a month.
#include "i18n.h"
#include "report/booking.h"
#include "report/documents.h"
#include "report/style.h"

#include <map>

namespace belvaro::report {

using pdf::Cell;
using pdf::MM;
using pdf::Paragraph;

// One booking_rows() result feeds the table, the total line and the sums per rate, so the three
// agree with each other; project.entries is read separately and only for the warnings. Nothing
// touches `path` before pdf::build() at the end.
int build_overview_pdf(const Project& project, Owner client, const QString& firm, const QString& path) {
    const StyleSet st = _styles();
    const QString title = belvaro::tr("Buchungsvorschlag {period}", {{"period", period_text(project)}});
    const QString sep = QStringLiteral(" · ");
    QStringList extra;
    extra << belvaro::tr("Gegenkonto") + QStringLiteral(": ") + _contra_text(client) + sep + belvaro::tr("MWST-Methode") +
                 QStringLiteral(": ") + _vat_method_text(client) + sep + belvaro::tr("Währung") + QStringLiteral(": ") +
                 _currency(client);
    // Empty unless the VAT method is "effektiv", so the header has no such line for other methods.
    // With no owner the line does appear, because the method then counts as "effektiv".
    const QString input_vat = input_vat_text(client);
    if (!input_vat.isEmpty()) extra << input_vat;
    extra << belvaro::tr("Eine Zeile = eine Buchung. Nur Belege mit Status OK.");

    pdf::Story story = _header_block(st, title, firm, project, extra);

    const auto rows = booking_rows(project, client);
    std::vector<std::vector<Cell>> data;
    // Two more than the booking rows: the heading and the total.
    data.reserve(rows.size() + 2);
    data.push_back({belvaro::tr("Konto"), belvaro::tr("Bezeichnung"), belvaro::tr("MWST"), belvaro::tr("Brutto"),
                    belvaro::tr("MWST-Betrag"), belvaro::tr("Anzahl"), belvaro::tr("Datei")});
    double gross = 0.0, vat = 0.0;
    long long count = 0;
    // Per rate, highest first: gross and VAT of the rows with that rate.
    std::map<double, std::pair<double, double>, std::greater<double>> by_rate;
    for (const auto& r : rows) {
        // A number the chart lacks still gets its row, only with an empty name.
        const QString name = r.account.isEmpty() ? QString() : client.account_name(r.account).value_or(QString());
        data.push_back({pdf::OneLine{r.account.isEmpty() ? belvaro::tr("(kein Konto)") : r.account}, Paragraph(name, st.at("cell")),
                        rate_text(r.rate), money(r.gross), money(r.vat), QString::number(r.count),
                        Paragraph(r.file, st.at("small"))});
        gross += r.gross;
        vat += r.vat;
        count += r.count;
        // The first row with a rate creates a pair of zeros. Two rows at 8.1 with gross 108.10 and
        // 54.05 and VAT 8.10 and 4.05 end as 162.15 and 12.15.
        auto& sums = by_rate[r.rate];
        sums.first += r.gross;
        sums.second += r.vat;
    }
    data.push_back({belvaro::tr("Total"), QString(), QString(), money(gross), money(vat), QString::number(count),
                    QString()});
    // The final `true` styles whatever row is last as the total, so nothing may be appended to
    // `data` after the total row. The widths add up to 174 mm, which is 210 mm less 18 mm on
    // either side.
    story.push_back(_table(std::move(data), {16 * MM, 38 * MM, 13 * MM, 20 * MM, 21 * MM, 13 * MM, 53 * MM},
                           {2, 3, 4, 5}, true));

    story.push_back(pdf::Spacer{6 * MM});
    story.push_back(Paragraph::bold(belvaro::tr("MWST-Zusammenfassung"), st.at("body")));
    story.push_back(pdf::Spacer{2 * MM});
    std::vector<std::vector<Cell>> summary;
    summary.push_back({belvaro::tr("MWST"), belvaro::tr("Brutto"), belvaro::tr("MWST-Betrag")});
    for (const auto& [rate, sums] : by_rate) summary.push_back({rate_text(rate), money(sums.first), money(sums.second)});
    story.push_back(_table(std::move(summary), {20 * MM, 30 * MM, 30 * MM}, {0, 1, 2}));

    // OK entries without an account are counted here although they also stand in the table under
    // "(kein Konto)".
    int without_account = 0, to_review = 0;
    for (const auto& e : project.entries) {
        if (!e) continue;
        if (e->status == Status::OK && e->account.isEmpty()) ++without_account;
        if (e->status == Status::NEEDS_REVIEW) ++to_review;
    }
    if (without_account > 0 || to_review > 0) {
        story.push_back(pdf::Spacer{5 * MM});
        if (without_account > 0)
            story.push_back(Paragraph(belvaro::tr("OK-Belege ohne Konto: {n}", {{"n", without_account}}), st.at("warn")));
        if (to_review > 0)
            story.push_back(Paragraph(belvaro::tr("Noch zu prüfen: {n}", {{"n", to_review}}), st.at("warn")));
    }

    // An exception from here leaves the function, so a row count is returned only for a finished
    // document. A month without rows still gets its PDF, with a zero total, and returns 0.
    pdf::build(house_setup(title, firm), story, path);
    return static_cast<int>(rows.size());
}

}  // namespace belvaro::report
