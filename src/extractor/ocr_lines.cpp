/*
 * Splits OCR text into lines with their amounts, looks up how confidently the words under a
 * stretch of text were read, and holds the word patterns that tell what a line is about. lines_of
 * comes first: its lines ascend by position in the whole text, which line_at relies on. The checks
 * in ocr_confirm then test a line against the patterns, compare amounts as whole cents and ask
 * read_well about the words behind a figure. The patterns and code lists are function-local
 * statics, built on first use and shared by later calls.
 */
#include "extractor/ocr_lines.h"

#include "extractor/totals.h"
#include "money.h"
#include "text/pytext.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace belvaro::extractor::ocr_lines {

// Amounts are compared as whole cents because doubles miss exact decimals: 1.15 * 100 gives
// 114.999..., which a plain cast would cut to 114 and llround brings to 115.
long long cents(double amount) { return std::llround(amount * 100.0); }

// Counts steps of 0.05, twenty to the unit, and returns cents: 12.33 is 246.6 steps, rounded to
// 247, so 1235; 12.32 is 246.4 steps, so 1230.
long long cents_rounded_to_5(double amount) { return 5 * std::llround(round2(amount) * 20.0); }

// The end of a span is exclusive, so spans that merely touch, such as 0 to 5 and 5 to 8, do not
// overlap.
bool overlaps(const TextSpan& a, const TextSpan& b) {
    return a.start < b.start + b.length && b.start < a.start + a.length;
}

// False also when no word lies in the span, so false does not mean the text was read well;
// read_well answers that.
bool read_with_low_confidence(const std::vector<PlacedWord>& words, const TextSpan& span, double threshold) {
    bool low = false;
    each_word_in(words, span, [&](const PlacedWord& w) { low = low || w.conf < threshold; });
    return low;
}

std::optional<double> lowest_confidence(const std::vector<PlacedWord>& words, const TextSpan& span) {
    std::optional<double> lowest;
    // The first word is compared with 100, the top of the confidence scale; without a word the
    // result stays empty rather than 100.
    each_word_in(words, span, [&](const PlacedWord& w) { lowest = std::min(lowest.value_or(100.0), w.conf); });
    return lowest;
}

// A span without words is not well read: an amount that cannot be tied to a word never confirms
// anything.
bool read_well(const std::vector<PlacedWord>& words, const TextSpan& span, double threshold) {
    const auto lowest = lowest_confidence(words, span);
    return lowest && *lowest >= threshold;
}

bool has_digit(QStringView s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

std::vector<Line> lines_of(const QString& text) {
    const QStringList lines = text::splitlines(text);
    // Runs parallel to `lines`: entry i is where line i starts in the whole text, which the line
    // itself no longer tells once split off.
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
                                         // In "05.03.2026" an amount "05.03" would end before a
                                         // dot and a digit, so it is dropped; "12.50." at the end
                                         // of a sentence stays. The length test comes first and
                                         // keeps both lookups inside the line.
                                         return end + 1 < l.size() && l[end] == QLatin1Char('.') && l[end + 1].isDigit();
                                     }),
                      amounts.end());
        // The line's span counts from the start of the text, its amounts' spans from the start of
        // the line; callers add the two.
        out.push_back({lines[i], {starts[size_t(i)], lines[i].size()}, std::move(amounts)});
    }
    return out;
}

// Needs lines in ascending order for the binary search. The pointer leads into `lines` and lasts
// as long as that vector is unchanged.
const Line* line_at(const std::vector<Line>& lines, qsizetype at) {
    const auto it = std::upper_bound(lines.begin(), lines.end(), at,
                                     [](qsizetype pos, const Line& l) { return pos < l.span.start; });
    if (it == lines.begin()) return nullptr;
    const Line& line = *std::prev(it);
    // The end is included, so a position right on the line break still belongs to the line before
    // it; one further into a longer break gives null.
    return at <= line.span.start + line.span.length ? &line : nullptr;
}

