#include "extractor/vat.h"

#include "extractor/amounts.h"
#include "money.h"
#include "text/pytext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace belvaro::extractor {

namespace {

constexpr int ZONE_FOLLOWING_LINES = 6;
constexpr double CHECK_TOLERANCE = 0.03;
constexpr double RATE_TOLERANCE = 0.05;

// An amount in the VAT table: up to five digits, exactly two decimals; or
// grouped by thousands dots before a decimal comma ("1.234,50").
const QRegularExpression& table_amount() {
    static const QRegularExpression re =
        compile_pattern(uR"((?<![\d.,])(\d{1,3}(?:\.\d{3})+,\d{2}|\d{0,5}[.,]\d{2})(?![\d]))");
    return re;
}

// A Swiss enterprise (UID) or VAT number: "CHE-123.456.789", "CHE 123 456
// 789", "CHE123456789", also cut short by OCR. Its digits are never a rate:
// "CHE-260.…" would read as 2.6 %, "CHE-380.…" as 3.8 %.
const QRegularExpression& enterprise_number() {
    static const QRegularExpression re =
        compile_pattern(uR"(\bCHE[\h\-‐–—.:]{0,3}(?:\d{3}\h\d{3}\h\d{3}(?!\d)|\d+(?:[.'’]\d+)*))");
    return re;
}

// `text` with every enterprise number blanked out, character for character,
// so the positions of everything else stay as they are.
QString without_enterprise_numbers(const QString& text) {
    QString out = text;
    for (auto it = enterprise_number().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.replace(m.capturedStart(0), m.capturedLength(0), QString(m.capturedLength(0), QLatin1Char(' ')));
    }
    return out;
}

bool is_zero_amount(const QString& t) {
    static const QRegularExpression re = compile_pattern(uR"(\A(?:0*[.,]00)\z)");
    return re.match(t).hasMatch();
}

// The patterns of a rate's variants, in variant order; group 1 of each is the
// per-cent sign. Compiled once per rate value and kept.
std::vector<QRegularExpression> variant_patterns(double r) {
    static std::mutex mutex;
    static std::map<double, std::vector<QRegularExpression>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(r);
    if (it != cache.end()) return it->second;
    if (cache.size() >= 64) cache.clear();  // rates come from the settings; keep the table small
    std::vector<QRegularExpression> patterns;
    for (const QString& v : rate_variants(r))
        patterns.push_back(compile_pattern(QStringLiteral(R"((?<![\d.,]))") + QRegularExpression::escape(v) +
                                           QStringLiteral(R"(\s*(%?)(?![\d]))")));
    return cache.emplace(r, std::move(patterns)).first->second;
}

struct RateHit {
    double rate = 0.0;
    int no_percent = 1;  // 0 when a per-cent sign follows
    qsizetype start = 0;
    qsizetype end = 0;
};

// The line's rate: per rate the first variant found; a rate with a per-cent
// sign beats one without, otherwise the earlier one wins; on equal keys the
// rate configured first stays.
std::optional<RateHit> best_rate(const QString& line, const std::vector<double>& rates) {
    std::optional<RateHit> best;
    for (double r : rates) {
        for (const QRegularExpression& re : variant_patterns(r)) {
            const QRegularExpressionMatch m = re.match(line);
            if (!m.hasMatch()) continue;
            const RateHit hit{r, m.capturedLength(1) > 0 ? 0 : 1, m.capturedStart(0), m.capturedEnd(0)};
            if (!best || std::pair(hit.no_percent, hit.start) < std::pair(best->no_percent, best->start)) best = hit;
            break;
        }
    }
    return best;
}

// Gross and VAT from the amounts after the rate, checked arithmetically in the
// readings gross+VAT, net+VAT and VAT+net (the first that fits decides).
VatTableRow make_row(double r, const std::vector<double>& amounts) {
    VatTableRow row;
    row.rate = r;
    if (!amounts.empty()) row.gross = amounts[0];
    if (amounts.size() > 1) row.vat = amounts[1];
    if (!row.gross || !row.vat) return row;
    const double g = *row.gross, v = *row.vat;
    if (std::abs(g * r / (100 + r) - v) <= CHECK_TOLERANCE) {
        row.checked = true;
    } else if (std::abs(g * r / 100 - v) <= CHECK_TOLERANCE) {
        row.gross = round2(g + v);
        row.checked = true;
    } else if (std::abs(v * r / 100 - g) <= CHECK_TOLERANCE) {
        row.gross = round2(v + g);
        row.vat = g;
        row.checked = true;
    }
    return row;
}

}  // namespace

