#pragma once
// Money on a receipt: reading an amount text, the currency tokens and the
// amount pattern the total and tip search share, the receipt's currency and
// whether it looks like a foreign receipt. Pure functions over fixed tables.
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace belvaro::extractor {

// A stretch of a text: where it starts (UTF-16 index) and how long it is.
struct TextSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// One currency with the pattern text that recognises its tokens. The order of
// CURRENCY_TOKENS breaks ties in detect_currency.
struct CurrencyToken {
    QStringView code;
    QStringView pattern;
};

inline constexpr std::array<CurrencyToken, 4> CURRENCY_TOKENS{{
    {u"CHF", uR"(\bCHF\b|\bSFr\.?|\bFr\.\s?\d)"},
    {u"EUR", uR"(\bEUR\b|€)"},
    {u"USD", uR"(\bUSD\b|US\$|\$\s?\d)"},
    {u"GBP", uR"(\bGBP\b|£)"},
}};

// True for the codes of CURRENCY_TOKENS, the currencies recognition gives.
bool is_recognised_currency(QStringView code);

// Any one currency token, without word boundaries (non-capturing group).
inline constexpr QStringView CUR = uR"((?:CHF|SFr\.?|Fr\.|EUR|€|USD|US\$|\$|GBP|£))";

// An amount with exactly two decimals, optionally with thousands apostrophes
// (' or ’), or grouped by thousands dots before a decimal comma ("1.234,50",
// groups of exactly three digits); group 1 holds the amount text. No sign,
// no left boundary.
inline constexpr QStringView AMT =
    uR"((\d{1,3}(?:['’]\d{3})+[.,]\d{2}|\d{1,3}(?:\.\d{3})+,\d{2}|\d{1,5}[.,]\d{2})(?!\d))";

// The foreign VAT rates that make a VAT line look foreign.
inline constexpr std::array<double, 9> FOREIGN_RATES{19.0, 7.0, 20.0, 10.0, 22.0, 5.5, 13.0, 21.0, 4.0};

// Compiles a fixed recognition pattern: Unicode properties on (so \d \s \w \b
// know umlauts and no-break spaces), optionally case-insensitive, compiled
// eagerly so one instance can be shared by several threads.
QRegularExpression compile_pattern(QStringView pattern, bool case_insensitive = false);

// The CURRENCY_TOKENS patterns compiled, in table order.
const std::array<QRegularExpression, CURRENCY_TOKENS.size()>& currency_token_patterns();

// Foreign names of VAT and VAT numbers (IVA, USt, TVA, BTW, ...), with word boundaries.
const QRegularExpression& FOREIGN_VAT();

// The VAT keywords, OCR misreadings of MWST included, without word boundaries.
const QRegularExpression& VAT_KEYWORDS();

// The amount that `s` denotes: blanks at both ends dropped, thousands
// apostrophes between a digit and three digits removed, the thousands dots
// of the dot-grouped form with a decimal comma ("1.234,50") removed, commas
// read as the decimal point. Absent unless it is a plain decimal number
// strictly between 0 and 50000.
std::optional<double> parse_amount(const QString& s);

// "CHF", "EUR", "USD" or "GBP", whichever has the most tokens in `text`
// (ties go to the earlier one); "" when there is no token at all.
// `decided`, when given, learns where the winning currency's tokens stand.
QString detect_currency(const QString& text, std::vector<TextSpan>* decided = nullptr);

// True when `text` names a foreign VAT anywhere, or shows a foreign VAT rate
// on a line that carries a VAT keyword.
bool looks_foreign(const QString& text);

}  // namespace belvaro::extractor
