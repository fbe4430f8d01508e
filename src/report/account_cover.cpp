/*
 * Builds one PDF as bytes from an account group: a heading with account details, a table of
 * bookings summed per account and rate, a table with one line per booked part, and on request a
 * block to sign. Both tables run over the same list of parts and work out VAT with the same call,
 * so their sums rest on the same figures. When person lines are given and the client is an
 * employee, the amount to pay out, or the statement that nothing is paid out, goes in near the
 * top. The pieces are appended to one story in reading order and rendered at the end.
 */
#include "report/account_cover.h"

#include "i18n.h"
#include "money.h"
#include "workspace/employee.h"

#include <map>

namespace belvaro::report {

using pdf::MM;

namespace {

// Booking key order: accounts as text ascending with the empty account
// last, then rates descending.
struct KeyOrder {
    // The first test puts ("6000", 2.6) before ("", 8.1); within one account 8.1 comes before 2.6.
    // As the map's comparator this also decides which parts share a booking line: only keys with
    // the same account text and exactly equal rates do.
    bool operator()(const std::pair<QString, double>& a, const std::pair<QString, double>& b) const {
        if (a.first.isEmpty() != b.first.isEmpty()) return b.first.isEmpty();
        if (a.first != b.first) return a.first < b.first;
        return a.second > b.second;
    }
};

// Starts at zero because the map creates an entry on first access and adds to it straight away.
struct Sums {
    double gross = 0.0;
    double vat = 0.0;
    int count = 0;
};

QString dash() { return QStringLiteral("\u2014"); }

QString date_text(const ReceiptEntry& e) {
    const auto d = e.date();
    return d ? d->date.toString(QStringLiteral("dd.MM.yyyy")) : dash();
}

// Empty text becomes a plain empty cell instead of a paragraph without content.
pdf::Cell wrapping(const QString& text, const pdf::ParagraphStyle& style) {
    if (text.isEmpty()) return QString();
    return pdf::Paragraph(text, style);
}

QString note_text(const ReceiptEntry& e) {
    QString note = e.note;
    if (!e.currency.isEmpty()) {
        if (!note.isEmpty()) note += QLatin1Char(' ');
        note += QLatin1Char('(') + e.currency + QLatin1Char(' ') + money(e.brutto) + QStringLiteral(" \u00D7 ") +
                QString::number(e.fx_rate, 'g', 6) + QLatin1Char(')');
    }
    return note;
}

QString contra_label(const Employee& employee) {
    const QString contra = employee.contra_account();
    return contra.isEmpty() ? belvaro::tr("(kein Konto)") : Owner(&employee).account_label(contra);
}

}  // namespace

// Returns two lines in either case, the statement first and the contra account second;
// account_cover styles them by position. `total` appears only when the employee is paid out.
QStringList payout_lines(const Employee& employee, double total) {
    const QString detail = belvaro::tr("Gegenkonto") + QStringLiteral(": ") + contra_label(employee);
    if (!employee.pays_out()) return {belvaro::tr("Keine Auszahlung: bezahlt mit Firmenkarte"), detail};
    return {belvaro::tr("Auszuzahlen an {name}: {cur} {amount}",
                        {{"name", employee.name}, {"cur", _currency(Owner(&employee))}, {"amount", money(total)}}),
            detail + QStringLiteral(" \u00B7 ") + belvaro::tr("Zahlungsweg") + QStringLiteral(": ") +
                employee.payment_text()};
}

pdf::Story _signature_block(const StyleSet&) {
    const QString date_line = QStringLiteral(": ____________");
    const QString sign_line = QStringLiteral(":\n\n") + QString(34, QLatin1Char('_'));
    pdf::Table t;
    t.widths = {85 * MM, 85 * MM};
    t.rows = {
        {belvaro::tr("Mitarbeiter/in"), belvaro::tr("Visum")},
        {belvaro::tr("Datum") + date_line, belvaro::tr("Datum") + date_line},
        {belvaro::tr("Unterschrift") + sign_line, belvaro::tr("Unterschrift") + sign_line},
    };
    pdf::RowStyle body;
    body.font = pdf::HELVETICA;
    body.size = 9;
    body.valign = pdf::VAlign::Top;
    // Copied only after the font size and alignment are set, so the heading row differs from the
    // body in its font alone.
    pdf::RowStyle head = body;
    head.font = pdf::HELVETICA_BOLD;
    pdf::RowStyle padded = body;
    padded.pad_top = 6;
    t.row_styles = {head, padded, padded};
    t.default_style = body;
    t.repeat_rows = 0;
    // The table stays in one piece, so a page break cannot part a signature line from its labels.
    // The spacer stands outside that group.
    return {pdf::Spacer{12 * MM}, pdf::KeepTogether{{pdf::Flowable(std::move(t))}}};
}

QByteArray account_cover(const Project& project, Owner client, const QString& firm, const AccountGroup& g,
                         const QString& title, const std::optional<QStringList>& person, bool signature) {
    const StyleSet st = _styles();
    const auto& body = st.at(QStringLiteral("body"));
    const auto& cell = st.at(QStringLiteral("cell"));

    QString doc_title = title;
    if (doc_title.isEmpty()) {
        // Trimming removes the space left at the end when the group has an account but no name.
        doc_title = g.account.isEmpty()
                        ? belvaro::tr("Ohne Konto")
                        : (belvaro::tr("Konto") + QLatin1Char(' ') + g.account + QLatin1Char(' ') + g.name).trimmed();
    }

    QStringList extra;
    if (person) extra << *person;
    const QString sep = QStringLiteral(" \u00B7 ");
    extra << belvaro::tr("Gegenkonto") + QStringLiteral(": ") + _contra_text(client) + sep +
                 belvaro::tr("MWST-Methode") + QStringLiteral(": ") + _vat_method_text(client) + sep +
                 belvaro::tr("Währung") + QStringLiteral(": ") + _currency(client);
    const QString input_vat = input_vat_text(client);
    if (!input_vat.isEmpty()) extra << input_vat;

    pdf::Story story = _header_block(st, doc_title, firm, project, extra);
    const std::vector<BookedPart> parts = g.parts();

    if (person && !person->isEmpty() && client.employee()) {
        double total = 0.0;
        for (const BookedPart& p : parts) total += p.amount;
        // Rounded after adding, since binary fractions drift: 0.1 + 0.2 gives 0.30000000000000004,
        // which becomes 0.3.
        const QStringList lines = payout_lines(*client.employee(), round2(total));
        pdf::Story payout = {pdf::Paragraph(lines.value(0), st.at(QStringLiteral("banner"))),
                             pdf::Paragraph(lines.value(1), st.at(QStringLiteral("sub"))), pdf::Spacer{2 * MM}};
        // Goes behind the first element of the header block, which must therefore hold at least
        // one.
        story.insert(story.begin() + 1, payout.begin(), payout.end());
    }

    // Bookings: one line per account and rate; an employee's group (no
    // account) books on each entry's own account.
    std::map<std::pair<QString, double>, Sums, KeyOrder> by_rate;
    for (const BookedPart& p : parts) {
        // With an empty group account, parts of accounts 6000 and 6500 at 8.1 make two lines; with
        // a group account they fall into one.
        Sums& s = by_rate[{g.account.isEmpty() ? p.entry->account : g.account, p.rate}];
        s.gross += p.amount;
        s.vat += vat_of(p.amount, p.rate);
        // Counts booked parts, not receipts: a receipt with two parts at different rates adds one
        // to each of two lines.
        s.count += 1;
    }
    // `present()` is asked first, so no contra account is read from an absent client; the table
    // then shows a dash.
    const QString contra = client.present() && !client.contra_account().isEmpty() ? client.contra_account() : dash();
    std::vector<std::vector<pdf::Cell>> bookings = {
        {belvaro::tr("Soll"), belvaro::tr("Haben"), belvaro::tr("MWST"), belvaro::tr("Brutto"),
         belvaro::tr("MWST-Betrag"), belvaro::tr("Anzahl")}};
    for (const auto& [key, s] : by_rate) {
        bookings.push_back({pdf::OneLine{key.first.isEmpty() ? dash() : key.first}, pdf::OneLine{contra}, rate_text(key.second), money(s.gross),
                            money(s.vat), QString::number(s.count)});
    }
    story.push_back(pdf::Paragraph::bold(belvaro::tr("Buchung"), body));
    story.push_back(pdf::Spacer{2 * MM});
    story.push_back(_table(std::move(bookings), {22 * MM, 22 * MM, 16 * MM, 26 * MM, 26 * MM, 16 * MM}, {2, 3, 4, 5}));
    story.push_back(pdf::Spacer{6 * MM});

    // Receipts: one line per booked part, then the total.
    std::vector<std::vector<pdf::Cell>> rows = {
        {belvaro::tr("Nr."), belvaro::tr("Datum"), belvaro::tr("Vendor"), belvaro::tr("Kategorie"),
         belvaro::tr("MWST"), belvaro::tr("Brutto"), belvaro::tr("MWST-Betrag"), belvaro::tr("Notiz")}};
    double sum_gross = 0.0, sum_vat = 0.0;
    for (const BookedPart& p : parts) {
        const ReceiptEntry& e = *p.entry;
        const double vat = vat_of(p.amount, p.rate);
        sum_gross += p.amount;
        sum_vat += vat;
        rows.push_back({QString::number(p.number), date_text(e), wrapping(e.vendor, cell), wrapping(e.category, cell),
                        rate_text(p.rate), money(p.amount), money(vat), wrapping(note_text(e), cell)});
    }
    // Needs a cell for each of the eight columns, hence the empty ones. It is added even when the
    // group has no parts, and then shows zero sums.
    rows.push_back({belvaro::tr("Total"), QString(), QString(), QString(), QString(), money(sum_gross), money(sum_vat),
                    QString()});
    story.push_back(pdf::Paragraph::bold(belvaro::tr("Belege"), body));
    story.push_back(pdf::Spacer{2 * MM});
    story.push_back(_table(std::move(rows), {10 * MM, 19 * MM, 32 * MM, 31 * MM, 12 * MM, 18 * MM, 22 * MM, 30 * MM},
                           {0, 4, 5, 6}, true));

    if (signature) {
        pdf::Story block = _signature_block(st);
        story.insert(story.end(), block.begin(), block.end());
    }

    return pdf::render(house_setup(doc_title, firm), story);
}

}  // namespace belvaro::report
