#include "extractor/ocr_trust.h"

#include "extractor/dates.h"
#include "money.h"
#include "text/pytext.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace belvaro::extractor {

namespace {

long long cents(double amount) { return std::llround(amount * 100.0); }

// The cents of `amount` rounded to 0.05, as cash is paid.
long long cents_rounded_to_5(double amount) { return 5 * std::llround(round2(amount) * 20.0); }

bool overlaps(const TextSpan& a, const TextSpan& b) {
    return a.start < b.start + b.length && b.start < a.start + a.length;
}

// The words that overlap `span`.
template <typename Fn>
void each_word_in(const std::vector<PlacedWord>& words, const TextSpan& span, Fn&& fn) {
    for (const PlacedWord& w : words)
        if (overlaps(w.span, span)) fn(w);
}

// A word over `span` was read with less confidence than `threshold`.
bool read_with_low_confidence(const std::vector<PlacedWord>& words, const TextSpan& span,
                              double threshold = LOW_WORD_CONF) {
    bool low = false;
    each_word_in(words, span, [&](const PlacedWord& w) { low = low || w.conf < threshold; });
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

// A line of cash handed over ("Bar 20.00", "Gegeben 50.00"), no card named.
bool is_cash_line(const QString& line) {
    return cash_given_words().match(line).hasMatch() && !names_card(line);
}

// Words that call an amount net of VAT or a subtotal.
const QRegularExpression& net_words() {
    static const QRegularExpression re = compile_pattern(
        uR"((?i:\b(?:Netto\w*|Net|Zwischensumme|Sub-?\s?total|Sous-total|exkl|excl|ohne\s+(?:MWST|MwSt|Mwst)|before\s+tax|hors\s+taxes?)\b)|\bHT\b)");
    return re;
}

// Lines that print a VAT amount.
const QRegularExpression& vat_words() {
    static const QRegularExpression re = compile_pattern(
        uR"(\b(?:MWST|MwSt|Mwst|MWSt|M\.W\.S\.T|TVA|IVA|VAT|USt|Mehrwertsteuer|Steuer|Tax|TAX|Taxe|Taxes|GST|SST)\b)");
    return re;
}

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

// Words that say the VAT is included in an amount.
const QRegularExpression& vat_included_words() {
    static const QRegularExpression re = compile_pattern(
        uR"(\b(?:inkl|incl|inkludiert|inklusive|including|included|inclus\w*|compris\w*|TTC|IVA\s+incl\w*)\b)", true);
    return re;
}

// Words that name an amount as the one due or final.
const QRegularExpression& due_words() {
    static const QRegularExpression re = compile_pattern(
        uR"(\b(?:zu\s+zahlen|\w*(?:Zahlbetrag|Endbetrag|Rechnungsbetrag|Rechnungsbeitrag|Rechnungstotal)|Gesamt(?:betrag|summe)\s+inkl|Montant\s+total|Importo\s+totale|Amount\s+due|Due\s+payable|Total\s+due|Balance\s+due|Amount\s+payable|Total\s+payable|Final\s+amount|Montant\s+final|à\s+payer|Totale|Grand\s+total)\b)",
        true);
    return re;
}

// Amounts added below a total that are no VAT: other taxes and duties, also
// inside compound words ("Versicherungsteuer", "Stempelabgabe"), fees and
// shipping.
const QRegularExpression& surcharge_words() {
    static const QRegularExpression re = compile_pattern(
        uR"(\w*(?:steuer|abgabe|gebühr|gebuehr|zuschlag)\w*|\bStempel\w*|\b(?:Fees?|Frais|Spese|Versand\w*|Porto|Shipping|Delivery|Lieferung|Fracht\w*|Surcharge|Handling|Service\s+charge)\b)",
        true);
    return re;
}

// Lines that convert an amount into another currency: they name it by design.
const QRegularExpression& conversion_words() {
    static const QRegularExpression re = compile_pattern(
        uR"(\b(?:Total\s+in|Kurs|Wechselkurs|Exchange\s+rate|Umrechnung\w*|umgerechnet)\b)", true);
    return re;
}

// A currency in any form a receipt writes it: its name (group 1), a code
// of three capitals (group 2) or a sign (groups 3 and 4). Signs of letters
// stand alone, not inside a word ("RM", not "FIRMA").
const QRegularExpression& currency_mentions() {
    static const QRegularExpression re = compile_pattern(
        uR"(\b(EUROS?|Euros?|Franken|Dollars?|Pfund)\b|\b([A-Z]{3})\b|(?<!\p{L})(Kč|zł|kr\.?|Kr\.?|Ft|RM|HK\$|S\$|A\$|C\$|NZ\$|R\$|US\$|SFr\.?)(?!\p{L})|([€£$¥₹₺₩₽฿₱₫₪]))");
    return re;
}

// The codes of the currencies recognition gives, in table order.
QStringList recognised_codes() {
    QStringList out;
    for (const CurrencyToken& t : CURRENCY_TOKENS) out << t.code.toString();
    return out;
}

// Codes of common currencies a receipt may be written in: those recognition
// gives, then others.
const QStringList& common_codes() {
    static const QStringList codes = [] {
        QStringList out = recognised_codes();
        out << QStringList{
            QStringLiteral("CZK"), QStringLiteral("PLN"), QStringLiteral("HUF"), QStringLiteral("SEK"),
            QStringLiteral("NOK"), QStringLiteral("DKK"), QStringLiteral("ISK"), QStringLiteral("JPY"),
            QStringLiteral("CNY"), QStringLiteral("HKD"), QStringLiteral("SGD"), QStringLiteral("AUD"),
            QStringLiteral("NZD"), QStringLiteral("CAD"), QStringLiteral("MYR"), QStringLiteral("THB"),
            QStringLiteral("INR"), QStringLiteral("IDR"), QStringLiteral("KRW"), QStringLiteral("TRY"),
            QStringLiteral("ZAR"), QStringLiteral("AED"), QStringLiteral("SAR"), QStringLiteral("QAR"),
            QStringLiteral("ILS"), QStringLiteral("EGP"), QStringLiteral("MAD"), QStringLiteral("RON"),
            QStringLiteral("BGN"), QStringLiteral("RUB"), QStringLiteral("BRL"), QStringLiteral("MXN"),
        };
        return out;
    }();
    return codes;
}

// The code a currency name or sign stands for; a sign several currencies
// share stands for itself.
QString code_of_mention(const QString& name, const QString& sign) {
    static const QHash<QString, QString> names{
        {QStringLiteral("EURO"), QStringLiteral("EUR")},      {QStringLiteral("EUROS"), QStringLiteral("EUR")},
        {QStringLiteral("Euro"), QStringLiteral("EUR")},      {QStringLiteral("Euros"), QStringLiteral("EUR")},
        {QStringLiteral("Franken"), QStringLiteral("CHF")},   {QStringLiteral("Dollar"), QStringLiteral("USD")},
        {QStringLiteral("Dollars"), QStringLiteral("USD")},   {QStringLiteral("Pfund"), QStringLiteral("GBP")},
        {QStringLiteral("Kč"), QStringLiteral("CZK")},        {QStringLiteral("zł"), QStringLiteral("PLN")},
        {QStringLiteral("Ft"), QStringLiteral("HUF")},        {QStringLiteral("RM"), QStringLiteral("MYR")},
        {QStringLiteral("HK$"), QStringLiteral("HKD")},       {QStringLiteral("S$"), QStringLiteral("SGD")},
        {QStringLiteral("A$"), QStringLiteral("AUD")},        {QStringLiteral("C$"), QStringLiteral("CAD")},
        {QStringLiteral("NZ$"), QStringLiteral("NZD")},       {QStringLiteral("R$"), QStringLiteral("BRL")},
        {QStringLiteral("US$"), QStringLiteral("USD")},       {QStringLiteral("$"), QStringLiteral("USD")},
        {QStringLiteral("SFr"), QStringLiteral("CHF")},       {QStringLiteral("SFr."), QStringLiteral("CHF")},
        {QStringLiteral("€"), QStringLiteral("EUR")},         {QStringLiteral("£"), QStringLiteral("GBP")},
        {QStringLiteral("₹"), QStringLiteral("INR")},         {QStringLiteral("₺"), QStringLiteral("TRY")},
        {QStringLiteral("₩"), QStringLiteral("KRW")},         {QStringLiteral("₽"), QStringLiteral("RUB")},
        {QStringLiteral("฿"), QStringLiteral("THB")},         {QStringLiteral("₱"), QStringLiteral("PHP")},
        {QStringLiteral("₫"), QStringLiteral("VND")},         {QStringLiteral("₪"), QStringLiteral("ILS")},
    };
    const QString& key = name.isEmpty() ? sign : name;
    if (const auto it = names.constFind(key); it != names.cend()) return *it;
    QString bare = key;
    if (bare.endsWith(QLatin1Char('.'))) bare.chop(1);
    return bare.toLower() == QLatin1String("kr") ? QStringLiteral("kr") : bare;
}

// The code of a currency recognition gives, as a word (group 1).
const QRegularExpression& code_tokens() {
    static const QRegularExpression re =
        compile_pattern(QStringLiteral(R"(\b(%1)\b)").arg(recognised_codes().join(QLatin1Char('|'))));
    return re;
}

struct Line {
    QString text;
    TextSpan span;
    std::vector<std::pair<double, TextSpan>> amounts;  // as line_amounts reads them
    std::optional<double> last_amount() const {
        if (amounts.empty()) return std::nullopt;
        return amounts.back().first;
    }
};

std::vector<Line> lines_of(const QString& text) {
    const QStringList lines = text::splitlines(text);
    const std::vector<qsizetype> starts = text::splitline_starts(text);
    std::vector<Line> out;
    out.reserve(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto amounts = line_amounts(lines[i]);
        // A date ("05.03.2026") is no amount.
        const QString& l = lines[i];
        amounts.erase(std::remove_if(amounts.begin(), amounts.end(),
                                     [&](const auto& a) {
                                         const qsizetype end = a.second.start + a.second.length;
                                         return end + 1 < l.size() && l[end] == QLatin1Char('.') && l[end + 1].isDigit();
                                     }),
                      amounts.end());
        out.push_back({lines[i], {starts[size_t(i)], lines[i].size()}, std::move(amounts)});
    }
    return out;
}

// The line that holds the text position `at`.
const Line* line_at(const std::vector<Line>& lines, qsizetype at) {
    const auto it = std::upper_bound(lines.begin(), lines.end(), at,
                                     [](qsizetype pos, const Line& l) { return pos < l.span.start; });
    if (it == lines.begin()) return nullptr;
    const Line& line = *std::prev(it);
    return at <= line.span.start + line.span.length ? &line : nullptr;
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
        if (change_line && !amount && has_digit(line.text)) unreadable_change = true;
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
            // A VAT total ("TVA totale 44.47") is no total of the receipt.
            if (amount && *amount < total && vat_words().match(line.text).hasMatch()) continue;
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
            // "Total GST 0.66": the tax, not the total ("Total inkl. MWST"
            // and "VAT Total" are totals).
            const QStringList lead_words = lead.split(non_letters(), Qt::SkipEmptyParts);
            if (!lead_words.isEmpty() && vat_words().match(lead_words.back()).hasMatch() &&
                !vat_included_words().match(lead).hasMatch())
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

// Every word over `span` was read with at least `threshold`, and a word covers it.
bool read_well(const std::vector<PlacedWord>& words, const TextSpan& span, double threshold) {
    const auto lowest = lowest_confidence(words, span);
    return lowest && *lowest >= threshold;
}

// The amounts of `line` that are no rates ("8.10 %").
template <typename Fn>
void each_amount(const Line& line, Fn&& fn) {
    for (const auto& [amount, at] : line.amounts) {
        if (QStringView(line.text).mid(at.start + at.length).trimmed().startsWith(QLatin1Char('%'))) continue;
        fn(amount, TextSpan{line.span.start + at.start, at.length});
    }
}

// A place of the receipt that gives an amount: the lines it stands on and
// the amount texts it was read from.
struct Source {
    std::vector<size_t> lines;
    std::vector<TextSpan> spans;
};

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

// Lines that take an amount off the items: discounts, returned deposits,
// cancelled items.
const QRegularExpression& deduction_words() {
    static const QRegularExpression re = compile_pattern(
        uR"(\w*(?:rabatt|discount|remise|sconto|leergut|rückgabe|ruckgabe|gutschrift|storno|coupon)\w*)", true);
    return re;
}

// Lines that only tell what was saved or earned ("Sie sparen 2.00",
// "Punkte 12.00"): no amount of the sum, unless a sign makes it one.
const QRegularExpression& info_words() {
    static const QRegularExpression re = compile_pattern(uR"(\w*(?:spar|punkte|ersparnis|points)\w*)", true);
    return re;
}

// A quantity before a unit price ("2 x 1.20"): the line's amount is no item's.
const QRegularExpression& unit_price_mark() {
    static const QRegularExpression re = compile_pattern(uR"((?:\d\s*[x×X*]|@|\bà|/\s*(?:Stk|St|kg))\s*$)");
    return re;
}

// The receipt's own words for the amount paid, also inside longer words
// ("Kartenbetrag", "Endsumme"), in any letter case.
const QRegularExpression& paid_amount_words() {
    static const QRegularExpression re = compile_pattern(uR"((?:betrag|summe|total|zu\s+zahlen|gesamt))", true);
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

// `amount` is confirmed by the receipt: with words, by one place read
// with high confidence, or, on a receipt without a tip, by the item lines
// above the total or by a second line naming it as paid; without, by two
// places on different lines (item lines count only where their words say
// how well they were read). With a tip the receipt gives two amounts, and
// items adding up to the total say nothing of the amount paid: a misread
// card amount above a confirmed total looks just like a tip.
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
    std::vector<size_t> used;
    int independent = 0;
    for (const Source& s : sources) {
        if (std::any_of(s.lines.begin(), s.lines.end(),
                        [&](size_t i) { return std::find(used.begin(), used.end(), i) != used.end(); }))
            continue;
        used.insert(used.end(), s.lines.begin(), s.lines.end());
        if (++independent >= 2) return true;
    }
    return false;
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

// The date is confirmed: every word it was read from was read with high
// confidence in a form that leaves none of its digits open, or it is
// written in two places. Day and month that could swap stay open in every
// place: each is read the same way.
bool date_confirmed(const QString& text, const std::vector<Line>& lines, const std::vector<PlacedWord>& words,
                    const ReadingTrace& trace, const QDate& date) {
    Open open = Open::No;
    for (const TextSpan& at : trace.date) {
        const Line* line = line_at(lines, at.start);
        const Open o = line ? written_open(line->text, text.mid(at.start, at.length)) : Open::No;
        if (o != Open::No) open = o;
    }
    if (open == Open::Order) return false;
    if (open == Open::No && !words.empty() && !trace.date.empty() &&
        std::all_of(trace.date.begin(), trace.date.end(),
                    [&](const TextSpan& at) { return read_well(words, at, DATE_WORD_CONF); }))
        return true;
    // Places, not matches: the passes of the date search may find one
    // place twice, in forms that start at the same or a near position.
    std::vector<qsizetype> places;
    for (const DateCandidate& c : all_dates(text)) {
        if (c.date != date) continue;
        if (std::none_of(places.begin(), places.end(), [&](qsizetype p) { return std::abs(p - c.position) < 10; }))
            places.push_back(c.position);
    }
    if (places.size() >= 2) return true;
    // The same date in a compact form the date search does not read
    // ("20200117" in a card slip's or a receipt's number line).
    if (places.size() == 1) {
        const QString compact = date.toString(QStringLiteral("yyyyMMdd"));
        for (qsizetype at = text.indexOf(compact); at >= 0; at = text.indexOf(compact, at + 1)) {
            const bool alone = (at == 0 || !text[at - 1].isDigit()) &&
                               (at + compact.size() >= text.size() || !text[at + compact.size()].isDigit());
            if (alone) return true;
        }
    }
    return false;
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
    if (brutto > 0.0 && gross_read_with_low_confidence(text, words, trace, lines)) doubt.brutto = true;
    // A figure read by OCR stands when the receipt confirms it: the total
    // and, with a tip, the amount paid as well.
    if (by_ocr && brutto > 0.0 && trace.gross_before_tip > 0.0 &&
        (!confirmed(lines, words, trace, trace.gross_before_tip) ||
         (trace.tip != 0.0 && !confirmed(lines, words, trace, brutto))))
        doubt.brutto = true;
    if (date && !words.empty()) {
        // A date that files the receipt into another month must be read well.
        const bool elsewhere = target && (date->year() != target->first || date->month() != target->second);
        const double threshold = elsewhere ? LONE_WORD_CONF : LOW_WORD_CONF;
        for (const TextSpan& span : trace.date)
            if (read_with_low_confidence(words, span, threshold)) doubt.date = true;
    }
    if (by_ocr && date && !date_confirmed(text, lines, words, trace, *date)) doubt.date = true;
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
