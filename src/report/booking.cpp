/*
 * Derives the figures and names the reports need from a project's entries: receipt numbers, groups
 * by account, sums per VAT rate and file names. numbered_ok_entries() fixes the numbers,
 * account_groups() distributes the numbered entries over accounts, and booking_rows() condenses
 * each group into one row per rate. Nothing is cached, so these results agree with each other only
 * while the project's entries stay unchanged between calls. The remaining functions format
 * amounts, months and rates and turn free text into file names.
 */
#include "report/booking.h"

#include "files.h"
#include "i18n.h"
#include "money.h"
#include "text/pytext.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <map>

namespace belvaro::report {

namespace {

// Sort key of a receipt: dated ones by date and time, undated ones last.
struct DateKey {
    bool undated = true;
    QDate date;
    QTime time;
    bool operator<(const DateKey& o) const {
        if (undated != o.undated) return !undated;
        // Two undated receipts compare equal, so the stable sort leaves them in project order.
        if (undated) return false;
        if (date != o.date) return date < o.date;
        return time < o.time;
    }
};

DateKey date_key(const ReceiptEntry& e) {
    auto d = e.date();
    if (!d || !d->date.isValid()) return {};
    // A receipt without a valid time counts as midnight and so comes before the timed ones of its
    // day.
    return {false, d->date, d->time.isValid() ? d->time : QTime(0, 0)};
}

bool is_fee(const ReceiptEntry& e) { return e.kind == QLatin1String("fee"); }

// Accounts as text ascending, the empty account last.
bool account_before(const QString& a, const QString& b) {
    if (a.isEmpty() != b.isEmpty()) return b.isEmpty();
    return a < b;  // code-unit order: "1000" < "200" < "6640"
}

}  // namespace

void sort_by_receipt_date(std::vector<EntryPtr>& entries) {
    std::vector<std::pair<DateKey, EntryPtr>> keyed;
    keyed.reserve(entries.size());
    // The key is computed once per entry rather than at each comparison. Entries must not be null
    // here; numbered_ok_entries() filters them out beforehand.
    for (const auto& e : entries) keyed.emplace_back(date_key(*e), e);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
}

std::vector<NumberedEntry> numbered_ok_entries(const Project& project) {
    std::vector<EntryPtr> receipts;
    std::vector<EntryPtr> fees;
    for (const auto& e : project.entries) {
        // Entries that are null or not OK take no number, so changing a status can renumber the
        // receipts after it.
        if (!e || e->status != Status::OK) continue;
        (is_fee(*e) ? fees : receipts).push_back(e);
    }
    sort_by_receipt_date(receipts);
    const std::vector<EntryPtr>& keyed = receipts;

    // Receipts by file name, in number order.
    QHash<QString, std::vector<size_t>> by_file;
    // Positions are added in ascending order, which makes front() the receipt with the lowest
    // number.
    for (size_t i = 0; i < keyed.size(); ++i) by_file[keyed[i]->source_filename].push_back(i);

    std::vector<std::vector<EntryPtr>> fees_of(keyed.size());
    std::vector<EntryPtr> unplaced;
    for (const auto& fee : fees) {
        auto it = by_file.constFind(fee->linked_to);
        if (it == by_file.constEnd()) {
            // A fee whose linked file has no OK receipt is kept and numbered after all receipts.
            unplaced.push_back(fee);
            continue;
        }
        // Several ok receipts may share the file name: the fee belongs to
        // the one read from the same file, else to the first by number.
        size_t target = it->front();
        for (size_t i : *it) {
            if (keyed[i]->source_path == fee->source_path) {
                target = i;
                break;
            }
        }
        fees_of[target].push_back(fee);
    }

    std::vector<NumberedEntry> out;
    out.reserve(receipts.size() + fees.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        const int nr = static_cast<int>(i) + 1;
        // A fee repeats its receipt's number. Receipts A and B with one fee on A and one unplaced
        // fee give 1 A, 1 fee, 2 B, 3 fee.
        out.emplace_back(nr, keyed[i]);
        for (const auto& fee : fees_of[i]) out.emplace_back(nr, fee);
    }
    int next = static_cast<int>(keyed.size());
    for (const auto& fee : unplaced) out.emplace_back(++next, fee);
    return out;
}

std::vector<BookedPart> AccountGroup::parts() const {
    // An entry split over several VAT rates yields several parts with the same number.
    std::vector<BookedPart> out;
    out.reserve(entries.size());
    for (const auto& [nr, e] : entries)
        for (const VatPart& p : e->booked_parts()) out.push_back({nr, e, p.amount, p.rate});
    return out;
}

std::vector<AccountGroup> account_groups(const Project& project, Owner client) {
    std::vector<AccountGroup> groups;
    // Holds positions in `groups`, not pointers, because push_back may move the elements. The
    // positions are valid only until the sort below.
    QHash<QString, size_t> index;
    for (const auto& ne : numbered_ok_entries(project)) {
        const QString key = ne.second->account.isEmpty() ? NO_ACCOUNT : ne.second->account;
        auto it = index.constFind(key);
        size_t at;
        if (it == index.constEnd()) {
            AccountGroup g;
            g.account = key;
            // An account the owner does not know keeps an empty name, and the file name then
            // consists of the number alone.
            if (!key.isEmpty()) g.name = client.account_name(key).value_or(QString());
            at = groups.size();
            index.insert(key, at);
            groups.push_back(std::move(g));
        } else {
            at = *it;
        }
        // Entries arrive in number order and are appended, so each group stays in that order.
        groups[at].entries.push_back(ne);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const AccountGroup& a, const AccountGroup& b) { return account_before(a.account, b.account); });
    return groups;
}

