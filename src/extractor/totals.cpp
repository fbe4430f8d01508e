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

// Every amount of `line` that parse_amount accepts, left to right.
std::vector<double> amounts_in(const QString& line) {
    std::vector<double> out;
    for (auto it = patterns().amt.globalMatch(line); it.hasNext();) {
        if (const auto v = parse_amount(it.next().captured(1))) out.push_back(*v);
    }
    return out;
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

std::optional<double> find_total(const QString& text, std::optional<double> table_sum) {
    const Patterns& p = patterns();

    // 1. The exact CHF total patterns, the first match of each only.
    for (const QRegularExpression& re : p.strict) {
        const auto m = re.match(text);
        if (!m.hasMatch()) continue;
        if (const auto v = parse_amount(m.captured(1))) return v;
    }

    // 2. Lines written in another currency than the receipt's own are ignored.
    const QString main_cur = detect_currency(text);
    std::vector<const QRegularExpression*> other_cur;
    if (!main_cur.isEmpty()) {
        for (size_t i = 0; i < CURRENCY_TOKENS.size(); ++i) {
            if (CURRENCY_TOKENS[i].code != main_cur) other_cur.push_back(&currency_token_patterns()[i]);
        }
        if (main_cur != QLatin1String("EUR")) other_cur.push_back(&p.euro_word);
    }

    // 3. Votes of the total and payment lines, keyed by cents.
    std::map<long long, double> votes;
    for (const QString& line : text::splitlines(text)) {
        if (std::any_of(other_cur.begin(), other_cur.end(), [&](const auto* re) { return found(*re, line); })) continue;
        const std::vector<double> amounts = amounts_in(line);
        if (amounts.empty()) continue;
        const long long key = cents(amounts.back());
        if (found(p.total_words, line) && !disqualified_as_total(line)) {
            votes[key] += found(p.cur, line) ? 2.0 : 1.5;
        } else if (found(p.pay_words, line)) {
            votes[key] += 1.0;
        }
    }

    // 4. The VAT table's checked gross sum.
    if (table_sum) votes[cents(round2(*table_sum))] += 2.0;

    // 5. The highest weight wins; among equal weights the largest amount.
    if (!votes.empty()) {
        double best = 0.0;
        for (const auto& [key, weight] : votes) best = std::max(best, weight);
        long long winner = 0;
        for (const auto& [key, weight] : votes) {
            if (weight == best) winner = key;  // keys ascend: the last is the largest
        }
        return double(winner) / 100.0;
    }

    // 6. Last resort: the largest amount written next to a currency token.
    std::optional<double> largest;
    for (auto it = p.last_resort.globalMatch(text); it.hasNext();) {
        if (const auto v = parse_amount(it.next().captured(1))) {
            if (!largest || *v > *largest) largest = v;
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

double find_tip(const QString& text, double total) {
    if (total == 0.0 || !std::isfinite(total)) return 0.0;
    const Patterns& p = patterns();
    const bool euro_receipt = detect_currency(text) == QLatin1String("EUR");
    std::optional<double> paid;
    for (const QString& line : text::splitlines(text)) {
        if (!found(p.paid_line, line)) continue;
        if (!euro_receipt && found(p.converted, line)) continue;
        for (const double v : amounts_in(line)) {
            if (!paid || v > *paid) paid = v;
        }
    }
    if (!paid) return 0.0;
    const double tip = round2(*paid - total);
    if (tip >= 0.05 && tip <= std::min(0.25 * total, 50.0)) return tip;
    return 0.0;
}

bool is_bank_statement(const QString& text) {
    int n = 0;
    for (auto it = patterns().statement_words.globalMatch(text); it.hasNext() && n < 3; it.next()) ++n;
    return n >= 3;
}

}  // namespace belvaro::extractor
