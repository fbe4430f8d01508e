#include "extractor/totals.h"

#include "extractor/amounts.h"
#include "extractor/vat.h"
#include "money.h"
#include "text/pytext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace belvaro::extractor {

namespace {

// Words that name a total, also inside longer words (Subtotal, Totalbetrag).
constexpr QStringView TOTAL_WORDS =
    uR"((?:TOTAL|Total|total|SUMME|Summe|Gesamt\w*|GESAMT\w*|Betrag|BETRAG|Bezahlt|BEZAHLT|Zu\s+zahlen|ZU\s+ZAHLEN|Zahlbetrag|Endbetrag|Rechnungsbetrag|Amount|AMOUNT|Totale|TOTALE|Montant|MONTANT|Importo|IMPORTO))";

// Cards, payment apps and vouchers, as the checks of a total name them. OCR
// mixes the letter case ("TWInT"), so they are matched in any case; each
// starts a word ("Kartenzahlung", not "Kundenkarte"), and the short ones
// stand alone (no "Schreibheft", no "Rekapitulation").
constexpr QStringView CARD_WORDS =
    uR"((?:(?:Kredit|Debit|EC-)?Karte|Debit|VISA|Mastercard|Maestro|TWINT|PostFinance|Gutschein|Voucher|(?:Total[- ]?)?EFT\b|Amex\b|Reka\b))";

QString joined(QStringView a, QStringView b) {
    QString s = a.toString();
    s.append(b);
    return s;
}

struct Patterns {
    std::vector<QRegularExpression> strict;
    QRegularExpression total_words = compile_pattern(TOTAL_WORDS);
    // Subtotals, net amounts, discounts, savings, points, a total converted
    // into another currency ("Total in EUR", a whole word: "Total inkl." is
    // the total itself) and the tip disqualify a total line in any case.
    QRegularExpression not_total = compile_pattern(
        uR"((Sub|Zwischen|exkl|excl|Netto|netto|Rabatt|Discount|Spar|Punkte|PUNKTE|Total in\b|Trinkgeld))",
        true);
    // A VAT word disqualifies a line too, unless the total word on it is
    // followed by "inkl" ("Total inkl. MWST CHF 45.50").
    QRegularExpression not_total_vat = compile_pattern(uR"((MWST|MwSt|Mwst))", true);
    QRegularExpression total_incl = compile_pattern(joined(TOTAL_WORDS, uR"(\.?\s*:?\s*(?i:inkl))"));
    QRegularExpression cur = compile_pattern(CUR);
    QRegularExpression amt = compile_pattern(AMT);
    QRegularExpression pay_words = compile_pattern(
        uR"((VISA|Visa|Mastercard|MASTERCARD|Maestro|Debit|DEBIT|TWINT|Twint|Bar\b|BAR\b|Karte|EC-|PostFinance|Amex|AMEX))");
    QRegularExpression paid_line = compile_pattern(
        uR"((Total[- ]?EFT|EFT|Visa|VISA|Mastercard|MASTERCARD|Maestro|Debit|DEBIT|TWINT|Bezahlt|BEZAHLT|Kreditkarte))");
    // Cards, apps and vouchers, cash and the amount paid, for the checks of
    // a total: in any letter case and as whole words.
    QRegularExpression card_words = compile_pattern(joined(uR"(\b)", CARD_WORDS), true);
    QRegularExpression payment_words = compile_pattern(joined(joined(uR"(\b(?:Bar\b|Bezahlt|)", CARD_WORDS), u")"), true);
    // A payment shown converted into euros, or any euro line.
    QRegularExpression converted = compile_pattern(uR"(Total\s+in\b|EUR|Euro)");
    QRegularExpression euro_word = compile_pattern(uR"(\bEuro\b)");
    QRegularExpression last_resort = compile_pattern(joined(joined(CUR, uR"(\s*[:\-]?\s*)"), AMT));
    QRegularExpression statement_words = compile_pattern(
        uR"((Zahlung\s+Debitkarte|Belastung|Gutschrift|Saldo|Valuta|Kontoauszug|Lastschrift|Kartenabrechnung))", true);