std::vector<BookingRow> booking_rows(const Project& project, Owner client) {
    const auto groups = account_groups(project, client);
    // Runs parallel to `groups`: files[gi] names the document of groups[gi].
    const auto files = account_file_names(groups, project);
    std::vector<BookingRow> rows;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        std::vector<BookingRow> mine;  // rows of this group, first-seen order
        for (const auto& part : groups[gi].parts()) {
            // Rates are compared exactly, so parts share a row only when their rate values are
            // identical.
            auto it = std::find_if(mine.begin(), mine.end(), [&](const BookingRow& r) { return r.rate == part.rate; });
            if (it == mine.end()) {
                BookingRow r;
                r.account = groups[gi].account;
                r.rate = part.rate;
                mine.push_back(r);
                // push_back may have moved the rows and invalidated the iterator, so it is set
                // again.
                it = mine.end() - 1;
            }
            it->gross += part.amount;
            // VAT is rounded per part and then added. Three parts of 1.00 at 8.1% give 3 x 0.07 =
            // 0.21, while 3.00 in one sum would give 0.22; computing it from the row's gross would
            // break the match with vat_amount().
            it->vat += vat_of(part.amount, part.rate);
            // Counts parts, not receipts: an entry with two rates adds one to each of two rows.
            it->count += 1;
            it->file = files[gi];
        }
        // Highest rate first within the account; the order of the accounts is left as it is.
        std::stable_sort(mine.begin(), mine.end(), [](const BookingRow& a, const BookingRow& b) { return a.rate > b.rate; });
        for (auto& r : mine) rows.push_back(std::move(r));
    }
    return rows;
}

double vat_of(double amount, double rate) {
    // Written as a negation so that NaN also gives 0, along with zero and negative rates.
    if (!(rate > 0)) return 0.0;
    // The amount includes the tax: 108.10 at 8.1% is 108.10 / 108.1 x 8.1 = 8.10.
    const double q = amount / (100.0 + rate);
    return round2(q * rate);
}

double vat_amount(const ReceiptEntry& entry) {
    double vat = 0.0;
    // Adds the same rounded values as booking_rows(), so an entry's VAT agrees with the rows it
    // goes into.
    for (const VatPart& part : entry.booked_parts()) vat += vat_of(part.amount, part.rate);
    return vat;
}

QString money(double v) { return grouped_text(v, 2); }

QString month_text(int year, int month) {
    // A month outside 1 to 12 gives an empty name instead of an index past the table; the year
    // still follows.
    const QString name = (month >= 1 && month <= 12) ? belvaro::tr(MONTHS[month]) : QString();
    return name + QLatin1Char(' ') + QString::number(year);
}

QString period_text(const Project& project) { return month_text(project.year, project.month); }

