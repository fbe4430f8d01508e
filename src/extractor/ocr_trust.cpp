#include "extractor/ocr_trust.h"

#include "money.h"
#include "text/pytext.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace belvaro::extractor {

namespace {

long long cents(double amount) { return std::llround(amount * 100.0); }

bool overlaps(const TextSpan& a, const TextSpan& b) {
    return a.start < b.start + b.length && b.start < a.start + a.length;
}

// The words that overlap `span`.
template <typename Fn>
void each_word_in(const std::vector<PlacedWord>& words, const TextSpan& span, Fn&& fn) {
    for (const PlacedWord& w : words)
        if (overlaps(w.span, span)) fn(w);
}

bool read_with_low_confidence(const std::vector<PlacedWord>& words, const TextSpan& span) {
    bool low = false;
    each_word_in(words, span, [&](const PlacedWord& w) { low = low || w.conf < LOW_WORD_CONF; });
    return low;
}

// The lowest confidence of the words over `span`; absent when no word covers it.
std::optional<double> lowest_confidence(const std::vector<PlacedWord>& words, const TextSpan& span) {
    std::optional<double> lowest;
    each_word_in(words, span, [&](const PlacedWord& w) { lowest = std::min(lowest.value_or(100.0), w.conf); });
    return lowest;
}

bool has_digit(QStringView s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

const QRegularExpression& change_words() {
    static const QRegularExpression re =
        compile_pattern(uR"(\b(Rückgeld|Retour|Zurück|Wechselgeld|Change|Rendu|Resto)\b)", true);
    return re;
}

// Cash handed over: lines that name it without naming a card.
const QRegularExpression& cash_given_words() {
    static const QRegularExpression re =
        compile_pattern(uR"(\b(Gegeben|Erhalten|Bargeld|Barzahlung|Bar|Cash|Espèces|Especes|Contanti)\b)", true);
    return re;
}

const QRegularExpression& code_tokens() {
    static const QRegularExpression re = compile_pattern(uR"(\b(CHF|EUR|USD|GBP)\b)");
    return re;
}

struct Line {
    QString text;
    TextSpan span;
};

std::vector<Line> lines_of(const QString& text) {
    const QStringList lines = text::splitlines(text);
    const std::vector<qsizetype> starts = text::splitline_starts(text);
    std::vector<Line> out;
    out.reserve(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) out.push_back({lines[i], {starts[size_t(i)], lines[i].size()}});
    return out;
}

std::optional<double> last_amount(const QString& line) {
    const auto amounts = line_amounts(line);
    if (amounts.empty()) return std::nullopt;
    return amounts.back().first;
}

// The currency codes whose tokens `line` carries.
std::vector<QString> currencies_on(const QString& line) {
    std::vector<QString> out;
    const auto& patterns = currency_token_patterns();
    for (size_t i = 0; i < CURRENCY_TOKENS.size(); ++i)
        if (patterns[i].match(line).hasMatch()) out.push_back(CURRENCY_TOKENS[i].code.toString());
    return out;
}

// Words with digits on the lines `indexes` of `lines` read with low confidence.
bool table_read_with_low_confidence(const std::vector<PlacedWord>& words, const QString& text,
                                    const std::vector<Line>& lines, const std::vector<qsizetype>& indexes) {
    for (const qsizetype i : indexes) {
        if (i < 0 || size_t(i) >= lines.size()) continue;
        bool low = false;
        each_word_in(words, lines[size_t(i)].span, [&](const PlacedWord& w) {
            if (w.conf < LOW_WORD_CONF && has_digit(QStringView(text).mid(w.span.start, w.span.length))) low = true;
        });
        if (low) return true;
    }
    return false;
}

bool gross_read_with_low_confidence(const QString& text, const std::vector<PlacedWord>& words,
                                    const ReadingTrace& trace, const std::vector<Line>& lines) {
    if (words.empty()) return false;
    if (trace.gross_from_table) {
        if (table_read_with_low_confidence(words, text, lines, trace.table_lines)) return true;
    } else {
        for (const TextSpan& span : trace.total.amounts)
            if (read_with_low_confidence(words, span)) return true;
        if (trace.total.table_voted && table_read_with_low_confidence(words, text, lines, trace.table_lines))
            return true;
    }
    return trace.tip != 0.0 && read_with_low_confidence(words, trace.tip_paid);
}

// The total against the receipt's other amounts: cash paid minus change,
// the total and payment lines the vote did not choose, the VAT table's sum,
// and currency tokens on total lines. Sets what it doubts.
void judge_contradictions(const std::vector<Line>& lines, const ReadingTrace& trace, double brutto,
                          const QString& currency, const QString& vat_note, OcrDoubt& doubt) {
    const double total = trace.gross_before_tip;
    const bool has_total = total > 0.0;
    std::vector<double> change, paid;
    bool unreadable_change = false;
    for (const Line& line : lines) {
        const bool change_line = change_words().match(line.text).hasMatch();
        const auto amount = last_amount(line.text);
        // Change given whose amount cannot be read: cash paid and change can
        // no longer confirm the total.
        if (change_line && !amount && has_digit(line.text)) unreadable_change = true;
        if (!amount) continue;
        if (change_line) change.push_back(*amount);
        else if (is_payment_line(line.text) || cash_given_words().match(line.text).hasMatch()) paid.push_back(*amount);
    }
    if (has_total && unreadable_change) doubt.brutto = true;
    const auto same = [](double a, double b) { return cents(a) == cents(b); };
    const auto paid_minus_change_is = [&](double p, double t) {
        return std::any_of(change.begin(), change.end(), [&](double c) { return same(round2(p - c), t); });
    };
    const auto explained = [&](double amount) {
        if (same(amount, total) || same(amount, brutto)) return true;
        const double tip = round2(amount - total);
        if (tip >= 0.05 && tip <= std::min(0.25 * total, 50.0)) return true;
        return paid_minus_change_is(amount, total);
    };

    if (has_total) {
        // Cash: what was handed over minus the change is the total.
        if (!change.empty() && !paid.empty() &&
            std::none_of(paid.begin(), paid.end(), [&](double p) { return paid_minus_change_is(p, total); }))
            doubt.brutto = true;
        // Every total and payment line the vote reads agrees with the total.
        for (const Line& line : lines) {
            if (change_words().match(line.text).hasMatch()) continue;
            if (!is_total_line(line.text) && !is_payment_line(line.text)) continue;
            if (in_other_currency(line.text, currency)) continue;
            const auto amount = last_amount(line.text);
            if (amount && !explained(*amount)) doubt.brutto = true;
        }
        // The checked VAT rows add up to the total, unless a note says otherwise.
        if (trace.table_sum && vat_note.isEmpty() && !same(*trace.table_sum, total)) doubt.brutto = true;
    }

    // A total line written in another currency than the one recognised.
    if (!currency.isEmpty()) {
        for (const Line& line : lines) {
            if (!has_total_word(line.text)) continue;
            const std::vector<QString> codes = currencies_on(line.text);
            if (std::all_of(codes.begin(), codes.end(), [&](const QString& c) { return c == currency; })) continue;
            doubt.currency = true;
            const auto amount = last_amount(line.text);
            if (has_total && amount && !same(*amount, total)) doubt.brutto = true;
        }
    }
}

// The currency was decided by symbols read with low confidence only, while
// a code of another currency stands in the text, read with enough.
bool currency_decided_weakly(const QString& text, const std::vector<PlacedWord>& words, const ReadingTrace& trace,
                             const QString& currency) {
    if (words.empty() || trace.currency.empty() || currency.isEmpty()) return false;
    for (const TextSpan& span : trace.currency) {
        const auto conf = lowest_confidence(words, span);
        if (!conf || *conf >= LOW_WORD_CONF) return false;
    }
    for (auto it = code_tokens().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == currency) continue;
        const auto conf = lowest_confidence(words, {m.capturedStart(1), m.capturedLength(1)});
        if (conf && *conf >= CODE_WORD_CONF) return true;
    }
    return false;
}

}  // namespace

