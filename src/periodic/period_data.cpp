/*
 * Turns the booked receipts of several months into sums per account and per VAT rate. The
 * constructor does the reading in one pass and fills the maps; the accessors then look up with
 * find(), so a missing key gives 0.0, 0 or an empty text and is not inserted. Amounts are added as
 * plain doubles and stay unrounded in the maps; the reports pass them through cents() when they
 * print or store them.
 */
#include "periodic/period_data.h"

#include "i18n.h"
#include "money.h"
#include "report/booking.h"
#include "workspace/client.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace belvaro::periodic {

namespace {

double read(const MonthAmounts& m, int month) {
    auto it = m.find(month);
    return it == m.end() ? 0.0 : it->second;
}

template <typename Key>
double read(const std::map<Key, MonthAmounts>& table, const Key& key, int month) {
    auto it = table.find(key);
    return it == table.end() ? 0.0 : read(it->second, month);
}

// The closed state is tested first, so the number of entries to check shows up only for an open
// month: two of them give "offen (2 prüfen)", none gives plain "offen". Null entries are skipped.
QString month_state(const Project& p) {
    if (p.is_closed())
        return p.changed_since_close() ? belvaro::tr("geändert seit Abschluss") : belvaro::tr("abgeschlossen");
    int review = 0;
    for (const auto& e : p.entries)
        if (e && e->status == Status::NEEDS_REVIEW) ++review;
    QString text = belvaro::tr("offen");
    if (review > 0) text += QStringLiteral(" (") + belvaro::tr("{n} prüfen", {{"n", review}}) + QLatin1Char(')');
    return text;
}

}  // namespace

// The months must be distinct: one passed twice would add its amounts twice, while its status and
// count would just be overwritten.
PeriodData::PeriodData(Client& client, int year_, std::vector<int> months_) : year(year_), months(std::move(months_)) {
    std::set<std::pair<int, int>> existing;
    for (const auto& ym : client.existing_periods()) existing.insert(ym);
    for (int m : months) {
        if (!existing.count({year, m})) {
            status[m] = belvaro::tr("keine Belege");
            count[m] = 0;
            continue;
        }
        const ProjectPtr p = client.open_period(year, m);
        status[m] = month_state(*p);
        int entries = 0;
        for (const report::AccountGroup& g : report::account_groups(*p, &client)) {
            // When the name differs between months, the last month read wins.
            acct_name[g.account] = g.name;
            // operator[] creates the account's row even if the group has no parts, so accounts()
            // still lists it.
            MonthAmounts& row = acct[g.account];
            for (const report::BookedPart& part : g.parts()) {
                row[m] += part.amount;
                rate_gross[part.rate][m] += part.amount;
                rate_vat[part.rate][m] += report::vat_of(part.amount, part.rate);
            }
            // An entry that occurs several times in a group counts once there, because the set
            // compares entry pointers.
            std::unordered_set<const ReceiptEntry*> seen;
            for (const auto& ne : g.entries) seen.insert(ne.second.get());
            entries += static_cast<int>(seen.size());
        }
        count[m] = entries;
    }
}

std::vector<QString> PeriodData::accounts() const {
    std::vector<QString> out;
    out.reserve(acct.size());
    bool none = false;
    for (const auto& [key, _] : acct) {  // std::map orders QString by code units
        if (key == report::NO_ACCOUNT) none = true;
        else out.push_back(key);
    }
    if (none) out.push_back(report::NO_ACCOUNT);
    return out;
}

std::vector<double> PeriodData::rates() const {
    std::vector<double> out;
    out.reserve(rate_gross.size());
    for (auto it = rate_gross.rbegin(); it != rate_gross.rend(); ++it) out.push_back(it->first);
    return out;
}

double PeriodData::gross(const QString& account, int month) const { return read(acct, account, month); }
double PeriodData::rate_gross_at(double rate, int month) const { return read(rate_gross, rate, month); }
double PeriodData::rate_vat_at(double rate, int month) const { return read(rate_vat, rate, month); }

QString PeriodData::status_of(int month) const {
    auto it = status.find(month);
    return it == status.end() ? QString() : it->second;
}

int PeriodData::count_of(int month) const {
    auto it = count.find(month);
    return it == count.end() ? 0 : it->second;
}

double cents(double v) {
    // A value such as -0.004 can round to negative zero, which compares equal to 0.0 and is then
    // replaced by the positive literal.
    const double r = round2(v);
    return r == 0.0 ? 0.0 : r;
}

double total(const MonthAmounts& m) {
    double sum = 0.0;
    for (const auto& [_, v] : m) sum += v;
    return sum;
}

QString _month_short(int month) {
    if (month < 1 || month > 12) return {};
    // Cut by code points, so a surrogate pair is not split; a name shorter than three characters
    // is taken whole.
    const QList<uint> chars = belvaro::tr(report::MONTHS[static_cast<size_t>(month)]).toUcs4();
    QString out;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, chars.size()); ++i) {
        const char32_t c = chars[i];
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

}  // namespace belvaro::periodic