    Patterns() {
        // The amount of a strict pattern: plain digits, a point or comma and
        // two decimals, or the dot-grouped form with a decimal comma, which
        // the plain form would cut to its first group ("1.234,50" as 1.23).
        for (const QStringView p : {
                 uR"(\bTOTAL\s+CHF\s+(@))",
                 uR"(\bTotal\s+CHF\s+(@))",
                 uR"(\bTotal\s*:\s*CHF\s*(@))",
                 uR"(Gesamt(?:betrag)?\s*[:.]?\s*CHF\s*(@))",
                 uR"(CHF\s+(@)\s*,?\s*inkl\.\s*\d)",
                 uR"(Total[- ]?EFT\s*CHF[:\s]+(@))",
             }) {
            strict.push_back(compile_pattern(
                p.toString().replace(QLatin1Char('@'), QStringLiteral(R"(\d{1,3}(?:\.\d{3})+,\d{2}|\d+[.,]\d{2})"))));
        }
    }
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

bool found(const QRegularExpression& re, const QString& s) { return re.match(s).hasMatch(); }

std::vector<const QRegularExpression*> other_currency_patterns(const QString& main_cur) {
    std::vector<const QRegularExpression*> other_cur;
    if (main_cur.isEmpty()) return other_cur;
    for (size_t i = 0; i < CURRENCY_TOKENS.size(); ++i) {
        if (CURRENCY_TOKENS[i].code != main_cur) other_cur.push_back(&currency_token_patterns()[i]);
    }
    if (main_cur != QLatin1String("EUR")) other_cur.push_back(&patterns().euro_word);
    return other_cur;
}

bool disqualified_as_total(const QString& line) {
    const Patterns& p = patterns();
    if (found(p.not_total, line)) return true;
    return found(p.not_total_vat, line) && !found(p.total_incl, line);
}

long long cents(double amount) { return std::llround(amount * 100.0); }

}  // namespace

std::optional<double> checked_table_sum(const std::vector<VatTableRow>& rows) {
    std::optional<double> sum;
    for (const VatTableRow& row : rows) {
        if (row.checked && row.gross && *row.gross != 0.0) sum = sum.value_or(0.0) + *row.gross;
    }
    if (sum) sum = round2(*sum);
    return sum;
}

std::optional<double> find_total(const QString& text, std::optional<double> table_sum, TotalTrace* trace) {
    const Patterns& p = patterns();
    TotalTrace unused;
    TotalTrace& t = trace ? *trace : unused;
    t = TotalTrace{};

    // 1. The exact CHF total patterns, the first match of each only.
    for (const QRegularExpression& re : p.strict) {
        const auto m = re.match(text);
        if (!m.hasMatch()) continue;
        if (const auto v = parse_amount(m.captured(1))) {
            t.way = TotalTrace::Way::Strict;
            t.amounts = {{m.capturedStart(1), m.capturedLength(1)}};
            return v;
        }
    }

    // 2. Lines written in another currency than the receipt's own are ignored.
    const QString main_cur = detect_currency(text);
    const std::vector<const QRegularExpression*> other_cur = other_currency_patterns(main_cur);

    // 3. Votes of the total and payment lines, keyed by cents, with where
    // each vote's amount stands.
    std::map<long long, double> votes;
    std::map<long long, std::vector<TextSpan>> voters;
    const QStringList lines = text::splitlines(text);
    const std::vector<qsizetype> starts = trace ? text::splitline_starts(text) : std::vector<qsizetype>{};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (std::any_of(other_cur.begin(), other_cur.end(), [&](const auto* re) { return found(*re, line); })) continue;
        const auto amounts = line_amounts(line);
        if (amounts.empty()) continue;
        const long long key = cents(amounts.back().first);
        double weight = 0.0;
        if (found(p.total_words, line) && !disqualified_as_total(line)) {
            weight = found(p.cur, line) ? 2.0 : 1.5;
        } else if (found(p.pay_words, line)) {
            weight = 1.0;
        }
        if (weight == 0.0) continue;
        votes[key] += weight;
        if (trace) {
            const TextSpan at = amounts.back().second;
            voters[key].push_back({starts[size_t(i)] + at.start, at.length});
        }
    }