const QRegularExpression& change_words() {
    static const QRegularExpression re =
        compile_pattern(uR"(\b(Rückgeld|Retour|Zurück|Wechselgeld|Change|Rendu|Resto)\b)", true);
    return re;
}

std::optional<double> change_read_with_letter_o(const QString& line) {
    // The guards on both sides keep pieces of longer numbers and dates out: "12.345" gives no
    // match.
    static const QRegularExpression re = compile_pattern(uR"((?<![\d.,])([0-9Oo]{1,4})[.,]([0-9Oo]{2})(?![\d.,]))");
    std::optional<double> out;
    for (auto it = re.globalMatch(line); it.hasNext();) {
        if (out) return std::nullopt;  // two: which one is the change is open
        const auto m = it.next();
        QString digits = m.captured(1) + m.captured(2);
        digits.replace(QLatin1Char('O'), QLatin1Char('0')).replace(QLatin1Char('o'), QLatin1Char('0'));
        // With the separator left out the digits are cents: "1O.5O" becomes "1050", then 10.50.
        out = digits.toLongLong() / 100.0;
    }
    return out;
}

const QRegularExpression& cash_given_words() {
    static const QRegularExpression re =
        compile_pattern(uR"(\b(Gegeben|Erhalten|Bargeld|Barzahlung|Bar|Cash|Espèces|Especes|Contanti)\b)", true);
    return re;
}

bool is_cash_line(const QString& line) {
    return cash_given_words().match(line).hasMatch() && !names_card(line);
}

const QRegularExpression& net_words() {
    // "HT" stands outside the case-insensitive group, so that group's loose matching does not
    // extend to these two letters.
    static const QRegularExpression re = compile_pattern(
        uR"((?i:\b(?:Netto\w*|Net|Zwischensumme|Sub-?\s?total|Sous-total|exkl|excl|ohne\s+(?:MWST|MwSt|Mwst)|before\s+tax|hors\s+taxes?)\b)|\bHT\b)");
    return re;
}

const QRegularExpression& vat_words() {
    // Whole words: "Steuer" matches, "Steuerbetrag" does not.
    static const QRegularExpression re = compile_pattern(
        uR"(\b(?:MWST|MwSt|Mwst|MWSt|M\.W\.S\.T|TVA|IVA|VAT|USt|Mehrwertsteuer|Steuer|Tax|TAX|Taxe|Taxes|GST|SST)\b)");
    return re;
}

const QRegularExpression& vat_included_words() {
    static const QRegularExpression re = compile_pattern(
        uR"(\b(?:inkl|incl|inkludiert|inklusive|including|included|inclus\w*|compris\w*|TTC|IVA\s+incl\w*)\b)", true);
    return re;
}

const QRegularExpression& tax_included_words() {
    // The rate must come before the word: "8.1% MWST enthalten" matches, "enthalten 8.1%" does
    // not.
    static const QRegularExpression re =
        compile_pattern(uR"(\d\s?%.*\b(?:included|enthalten|inclus\w*|compris\w*)\b)", true);
    return re;
}

const QRegularExpression& due_words() {
    // "Due" alone counts, but not in "Due date", which names a day and no amount.
    static const QRegularExpression re = compile_pattern(
        uR"(\b(?:zu\s+zahlen|\w*(?:Zahlbetrag|Endbetrag|Rechnungsbetrag|Rechnungsbeitrag|Rechnungstotal)|Gesamt(?:betrag|summe)\s+inkl|Montant\s+total|Importo\s+totale|Amount\s+due|Due\s+payable|Total\s+due|Balance\s+due|Amount\s+payable|Total\s+payable|Final\s+amount|Montant\s+final|à\s+payer|Totale|Grand\s+total|Due(?!\s*date))\b)",
        true);
    return re;
}

