#include "extractor/ocr_confirm.h"

#include "extractor/dates.h"
#include "extractor/totals.h"
#include "money.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace belvaro::extractor::ocr_confirm {

using namespace ocr_lines;

namespace {

// A place of the receipt that gives an amount: the lines it stands on and
// the amount texts it was read from.
struct Source {
    std::vector<size_t> lines;
    std::vector<TextSpan> spans;
};

// Two dates found nearer than this are one place of the receipt: the
// passes of the date search may find one place twice, in forms that start
// at the same or a near position.
constexpr qsizetype SAME_PLACE = 10;

// How many of `sources` that `counts` takes stand on lines of their own:
// a place sharing a line with one counted before is not counted.
template <typename Pred>
int independent_places(const std::vector<Source>& sources, Pred&& counts) {
    std::vector<size_t> used;
    int independent = 0;
    for (const Source& s : sources) {
        if (!counts(s) || std::any_of(s.lines.begin(), s.lines.end(), [&](size_t i) {
                return std::find(used.begin(), used.end(), i) != used.end();
            }))
            continue;
        used.insert(used.end(), s.lines.begin(), s.lines.end());
        ++independent;
    }
    return independent;
}

// The heading of a payment slip's amount, in each of its languages.
const QRegularExpression& slip_amount_heading() {
    static const QRegularExpression re =
        compile_pattern(uR"(\b(?:Währung|Monnaie|Valuta|Currency)\s+(?:Betrag|Montant|Importo|Amount)\b)", true);
    return re;
}

// Lines that name their amount as the total, or as paid or due.
bool names_total_or_payment(const Line& line) {
    if (net_words().match(line.text).hasMatch()) return false;
    return is_total_line(line.text) || is_payment_line(line.text) ||
           cash_given_words().match(line.text).hasMatch() || due_words().match(line.text).hasMatch();
}

// Every place of the receipt that gives `amount`: a line naming it as the
// total or as paid or due; the VAT table's gross sum; a net amount plus a
// printed VAT amount; cash handed over less the change printed.
std::vector<Source> sources_of(const std::vector<Line>& lines, const ReadingTrace& trace, double amount) {
    std::vector<Source> out;
    const long long want = cents(amount);
    // Amounts of a kind: the line, where the amount stands, its value.
    struct At {
        size_t line;
        TextSpan at;
        double value;
    };
    std::vector<At> net, vat, cash, change;
    const auto last = [&](size_t i) {
        const auto& [v, at] = lines[i].amounts.back();
        return At{i, {lines[i].span.start + at.start, at.length}, v};
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // A line converting the total into another currency gives no
        // source; a line naming another currency than the one recognised
        // does: the currency is a figure of its own.
        if (line.amounts.empty() || conversion_words().match(line.text).hasMatch()) continue;
        const bool change_line = change_words().match(line.text).hasMatch();
        if (change_line) {
            change.push_back(last(i));
            continue;
        }
        if (names_total_or_payment(line)) {
            each_amount(line, [&](double v, const TextSpan& at) {
                if (cents(v) == want) out.push_back({{i}, {at}});
            });
        }
        if (cash_given_words().match(line.text).hasMatch()) cash.push_back(last(i));
        const bool vat_line = vat_words().match(line.text).hasMatch();
        if (net_words().match(line.text).hasMatch() && !vat_line) {
            net.push_back(last(i));
        } else if (vat_line) {
            each_amount(line, [&](double v, const TextSpan& at) {
                if (v < amount) vat.push_back({i, at, v});
            });
        }
    }
    // A payment slip's amount below its heading ("Währung Betrag" /
    // "CHF 540.00"), on the receipt part and the payment part alike.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].amounts.empty() || !slip_amount_heading().match(lines[i].text).hasMatch()) continue;
        size_t below = i + 1;
        while (below + 1 < lines.size() && lines[below].text.trimmed().isEmpty()) ++below;
        each_amount(lines[below], [&](double v, const TextSpan& at) {
            if (cents(v) == want) out.push_back({{below}, {at}});
        });
    }
    // A total whose words and amount stand on two lines ("Total CHF" / "45.50").
    if (trace.total.way == TotalTrace::Way::Strict && trace.total.amounts.size() == 1 &&
        cents(trace.gross_before_tip) == want) {
        const TextSpan at = trace.total.amounts.front();
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return overlaps(l.span, at); });
        if (line != lines.end()) out.push_back({{size_t(line - lines.begin())}, {at}});
    }
    if (trace.table_sum && !trace.table_lines.empty() &&
        (cents(*trace.table_sum) == want || cents_rounded_to_5(*trace.table_sum) == want)) {
        Source table;
        for (const qsizetype i : trace.table_lines) {
            if (i < 0 || size_t(i) >= lines.size()) continue;
            table.lines.push_back(size_t(i));
            each_amount(lines[size_t(i)], [&](double, const TextSpan& at) { table.spans.push_back(at); });
        }
        if (!table.spans.empty()) out.push_back(std::move(table));
    }
    for (const At& n : net)
        for (const At& v : vat)
            if (n.line != v.line && cents(round2(n.value + v.value)) == want)
                out.push_back({{n.line, v.line}, {n.at, v.at}});
    // Cash less change, the total perhaps rounded to 0.05 for cash.
    for (const At& p : cash)
        for (const At& c : change) {
            const double rest = round2(p.value - c.value);
            if (rest > 0.0 && (cents(rest) == want || cents(rest) == cents_rounded_to_5(amount)))
                out.push_back({{p.line, c.line}, {p.at, c.at}});
        }
    return out;
}

