/*
 * Converts between doubles, integers and text with std::to_chars and std::from_chars, which ignore
 * the locale, so the decimal point is the same on every system. Rounding takes the same route,
 * printing fixed decimals and reading them back. Typed amounts are normalised first and then pass
 * through parse_decimal, which checks the characters itself before converting and bounds the
 * result. Grouped text is built on fixed_text.
 */
#include "money.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace belvaro {

double round_to(double x, int digits) {
    if (!std::isfinite(x)) return x;
    // The largest double has 309 digits before the point, so cents fit easily. If `digits` is so
    // large that the text does not fit, x comes back unrounded.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
    if (res.ec != std::errc()) return x;
    double out = 0.0;
    std::from_chars(buf, res.ptr, out, std::chars_format::fixed);
    return out;
}

double round2(double x) { return round_to(x, 2); }

std::string float_repr(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    std::string s(buf, res.ptr);
    // Python repr: scientific below 1e-4 and from 1e16 on, else positional.
    double ax = std::fabs(x);
    // Zero is excluded because it lies below 1e-4 but has to print as "0.0".
    if (ax != 0.0 && (ax < 1e-4 || ax >= 1e16)) {
        auto r2 = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        s.assign(buf, r2.ptr);
        // Python writes the exponent with at least two digits: 1e-07.
        auto e = s.find('e');
        if (e != std::string::npos) {
            std::string mant = s.substr(0, e);
            std::string ex = s.substr(e + 1);
            char sign = '+';
            if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) { sign = ex[0]; ex = ex.substr(1); }
            while (ex.size() < 2) ex = "0" + ex;
            s = mant + "e" + sign + ex;
        }
        return s;
    }
    // Only zero and magnitudes from 1e-4 to below 1e16 get here, so the shortest fixed form fits
    // the buffer.
    auto r3 = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    s.assign(buf, r3.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

QString float_repr_q(double x) { return QString::fromStdString(float_repr(x)); }

bool within_bounds(double x) { return std::isfinite(x) && std::fabs(x) < NUMBER_LIMIT; }

// One digit anywhere is enough, so ".5" and "5." are accepted while "." and "-" are not. The
// character loop also keeps out "inf" and "nan", which from_chars would read.
std::optional<double> parse_decimal(std::string_view t) {
    if (t.empty()) return std::nullopt;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') i = 1;
    size_t digits = 0, dots = 0;
    for (size_t j = i; j < t.size(); ++j) {
        char c = t[j];
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.') { if (++dots > 1) return std::nullopt; }
        else return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    double out = 0.0;
    // from_chars accepts a leading minus but no plus, so only the plus is cut off.
    std::string_view body = t.substr(t[0] == '+' ? 1 : 0);
    auto res = std::from_chars(body.data(), body.data() + body.size(), out, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != body.data() + body.size() || !within_bounds(out))
        return std::nullopt;
    return out;
}

std::optional<double> parse_decimal(const QString& text) { return parse_decimal(text.toStdString()); }

std::optional<double> parse_typed_amount(const QString& text, int decimals) {
    QString t = text.trimmed();
    // "1'234,50" becomes "1234.50". A comma is never a thousands separator: "1,234" becomes
    // "1.234" and is refused below for its third decimal.
    t.remove(QLatin1Char('\'')).remove(QChar(0x2019)).replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    if (point >= 0 && t.size() - point - 1 > decimals) return std::nullopt;
    return parse_decimal(t);
}

std::optional<long long> parse_integer(std::string_view t) {
    if (t.empty()) return std::nullopt;
    std::string_view body = t[0] == '+' ? t.substr(1) : t;
    if (body.empty() || body == "-") return std::nullopt;
    long long out = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), out);
    // An overflow sets ec, and trailing characters leave ptr short of the end, so "12a" is refused
    // rather than read as 12.
    if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return std::nullopt;
    return out;
}

std::optional<long long> parse_integer(const QString& text) { return parse_integer(text.toStdString()); }

std::string fixed_text(double x, int decimals) {
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    // Reached when the text outgrows the buffer, which takes a very large `decimals`.
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

QString fixed_text_q(double x, int decimals) { return QString::fromStdString(fixed_text(x, decimals)); }

QString grouped_text(double x, int decimals) {
    std::string digits = fixed_text(x, decimals), frac;  // "-1234567.89"
    const bool negative = !digits.empty() && digits[0] == '-';
    // The sign must not count as a digit, or -123 would come out as "-'123".
    if (negative) digits.erase(0, 1);
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        frac = digits.substr(dot);
        digits.erase(dot);
    }
    std::string grouped;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // n - i is the number of digits still to come. For "1234567" it is 6 at i = 1 and 3 at i =
        // 4, giving 1'234'567; i > 0 prevents a leading apostrophe in "123".
        if (i > 0 && (n - i) % 3 == 0) grouped += '\'';
        grouped += digits[i];
    }
    QString out = QString::fromStdString(grouped) + QString::fromStdString(frac);
    if (negative) out.prepend(QLatin1Char('-'));
    return out;
}

// Large values switch to an exponent as with %g: 1234567 gives "1.23457e+06".
QString general_text(double x) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    return QString::fromLatin1(buf, res.ptr - buf);
}

}  // namespace belvaro
