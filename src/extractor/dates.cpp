#include "extractor/dates.h"

#include "extractor/amounts.h"
#include "text/pytext.h"

#include <algorithm>
#include <map>

namespace belvaro::extractor {

namespace {

constexpr int MIN_YEAR = 2020;
constexpr int MAX_YEAR = 2035;
constexpr qsizetype TIME_WINDOW = 40;
constexpr qsizetype TIME_SKIP = 6;

// Value of a run of decimal digits of any script (\d is Unicode here).
int digits_value(QStringView s) {
    int v = 0;
    for (char32_t c : s.toUcs4()) {
        const int d = QChar::digitValue(c);
        if (d < 0) return -1;
        v = v * 10 + d;
        if (v > 1'000'000) return -1;
    }
    return v;
}

int month_of(const QString& word, qsizetype letters) {
    if (word.size() < letters) return 0;
    const QString key = word.left(letters).toLower();
    for (const auto& [name, month] : MONTH_NAMES())
        if (name == key) return month;
    return 0;
}

// A candidate as found: its date and the UTF-16 index where its match starts.
struct Found {
    QDate date;
    qsizetype utf16_pos = 0;
    qsizetype utf16_len = 0;
};

struct Collector {
    std::vector<Found> out;

    void add(int day, int month, int year, qsizetype utf16_pos, qsizetype utf16_len) {
        if (day < 0 || month < 0 || year < 0) return;
        if (year < 100) year += 2000;
        if (year < MIN_YEAR || year > MAX_YEAR || month < 1 || month > 12 || day < 1 || day > 31) return;
        const QDate d(year, month, day);
        if (!d.isValid()) return;
        out.push_back({d, utf16_pos, utf16_len});
    }
};

template <typename Fn>
void each_match(const QRegularExpression& re, const QString& text, Fn&& fn) {
    auto it = re.globalMatch(text);
    while (it.hasNext()) fn(it.next());
}

}  // namespace

const std::vector<std::pair<QString, int>>& MONTH_NAMES() {
    static const std::vector<std::pair<QString, int>> table = {
        {QStringLiteral("jan"), 1},  {QStringLiteral("gen"), 1},  {QStringLiteral("feb"), 2},
        {QStringLiteral("fév"), 2},  {QStringLiteral("fev"), 2},  {QStringLiteral("mär"), 3},
        {QStringLiteral("mar"), 3},  {QStringLiteral("mrz"), 3},  {QStringLiteral("apr"), 4},
        {QStringLiteral("avr"), 4},  {QStringLiteral("mai"), 5},  {QStringLiteral("may"), 5},
        {QStringLiteral("jun"), 6},  {QStringLiteral("juin"), 6}, {QStringLiteral("jul"), 7},
        {QStringLiteral("juil"), 7}, {QStringLiteral("aug"), 8},  {QStringLiteral("aoû"), 8},
        {QStringLiteral("aou"), 8},  {QStringLiteral("ago"), 8},  {QStringLiteral("sep"), 9},
        {QStringLiteral("set"), 9},  {QStringLiteral("okt"), 10}, {QStringLiteral("oct"), 10},
        {QStringLiteral("ott"), 10}, {QStringLiteral("nov"), 11}, {QStringLiteral("dez"), 12},
        {QStringLiteral("dec"), 12}, {QStringLiteral("dic"), 12}, {QStringLiteral("déc"), 12},
    };
    return table;
}

namespace {

// The passes of all_dates, positions as UTF-16 indexes.
std::vector<Found> find_all(const QString& text) {
    static const QRegularExpression d1 =
        compile_pattern(uR"((?<!\d)(\d{1,2})\s?[./,\-]\s?(\d{1,2})\s?[./,\-]\s?(\d{4}|\d{2})(?!\d))");
    static const QRegularExpression d2 =
        compile_pattern(uR"((?<!\d)(\d{1,2})[./\-](\d{1,2})[./\-](\d{2})(?=\d{1,2}:\d{2}))");
    static const QRegularExpression d3 = compile_pattern(uR"((?<!\d)(20\d{2})-(\d{2})-(\d{2})(?!\d))");
    static const QRegularExpression d4 =
        compile_pattern(uR"((?<!\d)(\d{2})(\d{2})(20\d{2})(?=\s+\d{1,2}:\d{2}))");
    static const QRegularExpression d5 =
        compile_pattern(uR"((?<!\d)(\d{1,2})\.?\s*([A-Za-zÄÖÜäöüéû]{3,})\.?\s*(20\d{2}))");
    static const QRegularExpression d6 = compile_pattern(uR"(([A-Za-z]{3,})\.?\s+(\d{1,2}),?\s+(20\d{2}))");

    Collector c;
    auto num = [](const QRegularExpressionMatch& m, int g) { return digits_value(m.capturedView(g)); };
    auto add = [&](const QRegularExpressionMatch& m, int day, int month, int year) {
        c.add(day, month, year, m.capturedStart(0), m.capturedLength(0));
    };
    each_match(d1, text, [&](const auto& m) { add(m, num(m, 1), num(m, 2), num(m, 3)); });
    each_match(d2, text, [&](const auto& m) { add(m, num(m, 1), num(m, 2), num(m, 3)); });
    each_match(d3, text, [&](const auto& m) { add(m, num(m, 3), num(m, 2), num(m, 1)); });
    each_match(d4, text, [&](const auto& m) { add(m, num(m, 1), num(m, 2), num(m, 3)); });
    each_match(d5, text, [&](const auto& m) {
        const QString word = m.captured(2);
        int month = month_of(word, 4);
        if (!month) month = month_of(word, 3);
        if (month) add(m, num(m, 1), month, num(m, 3));
    });
    each_match(d6, text, [&](const auto& m) {
        if (const int month = month_of(m.captured(1), 3)) add(m, num(m, 2), month, num(m, 3));
    });
    return std::move(c.out);
}

}  // namespace

std::vector<DateCandidate> all_dates(const QString& text) {
    // Within each pass the positions ascend, so counting code points goes on
    // from the match before instead of from the start of the text.
    text::CodePointCounter counter(text);
    std::vector<DateCandidate> out;
    for (const Found& f : find_all(text)) out.push_back({f.date, counter.cp_index(f.utf16_pos)});
    return out;
}

namespace {

// A time of day found after a date: the time to the minute and the UTF-16
// index where its match starts in the text.
struct TimeFound {
    QTime time;
    qsizetype utf16_pos = 0;
};

// The time printed after the date whose match starts at `utf16_pos`: the
// first time in the 40 characters from there, its first 6 left out, once a
// time with a colon stands anywhere in them; none when that first time is
// no time of day.
std::optional<TimeFound> time_after(const QString& text, qsizetype utf16_pos) {
    static const QRegularExpression time_re =
        compile_pattern(uR"((?<!\d)(\d{1,2})[:;.](\d{2})(?:[:;.]\d{2})?(?!\d))");
    static const QRegularExpression colon_re = compile_pattern(uR"(\d{1,2}[:;]\d{2})");
    const QString window = text::cp_mid_at(text, utf16_pos, TIME_WINDOW);
    const QString tail = text::cp_mid(window, TIME_SKIP);
    const QRegularExpressionMatch tm = time_re.match(tail);
    if (!tm.hasMatch() || !colon_re.match(window).hasMatch()) return std::nullopt;
    const int hour = digits_value(tm.capturedView(1));
    const int minute = digits_value(tm.capturedView(2));
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60) return std::nullopt;
    return TimeFound{QTime(hour, minute), utf16_pos + (window.size() - tail.size()) + tm.capturedStart(0)};
}

}  // namespace