// A quantity before a unit price ("2 x 1.20"): the line's amount is no item's.
const QRegularExpression& unit_price_mark() {
    static const QRegularExpression re = compile_pattern(uR"((?:\d\s*[x×X*]|@|\bà|/\s*(?:Stk|St|kg))\s*$)");
    return re;
}

// The first line that gave the total `amount`: the total search's own line,
// else a total line that ends with it.
std::optional<size_t> total_line_of(const std::vector<Line>& lines, const ReadingTrace& trace, long long want) {
    std::optional<size_t> first;
    for (const TextSpan& at : trace.total.amounts) {
        const Line* line = line_at(lines, at.start);
        if (!line) continue;
        const auto amount = line->last_amount();
        const size_t i = size_t(line - lines.data());
        if (amount && cents(*amount) == want && (!first || i < *first)) first = i;
    }
    if (first) return first;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto amount = lines[i].last_amount();
        if (amount && cents(*amount) == want && is_total_line(lines[i].text)) return i;
    }
    return std::nullopt;
}

// The item lines above the total line `total_at`, in their order: each
// line's last amount with its sign, and where that amount stands. Lines of
// subtotals, net amounts, VAT, payments, change and conversions are none;
// discounts and returned deposits count against the sum.
struct Item {
    long long cents;
    TextSpan at;
};

std::vector<Item> items_above(const std::vector<Line>& lines, size_t total_at) {
    std::vector<Item> out;
    for (size_t i = 0; i < total_at; ++i) {
        const Line& line = lines[i];
        std::optional<std::pair<double, TextSpan>> last;
        each_amount(line, [&](double v, const TextSpan& at) { last = {v, at}; });
        if (!last) continue;
        const QString& t = line.text;
        if (conversion_words().match(t).hasMatch() || change_words().match(t).hasMatch() ||
            net_words().match(t).hasMatch() || vat_words().match(t).hasMatch() || is_payment_line(t) ||
            cash_given_words().match(t).hasMatch() || due_words().match(t).hasMatch() || has_total_word(t) ||
            QStringView(t).contains(QLatin1String("Sub"), Qt::CaseInsensitive) ||
            QStringView(t).contains(QLatin1String("Zwischen"), Qt::CaseInsensitive))
            continue;
        const qsizetype from = last->second.start - line.span.start, to = from + last->second.length;
        if (unit_price_mark().match(QStringView(t).left(from)).hasMatch()) continue;
        const QStringView before = QStringView(t).left(from).trimmed();
        const QStringView after = QStringView(t).mid(to).trimmed();
        const bool minus = before.endsWith(QLatin1Char('-')) || before.endsWith(u'−') || after.startsWith(QLatin1Char('-'));
        const bool deduction = minus || deduction_words().match(t).hasMatch();
        if (!minus && info_words().match(t).hasMatch()) continue;
        const long long c = cents(last->first);
        out.push_back({deduction ? -c : c, last->second});
    }
    return out;
}

