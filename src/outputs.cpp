/*
 * Turns a month's bookings into two semicolon-separated journals. write_journals gathers
 * JournalLine lists, first from the booking rows, then from the booked parts of the ok receipts,
 * and hands each list to write_journal. That function rounds the amounts, has append_record and
 * field encode each record into one byte buffer, and passes the finished buffer to write_output.
 * Both journals share the month key, person suffix, contra account and currency, which are worked
 * out once at the start.
 */
#include "outputs.h"

#include "files.h"
#include "i18n.h"
#include "money.h"
#include "report/booking.h"
#include "text/pytext.h"
#include "workspace/account.h"
#include "workspace/employee.h"

#include <QDate>
#include <QDir>

#include <stdexcept>

namespace belvaro::outputs {

namespace {

QString two_digits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// A field as written: quoted only when it holds ";", a double quote, CR or
// LF, inner double quotes doubled.
QByteArray field(const QString& value) {
    QByteArray bytes = value.toUtf8();
    if (!bytes.contains(';') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would be
    // doubled too: a"b;c becomes "a""b;c".
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// A text that a spreadsheet would read as a formula (it begins with "=", "+",
// "-", "@", a tab or a carriage return) gets a leading apostrophe, so an
// import shows it as the text it is.
QString inert_text(const QString& text) {
    static const QString openers = QStringLiteral("=+-@\t\r");
    // The empty test must come first because front() needs at least one character. "-5 Rabatt"
    // becomes "'-5 Rabatt".
    if (!text.isEmpty() && openers.contains(text.front())) return QLatin1Char('\'') + text;
    return text;
}

// An empty field still gets its separator, so a line without an account keeps its later columns in
// place.
void append_record(QByteArray& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ';';
        out += field(fields[i]);
    }
    out += "\r\n";
}

}  // namespace

QString day_text(const QDate& d) {
    return two_digits(d.day()) + QLatin1Char('.') + two_digits(d.month()) + QLatin1Char('.') +
           QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString _last_day(int year, int month) {
    if (month < 1 || month > 12) throw std::invalid_argument("month outside 1 to 12");
    const QDate first(year, month, 1);
    // Catches a year for which QDate has no calendar, such as year 0, which the month test lets
    // through.
    if (!first.isValid()) throw std::invalid_argument("no calendar month");
    return day_text(QDate(year, month, first.daysInMonth()));
}

void write_journal(const QString& path, const std::vector<JournalLine>& lines, const QString& currency) {
    QByteArray out("\xEF\xBB\xBF");
    append_record(out, QStringList(JOURNAL_HEAD.begin(), JOURNAL_HEAD.end()));
    for (const JournalLine& l : lines) {
        const double gross = round2(l.gross);
        // VAT and net both start from the rounded gross, so the printed columns add up: gross
        // 108.10 with VAT 8.10 leaves 100.00.
        const double vat = round2(l.vat ? *l.vat : report::vat_of(gross, l.rate));
        append_record(out, {l.date, l.reference, inert_text(l.text), l.debit, l.credit, fixed_text_q(gross, 2),
                            report::rate_number(l.rate), fixed_text_q(vat, 2), fixed_text_q(gross - vat, 2),
                            currency});
    }
    write_output(path, out);
}

QStringList write_journals(const Project& project, report::Owner client, const QString& out) {
    const QString key = QStringLiteral("%1-%2").arg(project.year, 4, 10, QLatin1Char('0')).arg(two_digits(project.month));
    QString currency = client.base_currency();
    if (currency.isEmpty()) currency = QStringLiteral("CHF");
    const QString contra = client.contra_account();

    QString suffix, label, reference = key;
    if (const Employee* e = client.employee()) {
        suffix = QLatin1Char('_') + _file_part(e->name);
        label = QLatin1Char(' ') + e->name;
        // The person's number, or the name if there is none, follows the month key, so journals of
        // different people carry different references.
        reference += QLatin1Char(' ') + (e->personnel_no.isEmpty() ? e->name : e->personnel_no);
    }
    const QString last_day = _last_day(project.year, project.month);
    const QDir dir(out);

    std::vector<JournalLine> collective;
    const QString head = belvaro::tr("Spesen") + QLatin1Char(' ') + two_digits(project.month) + QLatin1Char('.') +
                         QString::number(project.year) + label + QLatin1Char(' ');
    for (const report::BookingRow& row : report::booking_rows(project, client)) {
        const QString name = row.account.isEmpty() ? QString() : client.account_name(row.account).value_or(QString());
        // head ends in a blank; strip removes it when the account has no name.
        collective.push_back({last_day, reference, text::strip(head + name), row.account, contra, row.gross, row.rate,
                              row.vat});
    }
    const QString collective_path = dir.filePath(QStringLiteral("Buchungsjournal") + suffix + QLatin1Char('_') + key +
                                                 QStringLiteral(".csv"));
    write_journal(collective_path, collective, currency);

    std::vector<JournalLine> single;
    for (const auto& [nr, e] : report::numbered_ok_entries(project)) {
        const auto when = e->date();
        // A receipt without a date is booked on the last day of the month.
        const QString date = when ? day_text(when->date) : last_day;
        const QString text = e->vendor.isEmpty() ? e->category : e->vendor;
        // Parts of one receipt share its number, date and text. Their VAT is taken from the
        // unrounded amount here; left absent, write_journal would derive it from the rounded
        // gross.
        for (const VatPart& p : e->booked_parts())
            single.push_back({date, QString::number(nr), text, e->account, contra, p.amount, p.rate,
                              report::vat_of(p.amount, p.rate)});
    }
    const QString single_path = dir.filePath(QStringLiteral("Buchungsjournal_Einzelbelege") + suffix +
                                             QLatin1Char('_') + key + QStringLiteral(".csv"));
    write_journal(single_path, single, currency);
    return {collective_path, single_path};
}

}  // namespace belvaro::outputs