void place_words(const QString& text, const std::vector<OcrWord>& words, qsizetype offset,
                 std::vector<PlacedWord>* out) {
    qsizetype from = 0;
    for (const OcrWord& w : words) {
        const QString token = w.text.trimmed();
        if (token.isEmpty()) continue;
        const qsizetype at = text.indexOf(token, from);
        if (at < 0) continue;
        out->push_back({{offset + at, token.size()}, w.conf});
        from = at + token.size();
    }
}

OcrDoubt judge_ocr_reading(const QString& text, const std::vector<PlacedWord>& words, const ReadingTrace& trace,
                           double brutto, const std::optional<QDate>& date, const QString& currency,
                           const QString& vat_note, std::optional<std::pair<int, int>> target) {
    OcrDoubt doubt;
    const std::vector<Line> lines = lines_of(text);
    if (brutto > 0.0 && gross_read_with_low_confidence(text, words, trace, lines)) doubt.brutto = true;
    if (date && !words.empty()) {
        for (const TextSpan& span : trace.date)
            if (read_with_low_confidence(words, span)) doubt.date = true;
    }
    // The month being filled, but of another year: a misread digit of the
    // year, read with full confidence, looks just like this.
    if (date && target && date->month() == target->second && date->year() != target->first) doubt.date = true;
    judge_contradictions(lines, trace, brutto, currency, vat_note, doubt);
    if (currency_decided_weakly(text, words, trace, currency)) doubt.currency = true;
    if (brutto <= 0.0) doubt.brutto = false;  // no gross read: its own reason says so
    return doubt;
}

}  // namespace belvaro::extractor