QString rate_number(double rate) { return general_text(rate); }

QString rate_text(double rate) { return rate_number(rate) + QLatin1Char('%'); }

QString _safe(const QString& s, int n) {
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    // Reserved characters, format characters and control characters that
    // are not white space go.
    QString kept;
    kept.reserve(s.size());
    // Works on whole code points, so a character stored as a surrogate pair is kept or dropped as
    // one.
    for (char32_t c : s.toUcs4()) {
        if (c < 0x10000 && reserved.contains(QChar(char16_t(c)))) continue;
        if (is_format_control(c)) continue;
        // Tabs and line breaks are controls too, but they are kept for now because the next loop
        // turns them into "-".
        if (QChar::category(c) == QChar::Other_Control && !text::is_py_space(c)) continue;
        kept.append(QString::fromUcs4(&c, 1));
    }
    QString out;
    for (char32_t c : text::strip(kept).toUcs4()) {
        // White space runs become "-", and runs of "-" one "-".
        if (text::is_py_space(c)) c = U'-';
        // "A / B" loses the slash, leaving two blanks, and comes out as "A-B".
        if (c == U'-' && out.endsWith(QLatin1Char('-'))) continue;
        out.append(QString::fromUcs4(&c, 1));
    }
    // First n characters (code points, not UTF-16 units).
    QString cut = text::cp_left(out, n);
    while (cut.startsWith(QLatin1Char('-'))) cut.remove(0, 1);
    while (cut.endsWith(QLatin1Char('-'))) cut.chop(1);
    // The trimming follows the cut because the cut can end on a "-". The result may be shorter
    // than n, or empty when no usable character is left.
    return cut;
}

namespace {

// The account number as a file-name part: plain numbers unchanged; reserved,
// control, format and glob characters removed, blanks made "-", dots at the ends
// dropped, so "../x" or "6*" can neither leave the folder nor match others.
QString safe_account(const QString& account) {
    static const QString drop = QStringLiteral("<>:\"/\\|?*[]");
    QString out;
    for (QChar c : account) {
        if (drop.contains(c) || c.category() == QChar::Other_Control || is_format_control(c.unicode())) continue;
        // Unlike _safe(), runs are not merged: "10 / 20" becomes "10--20".
        out.append(c.isSpace() ? QLatin1Char('-') : c);
    }
    while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('-'))) out.remove(0, 1);
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char('-'))) out.chop(1);
    return out.left(60);
}

QString file_stem(const AccountGroup& g) {
    QString stem = g.account.isEmpty() ? _safe(belvaro::tr("Ohne Konto"))
                                       : safe_account(g.account) + QLatin1Char('_') + _safe(g.name);
    while (stem.startsWith(QLatin1Char('_'))) stem.remove(0, 1);
    while (stem.endsWith(QLatin1Char('_'))) stem.chop(1);
    // Cutting the underscores covers a missing half: account 6640 without a name gives "6640", not
    // "6640_".
    return stem;
}

QString month_suffix(const Project& project) {
    // Zero padding gives "_2026-03.pdf" for March 2026, so names sort by month.
    return QStringLiteral("_%1-%2.pdf").arg(project.year, 4, 10, QLatin1Char('0')).arg(project.month, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString account_file_name(const AccountGroup& g, const Project& project) {
    // Looks at one group alone and cannot notice that another has the same name; for a whole set
    // use account_file_names().
    return file_stem(g) + month_suffix(project);
}

std::vector<QString> account_file_names(const std::vector<AccountGroup>& groups, const Project& project) {
    std::vector<QString> out;
    out.reserve(groups.size());
    QSet<QString> taken;
    const QString suffix = month_suffix(project);
    for (const auto& g : groups) {
        const QString stem = file_stem(g);
        QString name = stem + suffix;
        // Names are compared in lower case because some file systems ignore case. A second group
        // with the stem "6640_Reise" gets "6640_Reise-2_2026-03.pdf"; the first in the list keeps
        // the plain name, so the result depends on the order of `groups`.
        for (int i = 2; taken.contains(name.toLower()); ++i) name = stem + QStringLiteral("-%1").arg(i) + suffix;
        taken.insert(name.toLower());
        out.push_back(name);
    }
    return out;
}

}  // namespace belvaro::report