const QRegularExpression& surcharge_words() {
    // The first group matches inside compounds, "Mehrwertsteuer" among them, so a hit alone does
    // not tell a surcharge from VAT.
    static const QRegularExpression re = compile_pattern(
        uR"(\w*(?:steuer|abgabe|gebühr|gebuehr|zuschlag)\w*|\bStempel\w*|\b(?:Fees?|Frais|Spese|Versand\w*|Porto|Shipping|Delivery|Lieferung|Fracht\w*|Surcharge|Handling|Service\s+charge)\b)",
        true);
    return re;
}

const QRegularExpression& conversion_words() {
    static const QRegularExpression re = compile_pattern(
        uR"(\b(?:Total\s+in|Kurs|Wechselkurs|Exchange\s+rate|Umrechnung\w*|umgerechnet)\b)", true);
    return re;
}

const QRegularExpression& deduction_words() {
    // Stems match inside longer words. items_above negates the amount of such a line, so a "Rabatt
    // 5.00" enters the sum as -500 cents even without a printed minus.
    static const QRegularExpression re = compile_pattern(
        uR"(\w*(?:rabatt|discount|remise|sconto|leergut|rückgabe|ruckgabe|gutschrift|storno|coupon)\w*)", true);
    return re;
}

const QRegularExpression& info_words() {
    // items_above skips these lines unless a minus stands at the amount: "Sie sparen 3.20" merely
    // informs, while "-3.20" was taken off.
    static const QRegularExpression re = compile_pattern(uR"(\w*(?:spar|punkte|ersparnis|points)\w*)", true);
    return re;
}

const QRegularExpression& paid_amount_words() {
    // Without word boundaries this also hits "Subtotal"; confirmed_by_second_line therefore rules
    // out net and subtotal lines itself.
    static const QRegularExpression re = compile_pattern(uR"((?:betrag|summe|total|zu\s+zahlen|gesamt))", true);
    return re;
}

const QRegularExpression& currency_mentions() {
    // Group 1 is a written name, 2 three capitals, 3 a local sign, 4 a single symbol. Group 2
    // takes "TVA" as readily as "CHF", so a hit is no proof of a currency. Group 3 looks for
    // neighbouring letters instead of using a word boundary, which would fail between "$" and a
    // space.
    static const QRegularExpression re = compile_pattern(
        uR"(\b(EUROS?|Euros?|Franken|Dollars?|Pfund)\b|\b([A-Z]{3})\b|(?<!\p{L})(Kč|zł|kr\.?|Kr\.?|Ft|RM|HK\$|S\$|A\$|C\$|NZ\$|R\$|US\$|SFr\.?)(?!\p{L})|([€£$¥₹₺₩₽฿₱₫₪]))");
    return re;
}

namespace {

// The codes of the currencies recognition gives, in table order.
QStringList recognised_codes() {
    QStringList out;
    for (const CurrencyToken& t : CURRENCY_TOKENS) out << t.code.toString();
    return out;
}

}  // namespace

const QStringList& common_codes() {
    static const QStringList codes = [] {
        // The recognised codes lead, in table order; a change to CURRENCY_TOKENS reaches this list
        // and code_tokens alike.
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
    // A name wins over a sign. The lookup is case-sensitive, which is why "EURO" and "Euro" have
    // entries of their own.
    const QString& key = name.isEmpty() ? sign : name;
    if (const auto it = names.constFind(key); it != names.cend()) return *it;
    QString bare = key;
    if (bare.endsWith(QLatin1Char('.'))) bare.chop(1);
    // Several currencies share "kr", so "Kr." and "kr" both come back as "kr" and not as a code.
    // Other unlisted mentions return as they are, less a final dot: "CHF" stays "CHF", "¥" stays
    // "¥".
    return bare.toLower() == QLatin1String("kr") ? QStringLiteral("kr") : bare;
}

const QRegularExpression& code_tokens() {
    static const QRegularExpression re =
        compile_pattern(QStringLiteral(R"(\b(%1)\b)").arg(recognised_codes().join(QLatin1Char('|'))));
    return re;
}

}  // namespace belvaro::extractor::ocr_lines
