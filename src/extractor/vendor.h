#pragma once
// Vendor detection with the user's vendor rules, the fallback name from the
// first usable line, and the recogniser's view of the recognition settings.
#include "config.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace belvaro::extractor {

// What vendor detection reports for a receipt.
struct VendorResult {
    QString vendor;    // never empty ("Unbekannt" at worst)
    QString category;  // the rule's category, "" allowed; "Andere" without rule
    double rate = 8.1; // the rule's VAT rate in per cent; 8.1 without rule
    friend bool operator==(const VendorResult&, const VendorResult&) = default;
};

// The first rule of `rules` that occurs in `text` (list order), with its
// values read: rules without a usable "pattern" (missing, not text, invalid)
// or with a "mwst" that is no number are passed over; the malformed ones are
// logged once per process. Detection and every later look-up of a matched
// rule go through this one function.
struct MatchedRule {
    std::size_t index = 0;
    VendorResult result;
};
std::optional<MatchedRule> match_vendor_rule(const QString& text, const std::vector<VendorRule>& rules);

// (vendor, category, rate) for one receipt's text. The overload without
// settings reads the current recognition snapshot.
VendorResult detect_vendor(const QString& text, const RecognitionSettings& settings);
VendorResult detect_vendor(const QString& text);

// True exactly when detect_vendor took its values from a rule.
bool vendor_rule_matched(const QString& text, const RecognitionSettings& settings);
bool vendor_rule_matched(const QString& text);

// The word in a vendor name that marks a card statement ("Kreditkarten-Zahlung").
inline constexpr QLatin1StringView CARD_STATEMENT_WORD{"Kreditkarten"};

// True when `text` matches a rule (valid pattern) whose name contains
// CARD_STATEMENT_WORD, whichever rule detection took: a card statement that
// lists a booking of a known vendor is still a card statement.
bool card_statement_rule_matched(const QString& text, const RecognitionSettings& settings);

// First line (split at line feeds only) that, stripped, has at least 4
// characters and does not begin with "CHF", "Total" or "TOTAL"; cut to 40
// characters. "Unbekannt" when there is none.
QString first_line_name(const QString& text);

// The configured VAT rates and categories, read from the current recognition
// snapshot at every call.
std::vector<double> get_mwst_rates();
QStringList get_categories();

// The recogniser's published copies of the two lists. They change only when
// refresh_module_constants() runs (once at first use, then after each save of
// the settings); recognition itself reads the live settings.
struct ModuleConstants {
    QStringList CATEGORIES;
    std::vector<double> MWST_RATES;
};
std::shared_ptr<const ModuleConstants> module_constants();
void refresh_module_constants();

}  // namespace belvaro::extractor
