/*
 * Matches receipt text against the user's vendor rules and, when none can be used, falls back to a
 * name from the text with fixed category and rate. match_vendor_rule carries detection: it
 * compiles a rule's pattern, searches the text and only then reads rate, name and category, so
 * detect_vendor and vendor_rule_matched agree for equal settings. card_statement_rule_matched
 * walks the list by itself, since a card rule may stand behind the one that won. The published
 * constants are separate shared state behind a mutex, replaced as a whole on refresh.
 */
#include "extractor/vendor.h"

#include "extractor/user_regex.h"
#include "log.h"
#include "money.h"
#include "text/pytext.h"

#include <mutex>
#include <set>
#include <string>

namespace belvaro::extractor {

namespace {

constexpr double DEFAULT_RATE = 8.1;
constexpr qsizetype NAME_LENGTH = 40;

QString unknown_vendor() { return QStringLiteral("Unbekannt"); }
QString default_category() { return QStringLiteral("Andere"); }

// A hand-edited rule that cannot be used is reported once per process, not
// once per receipt.
void log_malformed_once(const VendorRule& rule, const char* what) {
    static std::mutex mutex;
    static std::set<std::string> seen;
    // Compact one-line JSON; the replace handler keeps dump() from throwing on text that is not
    // valid UTF-8.
    const std::string shown = rule.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    {
        std::lock_guard lock(mutex);
        // The key joins reason and rule text, so an edited rule or a second reason is logged
        // again. The lock ends before the logger is called.
        if (!seen.insert(std::string(what) + '\n' + shown).second) return;
    }
    log::get("extractor")->warn("Händlerregel übersprungen ({}): {}", what, shown);
}

// The rule's VAT rate: a number as it is, a numeric text converted, 8.1 when
// the key is missing; nullopt for anything else.
std::optional<double> rule_rate(const VendorRule& rule) {
    const auto it = rule.find("mwst");
    // Only a missing key gives the default: "mwst": null or true reaches the last return and makes
    // the rule unusable.
    if (it == rule.end()) return DEFAULT_RATE;
    if (it->is_number()) {
        const double rate = it->get<double>();
        return within_bounds(rate) ? std::optional<double>(rate) : std::nullopt;
    }
    if (it->is_string()) return parse_decimal(text::strip(QString::fromStdString(it->get<std::string>())));
    return std::nullopt;
}

// The rule's compiled pattern (check isValid()); nullopt when the rule has
// no pattern text.
std::optional<QRegularExpression> rule_pattern(const VendorRule& rule) {
    // An entry that is no object counts as having no pattern, so match_vendor_rule logs it and may
    // treat what passes as an object.
    if (!rule.is_object()) return std::nullopt;
    const auto pattern = rule.find("pattern");
    if (pattern == rule.end() || !pattern->is_string()) return std::nullopt;
    return cached_user_pattern(QString::fromStdString(pattern->get<std::string>()));
}

}  // namespace

std::optional<MatchedRule> match_vendor_rule(const QString& text, const std::vector<VendorRule>& rules) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const VendorRule& rule = rules[i];
        const std::optional<QRegularExpression> re = rule_pattern(rule);
        if (!re) {
            log_malformed_once(rule, "kein Muster");
            continue;
        }
        if (!re->isValid() || !user_pattern_search(*re, text)) continue;

        // Read only after the pattern was found, so a bad rate is reported once a receipt hits the
        // rule, and the search goes on with later rules.
        const std::optional<double> rate = rule_rate(rule);
        if (!rate) {
            log_malformed_once(rule, "MWST-Satz ist keine Zahl");
            continue;
        }
        MatchedRule m;
        // Passed-over rules still count: if rule 0 is skipped and rule 1 matches, index is 1 and
        // addresses the caller's list directly.
        m.index = i;
        m.result.rate = *rate;
        const auto name = rule.find("name");
        if (name != rule.end() && name->is_string() && !name->get<std::string>().empty())
            m.result.vendor = QString::fromStdString(name->get<std::string>());
        else
            m.result.vendor = first_line_name(text);
        // An empty category text is kept, whereas an empty name is replaced by the first usable
        // line.
        const auto category = rule.find("category");
        m.result.category = category == rule.end() ? default_category()
                            : category->is_string() ? QString::fromStdString(category->get<std::string>())
                                                    : default_category();
        return m;
    }
    return std::nullopt;
}

VendorResult detect_vendor(const QString& text, const RecognitionSettings& settings) {
    if (auto m = match_vendor_rule(text, settings.vendor_rules)) return m->result;
    return {first_line_name(text), default_category(), DEFAULT_RATE};
}

VendorResult detect_vendor(const QString& text) { return detect_vendor(text, *recognition_settings()); }

// Needed because the result alone cannot tell: a rule may itself yield "Andere" and 8.1.
bool vendor_rule_matched(const QString& text, const RecognitionSettings& settings) {
    return match_vendor_rule(text, settings.vendor_rules).has_value();
}

bool vendor_rule_matched(const QString& text) { return vendor_rule_matched(text, *recognition_settings()); }

// The rate is not looked at, so a card rule that detection passes over for its "mwst" still counts
// here. The name test is case-sensitive and comes before the pattern search.
bool card_statement_rule_matched(const QString& text, const RecognitionSettings& settings) {
    for (const VendorRule& rule : settings.vendor_rules) {
        if (!rule.is_object()) continue;
        const auto name = rule.find("name");
        if (name == rule.end() || !name->is_string() ||
            !QString::fromStdString(name->get<std::string>()).contains(CARD_STATEMENT_WORD))
            continue;
        const std::optional<QRegularExpression> re = rule_pattern(rule);
        if (re && re->isValid() && user_pattern_search(*re, text)) return true;
    }
    return false;
}

QString first_line_name(const QString& text) {
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = text::strip(raw);
        // With the lines "***", "Total 12.50" and "Quittung", the first is too short, the second
        // has an excluded beginning, and "Quittung" is returned.
        if (text::cp_len(line) <= 3) continue;
        if (line.startsWith(QLatin1String("CHF")) || line.startsWith(QLatin1String("Total")) ||
            line.startsWith(QLatin1String("TOTAL")))
            continue;
        return text::cp_left(line, NAME_LENGTH);
    }
    return unknown_vendor();
}

std::vector<double> get_mwst_rates() { return recognition_settings()->mwst_rates; }
QStringList get_categories() { return recognition_settings()->categories; }

namespace {
std::mutex g_constants_mutex;
// Null until first use, guarded by g_constants_mutex. The object behind it is const, so a holder
// keeps its old copy unchanged after a refresh.
std::shared_ptr<const ModuleConstants> g_constants;

std::shared_ptr<const ModuleConstants> read_constants() {
    // Both lists come from one snapshot, so they belong to the same state of the settings.
    const auto settings = recognition_settings();
    auto c = std::make_shared<ModuleConstants>();
    c->CATEGORIES = settings->categories;
    c->MWST_RATES = settings->mwst_rates;
    return c;
}
}  // namespace

std::shared_ptr<const ModuleConstants> module_constants() {
    std::lock_guard lock(g_constants_mutex);
    if (!g_constants) g_constants = read_constants();
    return g_constants;
}

void refresh_module_constants() {
    // Built before locking, so readers wait only for the pointer to be exchanged.
    auto fresh = read_constants();
    std::lock_guard lock(g_constants_mutex);
    g_constants = std::move(fresh);
}

}  // namespace belvaro::extractor
