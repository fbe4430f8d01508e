/*
 * Reads money amounts from text, finds the currency named most often and judges from VAT wording
 * and rates whether a text looks foreign. Each regex is built on first use in a function-local
 * static and then shared by all callers. looks_foreign reads its percentages through parse_amount,
 * so the limits set there apply to rates as well.
 */
#include "extractor/amounts.h"

#include "money.h"
#include "text/pytext.h"

#include <algorithm>
#include <cmath>

namespace belvaro::extractor {

// With Unicode properties on, \b treats umlauts and accented letters as part of a word.
QRegularExpression compile_pattern(QStringView pattern, bool case_insensitive) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (case_insensitive) options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(pattern.toString(), options);
    re.optimize();  // compile now, not lazily on a reading thread
    return re;
}

const QRegularExpression& FOREIGN_VAT() {
    static const QRegularExpression re = compile_pattern(uR"(\b(IVA|I\.V\.A|USt|UST-?ID|TVA|BTW|Umsatzsteuer)\b)");
    return re;
}

// Has no word boundaries, unlike FOREIGN_VAT, so it also hits inside longer words such as
// "Mehrwertsteuer".
const QRegularExpression& VAT_KEYWORDS() {
    static const QRegularExpression re = compile_pattern(
        uR"((MWST|MwSt|Mwst|MWSt|HWST|HUST|HWSt|WST|MUST|M\.?W\.?S\.?T|TVA|IVA|VAT|USt|Mehrwert))");
    return re;
}

// Entry i belongs to CURRENCY_TOKENS[i]; detect_currency indexes both with the same number.
const std::array<QRegularExpression, CURRENCY_TOKENS.size()>& currency_token_patterns() {
    static const std::array<QRegularExpression, CURRENCY_TOKENS.size()> res = [] {
        std::array<QRegularExpression, CURRENCY_TOKENS.size()> out;
        for (size_t i = 0; i < CURRENCY_TOKENS.size(); ++i) out[i] = compile_pattern(CURRENCY_TOKENS[i].pattern);
        return out;
    }();
    return res;
}

bool is_recognised_currency(QStringView code) {
    return std::any_of(CURRENCY_TOKENS.begin(), CURRENCY_TOKENS.end(),
                       [&](const CurrencyToken& t) { return t.code == code; });
}

namespace {

// The lookarounds consume no digits, so "1'234'567" loses both apostrophes, while the one in
// "12'34" stays.
const QRegularExpression& thousands_apostrophe() {
    static const QRegularExpression re = compile_pattern(uR"((?<=\d)['’](?=\d{3}))");
    return re;
}

// Thousands dots before a decimal comma: "1.234,50", "12.345,00".
const QRegularExpression& dot_grouped() {
    static const QRegularExpression re = compile_pattern(uR"(\A\d{1,3}(?:\.\d{3})+,\d{2}\z)");
    return re;
}

// The lookbehind stops a match from starting inside a number: "108.1%" gives nothing rather than
// 8.1 or 1.
const QRegularExpression& percentage() {
    static const QRegularExpression re = compile_pattern(uR"((?<![\d.,])(\d{1,2}(?:[.,]\d{1,2})?)\s?%)");
    return re;
}

qsizetype count_matches(const QRegularExpression& re, const QString& text) {
    qsizetype n = 0;
    for (auto it = re.globalMatch(text); it.hasNext(); it.next()) ++n;
    return n;
}

}  // namespace

std::optional<double> parse_amount(const QString& s) {
    QString t = text::strip(s);
    t.remove(thousands_apostrophe());
    // Must come before the comma becomes a point, or the two could not be told apart: "1.234,50"
    // turns into "1234.50". "1.234" has no decimal comma, so its dot stays as the decimal point.
    if (dot_grouped().match(t).hasMatch()) t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // The patterns' \d also matches other scripts' decimal digits; read them as
    // the digits they are.
    std::string ascii;
    ascii.reserve(size_t(t.size()));
    // Goes by code point, so a digit stored as a surrogate pair counts as one character.
    for (const char32_t c : t.toUcs4()) {
        if (c < 0x80) {
            ascii.push_back(char(c));
        } else if (QChar::category(c) == QChar::Number_DecimalDigit) {
            ascii.push_back(char('0' + QChar::digitValue(c)));
        } else {
            return std::nullopt;
        }
    }
    // Optional sign, digits, optional point with decimals; the integer part may
    // be missing (".50"), the decimals may not ("5.").
    if (!ascii.empty() && ascii.back() == '.') return std::nullopt;
    const auto v = parse_decimal(std::string_view(ascii));
    // Both limits are exclusive: 0, negative values and 50000 give no amount. The negated form
    // also turns away NaN.
    if (!v || !(*v > 0.0 && *v < 50000.0)) return std::nullopt;
    return v;
}

QString detect_currency(const QString& text, std::vector<TextSpan>* decided) {
    const auto& patterns = currency_token_patterns();
    qsizetype best = 0;
    size_t winner = 0;
    QString code;
    for (size_t i = 0; i < CURRENCY_TOKENS.size(); ++i) {
        const qsizetype n = count_matches(patterns[i], text);
        // Strictly greater, so on a tie the earlier entry of CURRENCY_TOKENS wins, and without any
        // hit the code stays empty.
        if (n > best) {
            best = n;
            winner = i;
            code = CURRENCY_TOKENS[i].code.toString();
        }
    }
    // The spans are the winner's matches only, as positions in `text`; the caller's old content is
    // cleared even when nothing was found.
    if (decided) {
        decided->clear();
        if (best > 0) {
            for (auto it = patterns[winner].globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                decided->push_back({m.capturedStart(0), m.capturedLength(0)});
            }
        }
    }
    return code;
}

bool looks_foreign(const QString& text) {
    if (FOREIGN_VAT().match(text).hasMatch()) return true;
    for (const QString& line : text::splitlines(text)) {
        // Percentages count only on a line with a VAT keyword, so a discount elsewhere does not
        // make the text foreign.
        if (!VAT_KEYWORDS().match(line).hasMatch()) continue;
        for (auto it = percentage().globalMatch(line); it.hasNext();) {
            const auto rate = parse_amount(it.next().captured(1));
            // "0 %" ends here, since parse_amount gives no value for zero.
            if (!rate) continue;
            for (const double foreign : FOREIGN_RATES) {
                if (std::abs(*rate - foreign) < 0.01) return true;
            }
        }
    }
    return false;
}

}  // namespace belvaro::extractor
