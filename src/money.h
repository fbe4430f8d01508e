#pragma once
// Cent rounding, locale-free number text and strict number parsing.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace belvaro {

// Rounds to cents exactly as Python's round(x, 2) does on the binary value
// (2.675 -> 2.67, 0.125 -> 0.12): print with two fixed decimals, read back.
double round2(double x);

// Rounds to `digits` decimals the same way (print fixed, read back).
double round_to(double x, int digits);

// Shortest text that reads back to the same double, Python-repr style:
// 500.0 -> "500.0", 8.1 -> "8.1", 12.5 -> "12.5", 1e-07 -> "1e-07".
std::string float_repr(double x);
QString float_repr_q(double x);

// Amounts, rates and exchange rates are finite and below this magnitude;
// anything else is invalid input and never stored.
inline constexpr double NUMBER_LIMIT = 1e12;

// True when `x` is finite and |x| < NUMBER_LIMIT.
bool within_bounds(double x);

// Decimal text "-12.50" / "3" / "0.5" (optional sign, digits, optional fraction;
// no exponent, no nan/inf, no blanks) to a double within_bounds; nullopt
// otherwise.
std::optional<double> parse_decimal(std::string_view text);
std::optional<double> parse_decimal(const QString& text);
inline std::optional<double> parse_decimal(const char* text) { return parse_decimal(std::string_view(text)); }

// An amount as people type it: blanks around it, apostrophes (straight or
// typographic) dropped, a comma or a point as the decimal point, at most
// `decimals` digits behind it; read by parse_decimal. nullopt for the empty
// text and for anything else (a third decimal is refused, never rounded).
std::optional<double> parse_typed_amount(const QString& text, int decimals = 2);

// Integer text (optional sign, digits) to long long; nullopt otherwise.
std::optional<long long> parse_integer(std::string_view text);
std::optional<long long> parse_integer(const QString& text);
inline std::optional<long long> parse_integer(const char* text) { return parse_integer(std::string_view(text)); }

// The shortest general form of printf's %g: at most six significant digits,
// no trailing zeros, no point for a whole number (0.9345, 1, 8.1).
QString general_text(double x);

// Fixed decimals without locale: fixed_text(3.5, 2) -> "3.50".
std::string fixed_text(double x, int decimals);
QString fixed_text_q(double x, int decimals);

// fixed_text with apostrophes between groups of three digits before the
// point: grouped_text(1234.5, 2) -> "1'234.50", grouped_text(1500, 0) -> "1'500";
// "-" for negatives (also -0.00).
QString grouped_text(double x, int decimals);

}  // namespace belvaro
