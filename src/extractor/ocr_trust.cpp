#include "extractor/ocr_trust.h"

#include "extractor/ocr_confirm.h"
#include "extractor/ocr_lines.h"
#include "money.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace belvaro::extractor {

using namespace ocr_lines;
using namespace ocr_confirm;

namespace {

// A group of one to three digits standing alone right before an amount of
// three whole digits: the amount's thousands ("1 116.00").
const QRegularExpression& thousands_before() {
    static const QRegularExpression re = compile_pattern(uR"((?<![\d.,'’])\d{1,3}[ \x{00A0}\x{202F}]$)");
    return re;
}

// What stands between words.
const QRegularExpression& non_letters() {
    static const QRegularExpression re = compile_pattern(uR"([^\p{L}]+)");
    return re;
}

// An amount stands right before or after the stretch [from, to) of `line`.
bool next_to_amount(QStringView line, qsizetype from, qsizetype to) {
    qsizetype i = to;
    while (i < line.size() && (line[i].isSpace() || line[i] == QLatin1Char(':'))) ++i;
    if (i < line.size() && line[i] == QLatin1Char('-')) ++i;
    if (i < line.size() && line[i].isDigit()) return true;
    qsizetype j = from - 1;
    while (j >= 0 && line[j].isSpace()) --j;
    return j >= 0 && line[j].isDigit();
}

// The currencies named on the total and amount lines of `lines`, each once,
// in their order, with the total lines that name each. Conversion lines
// name none.
struct Mention {
    QString code;
    const Line* total_line = nullptr;  // a total line that names it, if any
};

std::vector<Mention> currencies_named(const QString& text, const std::vector<Line>& lines,
                                      const QStringList& configured) {
    std::vector<Mention> out;
    const Line* checked = nullptr;
    bool conversion = false, total_line = false;
    for (auto it = currency_mentions().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QString code;
        if (m.capturedLength(2) > 0) {
            code = m.captured(2);
            if (!common_codes().contains(code) && !configured.contains(code)) continue;
        } else {
            code = code_of_mention(m.captured(1), m.capturedLength(3) > 0 ? m.captured(3) : m.captured(4));
        }
        const Line* line = line_at(lines, m.capturedStart(0));
        if (!line) continue;
        if (line != checked) {
            checked = line;
            conversion = conversion_words().match(line->text).hasMatch();
            total_line = has_total_word(line->text);
        }
        if (conversion) continue;
        const qsizetype from = m.capturedStart(0) - line->span.start, to = from + m.capturedLength(0);
        // A column of amounts headed by its currency ("Amt(RM)") names it too.
        const bool heading = from > 0 && to < line->text.size() && line->text[from - 1] == QLatin1Char('(') &&
                             line->text[to] == QLatin1Char(')');
        if (!total_line && !heading && !next_to_amount(line->text, from, to)) continue;
        const auto known = std::find_if(out.begin(), out.end(), [&](const Mention& x) { return x.code == code; });
        if (known == out.end()) out.push_back({code, total_line ? line : nullptr});
        else if (!known->total_line && total_line) known->total_line = line;
    }
    return out;
}

// Words with digits on the lines `indexes` of `lines` read with less
// confidence than `threshold`.
bool table_read_with_low_confidence(const std::vector<PlacedWord>& words, const QString& text,
                                    const std::vector<Line>& lines, const std::vector<qsizetype>& indexes,
                                    double threshold = LOW_WORD_CONF) {
    for (const qsizetype i : indexes) {
        if (i < 0 || size_t(i) >= lines.size()) continue;
        bool low = false;
        each_word_in(words, lines[size_t(i)].span, [&](const PlacedWord& w) {
            if (w.conf < threshold && has_digit(QStringView(text).mid(w.span.start, w.span.length))) low = true;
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

// `amount` is `total` to the cent, or once rounded to 0.05.
bool same_or_rounded(double amount, double total) {
    const long long c = cents(round2(amount));
    return c == cents(total) || cents_rounded_to_5(amount) == cents(total);
}

// The VAT amounts the receipt prints: the amounts of its VAT lines below
// `total`, rates ("8.10 %") left out.
std::vector<double> vat_amounts(const std::vector<Line>& lines, double total) {
    std::vector<double> out;
    for (const Line& line : lines) {
        if (line.amounts.empty() || !vat_words().match(line.text).hasMatch()) continue;
        for (const auto& [amount, at] : line.amounts) {
            const qsizetype after = at.start + at.length;
            if (QStringView(line.text).mid(after).trimmed().startsWith(QLatin1Char('%'))) continue;
            if (amount < total) out.push_back(amount);
        }
    }
    return out;
}

// The total against the receipt's other amounts: cash paid minus change,
// the total and payment lines the vote did not choose, the VAT table's sum,
// and currency tokens on total lines. Sets what it doubts.
void judge_contradictions(const std::vector<Line>& lines, const std::vector<Mention>& mentions,
                          const ReadingTrace& trace, double brutto, const QString& currency, const QString& vat_note,
                          bool by_ocr, OcrDoubt& doubt) {
    const double total = trace.gross_before_tip;
    const bool has_total = total > 0.0;
    std::vector<double> change, paid;
    // What the payment lines that are no total lines give together, and
    // those of them that are no cash.
    double split_sum = 0.0, paid_by_card = 0.0;
    bool unreadable_change = false;
    for (const Line& line : lines) {
        const bool change_line = change_words().match(line.text).hasMatch();
        const auto amount = line.last_amount();
        // Change given whose amount cannot be read: cash paid and change can
        // no longer confirm the total.
        if (change_line && !amount && has_digit(line.text)) {
            // "Change 0.00": no change given, which the amounts leave out;
            // "RMO.25": a zero read as the letter.
            if (const auto c = change_read_with_letter_o(line.text)) change.push_back(*c);
            else unreadable_change = true;
        }
        if (!amount) continue;
        if (change_line) {
            change.push_back(*amount);
        } else if (is_payment_line(line.text) || cash_given_words().match(line.text).hasMatch()) {
            paid.push_back(*amount);
            if (!is_total_line(line.text)) {
                split_sum += *amount;
                if (!is_cash_line(line.text)) paid_by_card += *amount;
            }
        }
    }
    if (has_total && unreadable_change) doubt.brutto = true;
    const auto same = [](double a, double b) { return cents(a) == cents(b); };
    const auto paid_minus_change_is = [&](double p, double t) {
        // Cash may pay the total rounded to 0.05.
        const long long rounded = cents_rounded_to_5(t);
        return std::any_of(change.begin(), change.end(), [&](double c) {
            return same(round2(p - c), t) || cents(round2(p - c)) == rounded;
        });
    };
    const std::vector<double> vat = vat_amounts(lines, total);
    // How a line gives its amount: as a total, as cash handed over, or as
    // another payment (a card, a voucher).
    enum class Given { Total, Cash, Other };
    const auto explained = [&](double amount, Given given) {
        // Cash: more handed over than due needs no change printed, and
        // less is made up by another payment, or is the total rounded.
        if (given == Given::Cash) return amount >= total - 0.05 || round2(amount + paid_by_card) >= total - 0.05;
        // A payment of the part that cash or another payment left.
        if (given == Given::Other && amount < total && round2(split_sum) >= total - 0.05 &&
            round2(split_sum - amount) > 0.0)
            return true;
        if (same(amount, total) || same(amount, brutto)) return true;
        // The total before it was rounded to 0.05 for cash.
        if (given == Given::Total && cents_rounded_to_5(amount) == cents(total)) return true;
        const double tip = round2(amount - total);
        if (tip >= 0.05 && tip <= std::min(0.25 * total, 50.0)) return true;
        // A total before VAT: with a VAT amount the receipt prints it is the total.
        if (std::any_of(vat.begin(), vat.end(), [&](double v) { return same_or_rounded(amount + v, total); }))
            return true;
        return paid_minus_change_is(amount, total);
    };

    if (has_total) {
        // Cash: what was handed over minus the change is the total.
        if (!change.empty() && !paid.empty() &&
            std::none_of(paid.begin(), paid.end(), [&](double p) { return paid_minus_change_is(p, total); }) &&
            !paid_minus_change_is(split_sum, total))
            doubt.brutto = true;
        // The total less the change given is printed as well: the total may
        // be the cash handed over.
        for (const double c : change) {
            if (c <= 0.0 || c >= total) continue;
            const long long rest = cents(round2(total - c));
            for (const Line& line : lines) {
                if (change_words().match(line.text).hasMatch()) continue;
                for (const auto& a : line.amounts)
                    if (cents(a.first) == rest) doubt.brutto = true;
            }
        }
        // Every total and payment line the vote reads agrees with the total.
        for (const Line& line : lines) {
            if (change_words().match(line.text).hasMatch()) continue;
            if (!is_total_line(line.text) && !is_payment_line(line.text)) continue;
            if (in_other_currency(line.text, currency)) continue;
            const auto amount = line.last_amount();
            // A VAT total ("TVA totale 44.47") is no total of the receipt,
            // nor the tax a rate left in it ("6% included in total 2.43").
            if (amount && *amount < total &&
                (vat_words().match(line.text).hasMatch() ||
                 (*amount <= 0.25 * total && tax_included_words().match(line.text).hasMatch())))
                continue;
            const Given given = is_total_line(line.text) ? Given::Total
                                : is_cash_line(line.text)  ? Given::Cash
                                                           : Given::Other;
            if (amount && !explained(*amount, given)) doubt.brutto = true;
        }
        // The checked VAT rows add up to the total (rounded to 0.05 perhaps),
        // unless a note says otherwise. Only for OCR: a text layer's columns
        // may stand in one line, where the rows are read from other figures.
        if (by_ocr && trace.table_sum && vat_note.isEmpty() && !same_or_rounded(*trace.table_sum, total))
            doubt.brutto = true;
    }

    // The lines name another currency than the one recognised.
    for (const Mention& named : mentions) {
        if (currency.isEmpty() || named.code == currency) continue;
        doubt.currency = true;
        // A total line in another currency with another amount: the total may be that one's.
        if (!named.total_line) continue;
        const auto amount = named.total_line->last_amount();
        if (has_total && amount && !same(*amount, total)) doubt.brutto = true;
    }
}

// The total against what else the receipt prints: its own line calls it net
// or a subtotal, the VAT added to it gives another printed amount, or
// another line names a different amount as the one due.
bool total_contradicted(const std::vector<Line>& lines, const ReadingTrace& trace, double brutto) {
    const double total = trace.gross_before_tip;
    if (total <= 0.0) return false;
    if (!trace.gross_from_table) {
        // The words that lead to the amount, from the amount before it on its line.
        for (const TextSpan& span : trace.total.amounts) {
            const Line* line = line_at(lines, span.start);
            if (!line) continue;
            const qsizetype at = span.start - line->span.start;
            qsizetype from = 0;
            for (const auto& a : line->amounts)
                if (a.second.start + a.second.length <= at) from = a.second.start + a.second.length;
            const QString lead = line->text.mid(from, at - from);
            if (net_words().match(lead).hasMatch()) return true;
            // "CHF 1 116.00": thousands set apart by a space, of which the
            // amount is only the last group.
            const QString amount = line->text.mid(at, span.length);
            if (amount.size() > 3 && amount[0].isDigit() && amount[1].isDigit() && amount[2].isDigit() &&
                !amount[3].isDigit() && thousands_before().match(lead).hasMatch())
                return true;
            // "Total GST 0.66": the tax, not the total ("Total inkl. MWST",
            // "VAT Total" and "Total RM Incl. of GST", whatever became of
            // its "Incl.", are totals).
            const QStringList lead_words = lead.split(non_letters(), Qt::SkipEmptyParts);
            const bool of_vat = lead_words.size() >= 2 &&
                                lead_words[lead_words.size() - 2].compare(u"of", Qt::CaseInsensitive) == 0;
            if (!lead_words.isEmpty() && vat_words().match(lead_words.back()).hasMatch() &&
                !vat_included_words().match(lead).hasMatch() && !of_vat)
                return true;
        }
    }
    const auto same = [](double a, double b) { return cents(a) == cents(b); };
    const auto cash_line = [](const Line& line) {
        return change_words().match(line.text).hasMatch() || cash_given_words().match(line.text).hasMatch();
    };
    // The amounts printed, as cents, cash handed over and change left out.
    std::vector<long long> printed;
    for (const Line& line : lines) {
        if (line.amounts.empty() || cash_line(line)) continue;
        for (const auto& a : line.amounts) printed.push_back(cents(a.first));
    }
    std::sort(printed.begin(), printed.end());
    const auto is_printed = [&](long long c) { return std::binary_search(printed.begin(), printed.end(), c); };
    for (const double vat : vat_amounts(lines, total)) {
        const double sum = round2(total + vat);
        if (is_printed(cents(sum)) || is_printed(cents_rounded_to_5(sum))) return true;
    }
    // A later line prints the total plus the taxes, fees or shipping
    // printed after it: that sum is what is due.
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& amounts = lines[i].amounts;
        if (std::none_of(amounts.begin(), amounts.end(), [&](const auto& a) { return same(a.first, total); }))
            continue;
        double added = 0.0;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const Line& line = lines[j];
            const auto amount = line.last_amount();
            if (!amount || cash_line(line)) continue;
            if (surcharge_words().match(line.text).hasMatch() && *amount < total) {
                added = round2(added + *amount);
            } else if (added > 0.0 && same(*amount, round2(total + added)) && !same(*amount, brutto)) {
                return true;
            }
        }
    }
    for (const Line& line : lines) {
        if (line.amounts.empty()) continue;
        if (due_words().match(line.text).hasMatch() && !cash_line(line)) {
            const double due = line.amounts.back().first;
            // A VAT total ("TVA totale 44.47") is not what is due.
            if (due < total && vat_words().match(line.text).hasMatch()) continue;
            if (!same(due, total) && !same(due, brutto)) return true;
        }
    }
    return false;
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

// Symbols read with low confidence decided the currency, every one of them.
bool currency_from_weak_symbols(const std::vector<PlacedWord>& words, const ReadingTrace& trace) {
    if (words.empty() || trace.currency.empty()) return false;
    return std::all_of(trace.currency.begin(), trace.currency.end(),
                       [&](const TextSpan& span) { return read_with_low_confidence(words, span, SYMBOL_WORD_CONF); });
}

}  // namespace

bool currency_assumed(const QString& text, const ReadingTrace& trace, const QString& currency) {
    // Nothing decided it: the base currency (or the euro of a receipt that
    // looks foreign) is only assumed. Till receipts from abroad often print
    // none, or print it where OCR loses it.
    if (trace.currency.empty()) return true;
    // A dollar sign alone: a dozen currencies write it, and tills in
    // countries of other currencies print it for their own.
    if (currency != QLatin1StringView("USD")) return false;
    return std::all_of(trace.currency.begin(), trace.currency.end(), [&](const TextSpan& span) {
        return QStringView(text).mid(span.start, span.length).startsWith(QLatin1Char('$'));  // not "USD", "US$"
    });
}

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

OcrDoubt judge_ocr_reading(const QString& text, const std::vector<PlacedWord>* ocr_words, const ReadingTrace& trace,
                           double brutto, const std::optional<QDate>& date, const QString& currency,
                           const QString& vat_note, std::optional<std::pair<int, int>> target,
                           const QStringList& currencies, QStringList* named) {
    static const std::vector<PlacedWord> none;
    const bool by_ocr = ocr_words != nullptr;
    const std::vector<PlacedWord>& words = by_ocr ? *ocr_words : none;
    OcrDoubt doubt;
    const std::vector<Line> lines = lines_of(text);
    // A total line read weakly stands when another place, on other lines,
    // gives the same amount read well (cash handed over less the change);
    // a VAT table that voted for it and was read weakly, when two places
    // read well give it ("Zu zahlen 163.90", "VISA 163.90").
    if (brutto > 0.0 && gross_read_with_low_confidence(text, words, trace, lines)) {
        const bool weak_table =
            trace.total.table_voted && table_read_with_low_confidence(words, text, lines, trace.table_lines);
        const bool outweighed = trace.tip == 0.0 && !trace.gross_from_table &&
                                places_read_well_apart(lines, words, trace, brutto) >= (weak_table ? 2 : 1);
        if (!outweighed) doubt.brutto = true;
    }
    // A figure read by OCR stands when the receipt confirms it: the total
    // and, with a tip, the amount paid as well.
    if (by_ocr && brutto > 0.0 && trace.gross_before_tip > 0.0 &&
        (!confirmed(lines, words, trace, trace.gross_before_tip) ||
         (trace.tip != 0.0 && !confirmed(lines, words, trace, brutto))))
        doubt.brutto = true;
    std::optional<DatePlaces> date_places;
    if (date) date_places.emplace(text, *date);
    if (date && !words.empty()) {
        // A date that files the receipt into another month must be read well.
        const bool elsewhere = target && (date->year() != target->first || date->month() != target->second);
        const double threshold = elsewhere ? LONE_WORD_CONF : LOW_WORD_CONF;
        // A place read weakly is outweighed by another place of the same
        // date read well.
        for (const TextSpan& span : trace.date)
            if (read_with_low_confidence(words, span, threshold) &&
                !date_read_well_elsewhere(text, words, *date_places, span, std::max(threshold, DATE_WORD_CONF)))
                doubt.date = true;
    }
    if (by_ocr && date && !date_confirmed(text, lines, words, trace, *date_places)) doubt.date = true;
    // The month being filled, but of another year: a misread digit of the
    // year, read with full confidence, looks just like this.
    if (date && target && date->month() == target->second && date->year() != target->first) doubt.date = true;
    const std::vector<Mention> mentions = currencies_named(text, lines, currencies);
    if (named) {
        named->clear();
        for (const Mention& m : mentions) *named << m.code;
    }
    judge_contradictions(lines, mentions, trace, brutto, currency, vat_note, by_ocr, doubt);
    if (total_contradicted(lines, trace, brutto)) doubt.brutto = true;
    if (currency_decided_weakly(text, words, trace, currency)) doubt.currency = true;
    if (!currency.isEmpty() && currency_from_weak_symbols(words, trace)) doubt.currency = true;
    if (brutto <= 0.0) doubt.brutto = false;  // no gross read: its own reason says so
    return doubt;
}

}  // namespace belvaro::extractor