QStringList rate_variants(double r) {
    const QString a = fixed_text_q(r, 2);
    const QString b = fixed_text_q(r, 1);
    QString a_comma = a, b_comma = b, a_bare = a;
    a_comma.replace(QLatin1Char('.'), QLatin1Char(','));
    b_comma.replace(QLatin1Char('.'), QLatin1Char(','));
    a_bare.remove(QLatin1Char('.'));
    QStringList out{a, a_comma, b, b_comma, a_bare};
    std::stable_sort(out.begin(), out.end(), [](const QString& x, const QString& y) { return x.size() > y.size(); });
    return out;
}

std::vector<VatTableRow> find_vat_table(const QString& text, const RecognitionSettings& settings,
                                        std::vector<qsizetype>* row_lines) {
    if (row_lines) row_lines->clear();
    static const QRegularExpression repair = compile_pattern(uR"((\d)\s?[,.]\s?[,.](\d))");
    std::vector<double> rates;
    for (double r : settings.mwst_rates)
        if (r > 0) rates.push_back(r);
    std::vector<VatTableRow> rows;
    if (rates.empty()) return rows;

    const QStringList lines = text::splitlines(text);
    std::vector<bool> in_zone(size_t(lines.size()), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!VAT_KEYWORDS().match(lines[i]).hasMatch()) continue;
        for (qsizetype k = i; k < lines.size() && k <= i + ZONE_FOLLOWING_LINES; ++k) in_zone[size_t(k)] = true;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!in_zone[size_t(i)]) continue;
        QString line = without_enterprise_numbers(lines[i]);
        line.replace(repair, QStringLiteral("\\1.\\2"));
        const auto hit = best_rate(line, rates);
        if (!hit) continue;
        // The rest after the rate is searched as a text of its own.
        const QString rest = line.mid(hit->end);
        QStringList texts;
        for (auto it = table_amount().globalMatch(rest); it.hasNext();) texts.append(it.next().captured(1));
        if (!texts.isEmpty() && std::all_of(texts.begin(), texts.end(), is_zero_amount)) continue;
        std::vector<double> amounts;
        for (const QString& t : texts)
            if (const auto v = parse_amount(t)) amounts.push_back(*v);
        rows.push_back(make_row(hit->rate, amounts));
        if (row_lines) row_lines->push_back(i);
    }
    return rows;
}

std::vector<VatTableRow> find_vat_table(const QString& text) { return find_vat_table(text, *recognition_settings()); }

std::vector<std::pair<double, std::optional<double>>> find_mwst_rates(const QString& text) {
    std::vector<std::pair<double, std::optional<double>>> out;
    for (const VatTableRow& row : find_vat_table(text)) out.emplace_back(row.rate, row.gross);
    return out;
}

std::optional<double> find_rate_in_text(const QString& text, const RecognitionSettings& settings) {
    static const std::vector<QRegularExpression> patterns = {
        compile_pattern(uR"(inkl\.\s*(?:Mwst|MwSt|MWST)\s*\(?\s*(\d+[.,]\d+)\s*%?\)?)"),
        compile_pattern(uR"((?:Mwst|MwSt|MWST|MUST|HWST)\s*(?:Satz)?\s*(\d+[.,]\d+)\s*%)"),
        compile_pattern(uR"(\b(\d+[.,]\d+)\s*%\s*(?:MWST|MwSt|Mwst))"),
        compile_pattern(uR"((\d+[.,]\d+)\s*%)"),
    };
    const std::vector<double>& rates = settings.mwst_rates;
    if (rates.empty()) return std::nullopt;
    const QString searched = without_enterprise_numbers(text);
    for (const QRegularExpression& re : patterns) {
        for (auto it = re.globalMatch(searched); it.hasNext();) {
            const auto v = parse_amount(it.next().captured(1));
            if (!v) continue;
            const double n = round2(*v);
            for (double r : rates)
                if (std::abs(n - r) < RATE_TOLERANCE) return r;
        }
    }
    return std::nullopt;
}

std::optional<double> find_rate_in_text(const QString& text) {
    return find_rate_in_text(text, *recognition_settings());
}

}  // namespace belvaro::extractor