std::optional<ReceiptDate> find_date_time(const QString& text, std::optional<TargetMonth> target_month,
                                          std::vector<TextSpan>* source) {
    // Positions stay UTF-16 indexes here: they order the candidates just as
    // code-point positions do, and each window is cut from its index directly.
    std::vector<Found> cands = find_all(text);
    if (cands.empty()) return std::nullopt;

    if (target_month) {
        std::vector<Found> in_month;
        for (const auto& c : cands)
            if (c.date.year() == target_month->first && c.date.month() == target_month->second) in_month.push_back(c);
        if (!in_month.empty()) cands = std::move(in_month);
    }

    std::vector<Found> by_pos = cands;
    std::stable_sort(by_pos.begin(), by_pos.end(),
                     [](const Found& a, const Found& b) { return a.utf16_pos < b.utf16_pos; });
    for (const auto& c : by_pos) {
        if (const auto t = time_after(text, c.utf16_pos)) {
            if (source) *source = {TextSpan{c.utf16_pos, c.utf16_len}};
            return ReceiptDate{c.date, t->time};
        }
    }

    // Most frequent date; on equal counts the one seen first in the list.
    std::vector<std::pair<QDate, int>> counts;
    std::map<QDate, std::size_t> slot;
    for (const auto& c : cands) {
        const auto [it, fresh] = slot.try_emplace(c.date, counts.size());
        if (fresh) counts.emplace_back(c.date, 1);
        else ++counts[it->second].second;
    }
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second) best = it;
    if (source) {
        source->clear();
        for (const auto& c : cands)
            if (c.date == best->first) source->push_back({c.utf16_pos, c.utf16_len});
    }
    return ReceiptDate{best->first, QTime(0, 0)};
}