    // 4. The VAT table's checked gross sum.
    const long long table_key = table_sum ? cents(round2(*table_sum)) : 0;
    if (table_sum) votes[table_key] += 2.0;

    // 5. The highest weight wins; among equal weights the largest amount.
    if (!votes.empty()) {
        double best = 0.0;
        for (const auto& [key, weight] : votes) best = std::max(best, weight);
        long long winner = 0;
        for (const auto& [key, weight] : votes) {
            if (weight == best) winner = key;  // keys ascend: the last is the largest
        }
        t.way = TotalTrace::Way::Vote;
        t.amounts = voters[winner];
        t.table_voted = table_sum && table_key == winner;
        return double(winner) / 100.0;
    }

    // 6. Last resort: the largest amount written next to a currency token.
    std::optional<double> largest;
    for (auto it = p.last_resort.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (const auto v = parse_amount(m.captured(1))) {
            if (!largest || *v > *largest) {
                largest = v;
                t.way = TotalTrace::Way::LastResort;
                t.amounts = {{m.capturedStart(1), m.capturedLength(1)}};
            }
        }
    }
    return largest;
}

std::optional<double> find_total(const QString& text) {
    return find_total(text, checked_table_sum(find_vat_table(text)));
}

std::optional<double> find_total(const QString& text, const RecognitionSettings& settings) {
    return find_total(text, checked_table_sum(find_vat_table(text, settings)));
}

double find_tip(const QString& text, double total, TextSpan* paid_at) {
    if (total == 0.0 || !std::isfinite(total)) return 0.0;
    const Patterns& p = patterns();
    const bool euro_receipt = detect_currency(text) == QLatin1String("EUR");
    std::optional<double> paid;
    TextSpan where;
    const QStringList lines = text::splitlines(text);
    const std::vector<qsizetype> starts = paid_at ? text::splitline_starts(text) : std::vector<qsizetype>{};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!found(p.paid_line, line)) continue;
        if (!euro_receipt && found(p.converted, line)) continue;
        for (const auto& [v, at] : line_amounts(line)) {
            if (!paid || v > *paid) {
                paid = v;
                if (paid_at) where = {starts[size_t(i)] + at.start, at.length};
            }
        }
    }
    if (!paid) return 0.0;
    const double tip = round2(*paid - total);
    if (tip >= 0.05 && tip <= std::min(0.25 * total, 50.0)) {
        if (paid_at) *paid_at = where;
        return tip;
    }
    return 0.0;
}

bool is_total_line(const QString& line) {
    return found(patterns().total_words, line) && !disqualified_as_total(line);
}

bool excluded_as_total(const QString& line) { return disqualified_as_total(line); }

bool has_total_word(const QString& line) {
    return found(patterns().total_words, line) && !found(patterns().not_total, line);
}

bool is_payment_line(const QString& line) { return found(patterns().payment_words, line); }

bool names_card(const QString& line) { return found(patterns().card_words, line); }

std::vector<std::pair<double, TextSpan>> line_amounts(const QString& line) {
    std::vector<std::pair<double, TextSpan>> out;
    for (auto it = patterns().amt.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        if (const auto v = parse_amount(m.captured(1))) out.push_back({*v, {m.capturedStart(1), m.capturedLength(1)}});
    }
    return out;
}

bool in_other_currency(const QString& line, const QString& main_cur) {
    const auto other = other_currency_patterns(main_cur);
    return std::any_of(other.begin(), other.end(), [&](const auto* re) { return found(*re, line); });
}

bool is_bank_statement(const QString& text) {
    int n = 0;
    for (auto it = patterns().statement_words.globalMatch(text); it.hasNext() && n < 3; it.next()) ++n;
    return n >= 3;
}

}  // namespace belvaro::extractor