// The item lines between the head and the total line (line `total_at`) add up to `want` cents
// (two or more of them), or the one item line gives it; every amount of
// them read with at least ITEM_WORD_CONF.
bool confirmed_by_items(const std::vector<Line>& lines, const std::vector<PlacedWord>& words, size_t total_at,
                        long long want) {
    const std::vector<Item> items = items_above(lines, total_at);
    const auto read_whole = [&](auto from) {
        return std::all_of(from, items.end(), [&](const Item& it) { return read_well(words, it.at, ITEM_WORD_CONF); });
    };
    if (items.size() == 1) return items.front().cents == want && read_whole(items.begin());
    long long sum = 0;
    for (size_t k = items.size(); k-- > 0;) {
        sum += items[k].cents;
        if (items.size() - k >= 2 && sum == want) return read_whole(items.begin() + qsizetype(k));
    }
    return false;
}

// A second line gives `amount` in the receipt's words for the amount paid
// ("Betrag", "Summe", "Total", "zu zahlen", "Gesamt"), read with at least
// PAID_LINE_WORD_CONF: no subtotal, net, VAT, discount or tip line, no
// change and no conversion.
bool confirmed_by_second_line(const std::vector<Line>& lines, const std::vector<PlacedWord>& words, size_t total_at,
                              long long want) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == total_at) continue;
        const Line& line = lines[i];
        if (line.amounts.empty() || !paid_amount_words().match(line.text).hasMatch() ||
            excluded_as_total(line.text) || net_words().match(line.text).hasMatch() ||
            change_words().match(line.text).hasMatch() || conversion_words().match(line.text).hasMatch())
            continue;
        bool found = false;
        each_amount(line, [&](double v, const TextSpan& at) {
            found = found || (cents(v) == want && read_well(words, at, PAID_LINE_WORD_CONF));
        });
        if (found) return true;
    }
    return false;
}

// The item lines above the total line, or a second line naming it as paid,
// give `amount`; the total line is found once for both.
bool confirmed_by_its_lines(const std::vector<Line>& lines, const std::vector<PlacedWord>& words,
                            const ReadingTrace& trace, double amount) {
    const long long want = cents(amount);
    const auto total_at = total_line_of(lines, trace, want);
    return total_at && (confirmed_by_items(lines, words, *total_at, want) ||
                        confirmed_by_second_line(lines, words, *total_at, want));
}

// How a date is written leaves it open, whatever the confidence of its
// words: a day of one digit before a month padded with a zero ("9.09.2025";
// printers pad both or neither, so a digit was lost), or day and month that
// could swap in a date written with slashes beside a clock of twelve hours
// ("1/8/2022 11:44 PM": the way of writing that puts the month first).
enum class Open { No, LostDigit, Order };

Open written_open(const QString& line, const QString& written) {
    static const QRegularExpression form = compile_pattern(uR"(^(\d{1,2})\s?([./-])\s?(\d{1,2})\s?[./-])");
    static const QRegularExpression twelve_hours =
        compile_pattern(uR"(\d\s?(?:AM|PM|am|pm|a\.m\.|p\.m\.)(?!\p{L}))");
    const auto m = form.match(written);
    if (!m.hasMatch()) return Open::No;
    const QStringView day = m.capturedView(1), month = m.capturedView(3);
    if (day.size() == 1 && month.size() == 2 && month[0] == QLatin1Char('0')) return Open::LostDigit;
    const int d = day.toInt(), mo = month.toInt();
    if (m.capturedView(2) == QLatin1String("/") && d != mo && d <= 12 && mo <= 12 &&
        twelve_hours.match(line).hasMatch())
        return Open::Order;
    return Open::No;
}

}  // namespace