namespace {

// A label that names the date after it as the document's own: a whole word
// (no letter, digit, "-" or "/" joined to its start, so that "Lieferdatum",
// "Lieferscheinnr./-datum" and "Bestell-Nr./Datum" are none), then only
// blanks, ":" or "." up to the date. The combined forms name a number first,
// then "/" and the date.
const QRegularExpression& document_date_label() {
    static const QRegularExpression re = compile_pattern(
        uR"re((?<![\p{L}\p{N}\-/]))re"
        uR"re((?:(rechnungsnr\.?\s?/\s?-\s?datum|rechnungs-nr\.?\s?/\s?datum)[ \t]*[:.]?[ \t]*[\p{L}\p{N}\-]+[ \t]*/)re"
        uR"re(|(rechnungsdatum|belegdatum|datum\s?/\s?zeit|datum|dat|invoice[ \t]+date|bill[ \t]+date)re"
        uR"re(|date[ \t]+de[ \t]+facture|facture[ \t]+du|date|data))re"
        uR"re((?![\p{L}\p{N}])))re"
        uR"re([ \t:.]*)re",
        true);
    return re;
}

// The word right before the "Date" at `utf16_pos`, over blanks only,
// qualifies it ("Due date", "Order date"): any word but the "Datum" of a
// label in two languages ("Datum Date").
bool qualified(const QString& text, qsizetype utf16_pos) {
    qsizetype i = utf16_pos;
    while (i > 0 && (text[i - 1] == QLatin1Char(' ') || text[i - 1] == QLatin1Char('\t'))) --i;
    const qsizetype end = i;
    while (i > 0 && text[i - 1].isLetter()) --i;
    if (i == end) return false;
    return QStringView(text).mid(i, end - i).compare(u"datum", Qt::CaseInsensitive) != 0;
}

}  // namespace

bool date_contradicted(const QString& text, const ReceiptDate& date, const std::vector<TextSpan>& source) {
    const std::vector<Found> cands = find_all(text);
    // The same moment printed with another date: the time of the date read
    // in the window of another date candidate, printed elsewhere.
    if (date.has_time() && source.size() == 1) {
        const qsizetype at = source.front().start;
        const std::optional<TimeFound> own = time_after(text, at);
        for (const Found& c : cands) {
            if (c.utf16_pos == at || c.date == date.date) continue;
            const std::optional<TimeFound> t = time_after(text, c.utf16_pos);
            if (t && t->time == date.time && (!own || t->utf16_pos != own->utf16_pos)) return true;
        }
    }
    // Dates the receipt names as its own, none of which is the date read.
    bool labelled = false;
    for (auto it = document_date_label().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool bare_date = m.captured(2).compare(u"date", Qt::CaseInsensitive) == 0;
        if (bare_date && qualified(text, m.capturedStart(0))) continue;
        const qsizetype after = m.capturedEnd(0);
        for (const Found& c : cands) {
            if (c.utf16_pos != after) continue;
            if (c.date == date.date) return false;
            labelled = true;
        }
    }
    return labelled;
}

}  // namespace belvaro::extractor