int places_read_well_apart(const std::vector<Line>& lines, const std::vector<PlacedWord>& words,
                           const ReadingTrace& trace, double amount) {
    if (words.empty()) return 0;
    // The lines of the total read weakly ("Zu zahlen 163.90" of a vote
    // in which "VISA 163.90" was read well) and the table's.
    const auto left_out = [&](size_t i) {
        return std::find(trace.table_lines.begin(), trace.table_lines.end(), qsizetype(i)) != trace.table_lines.end() ||
               std::any_of(trace.total.amounts.begin(), trace.total.amounts.end(), [&](const TextSpan& at) {
                   return overlaps(lines[i].span, at) && read_with_low_confidence(words, at);
               });
    };
    return independent_places(sources_of(lines, trace, amount), [&](const Source& s) {
        return std::none_of(s.lines.begin(), s.lines.end(), left_out) &&
               std::all_of(s.spans.begin(), s.spans.end(),
                           [&](const TextSpan& at) { return read_well(words, at, GROSS_WORD_CONF); });
    });
}

bool confirmed(const std::vector<Line>& lines, const std::vector<PlacedWord>& words, const ReadingTrace& trace,
               double amount) {
    const std::vector<Source> sources = sources_of(lines, trace, amount);
    if (!words.empty())
        return std::any_of(sources.begin(), sources.end(),
                           [&](const Source& s) {
                               return std::all_of(s.spans.begin(), s.spans.end(), [&](const TextSpan& at) {
                                   return read_well(words, at, GROSS_WORD_CONF);
                               });
                           }) ||
               (trace.tip == 0.0 && confirmed_by_its_lines(lines, words, trace, amount));
    return independent_places(sources, [](const Source&) { return true; }) >= 2;
}

const std::vector<qsizetype>& DatePlaces::positions() const {
    if (!positions_) {
        positions_.emplace();
        for (const DateCandidate& c : all_dates(text_))
            if (c.date == date_) positions_->push_back(c.position);
    }
    return *positions_;
}

bool date_read_well_elsewhere(const QString& text, const std::vector<PlacedWord>& words, const DatePlaces& places,
                              const TextSpan& weak, double threshold) {
    static const QRegularExpression written = compile_pattern(uR"(\G\d[\d./,\-]*(?:\s\d{2,4})?)");
    for (const qsizetype at : places.positions()) {
        if (std::abs(at - weak.start) < SAME_PLACE) continue;
        const auto m = written.match(text, at);
        if (m.hasMatch() && read_well(words, {at, m.capturedLength()}, threshold)) return true;
    }
    return false;
}

bool date_confirmed(const QString& text, const std::vector<Line>& lines, const std::vector<PlacedWord>& words,
                    const ReadingTrace& trace, const DatePlaces& places) {
    const QDate& date = places.date();
    Open open = Open::No;
    for (const TextSpan& at : trace.date) {
        const Line* line = line_at(lines, at.start);
        const Open o = line ? written_open(line->text, text.mid(at.start, at.length)) : Open::No;
        if (o != Open::No) open = o;
    }
    if (open == Open::Order) return false;
    static const QRegularExpression full_width =
        compile_pattern(uR"(^\d{2}\s?[./-]\s?\d{2}\s?[./,-]\s?(?:\d{4}|\d{2})$)");
    const auto read_well_enough = [&](const TextSpan& at) {
        const bool full = full_width.match(text.mid(at.start, at.length)).hasMatch();
        return read_well(words, at, full ? DATE_WORD_CONF - DATE_WORD_MARGIN : DATE_WORD_CONF);
    };
    if (open == Open::No && !words.empty() && !trace.date.empty() &&
        std::all_of(trace.date.begin(), trace.date.end(), read_well_enough))
        return true;
    // Places, not matches (SAME_PLACE).
    std::vector<qsizetype> apart;
    for (const qsizetype at : places.positions())
        if (std::none_of(apart.begin(), apart.end(), [&](qsizetype p) { return std::abs(p - at) < SAME_PLACE; }))
            apart.push_back(at);
    if (apart.size() >= 2) return true;
    // The same date in a compact form the date search does not read
    // ("20200117" in a card slip's or a receipt's number line).
    if (apart.size() == 1) {
        const QString compact = date.toString(QStringLiteral("yyyyMMdd"));
        for (qsizetype at = text.indexOf(compact); at >= 0; at = text.indexOf(compact, at + 1)) {
            const bool alone = (at == 0 || !text[at - 1].isDigit()) &&
                               (at + compact.size() >= text.size() || !text[at + compact.size()].isDigit());
            if (alone) return true;
        }
    }
    return false;
}

}  // namespace belvaro::extractor::ocr_confirm
