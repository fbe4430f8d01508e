#pragma once
// All user settings: one Config per process, stored as config.json in the data
// folder, reached through get_config().
#include "json_util.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace belvaro {

// One vendor rule as stored: a JSON object with the keys it has ("pattern",
// "name", "category", "mwst"). Kept as the object itself so a rule without a
// key is written back without it.
using VendorRule = ojson;

struct Config {
    std::vector<VendorRule> vendor_rules;
    QStringList categories;
    std::vector<double> mwst_rates;
    QStringList currencies;
    double warn_brutto_high = 500.0;
    double warn_brutto_very_high = 1500.0;
    QString filename_template = QStringLiteral("{date}_{nr:03d}_{vendor}_{brutto}.pdf");
    QString ocr_language = QStringLiteral("deu");
    int ocr_dpi = 300;
    bool report_quarter = false;
    bool report_year = false;
    bool employee_signature = false;
    double max_pdf_mb = 12.0;
    QString workspace_dir;
    QString output_root;
    QString language = QStringLiteral("de");
    QString last_client;
    QString window_geometry;

    // Not stored: the note of a damaged file set aside at load ("" when none).
    // Neither a factory reset nor a save empties it.
    QString load_warning;

    Config();  // every field at its default, default lists included

    // data_dir() + "config.json".
    static QString config_path();

    // Reads config.json, repairs or creates it (see config.cpp). A damaged file
    // is set aside and noted in load_warning; throws WriteError only when a
    // missing file cannot be written with the defaults.
    static Config load();

    // Safe save of the whole record to config_path() (".json.tmp", sync,
    // ".json.bak", rename); publishes the recognition snapshot. Throws WriteError.
    void save();

    // Factory reset: every stored field back to its default, fresh default
    // lists; load_warning is kept. Does not save.
    void reset_to_defaults();

    // Brings categories and vendor rules of an earlier release up to date;
    // true when anything changed.
    bool _migrate_categories();
};

// The record as the JSON object written to config.json (keys in field order).
ojson config_to_json(const Config& config);
// The file's bytes for the record (2-space indent, UTF-8, no final newline).
QByteArray config_bytes(const Config& config);

// The shared instance, loaded from config_path() on first use.
Config& get_config();

// Test seam: forgets the shared instance (references to it dangle) and the
// published snapshot, so the next get_config() loads afresh.
void reset_config_for_tests();

// The recognition settings as one immutable snapshot. The reading thread takes
// the current snapshot once per file; Config::save publishes a new one, so a
// reader never sees a half-written list.
struct RecognitionSettings {
    std::vector<VendorRule> vendor_rules;
    QStringList categories;
    std::vector<double> mwst_rates;
    QStringList currencies;  // the currency codes the user works with
    QString ocr_language = QStringLiteral("deu");
    int ocr_dpi = 300;
};
std::shared_ptr<const RecognitionSettings> recognition_settings();
// The recognition settings that `config` holds.
RecognitionSettings recognition_settings_of(const Config& config);
void publish_recognition_settings(const Config& config);
// Publishes `settings` as they are (the reader process, given its snapshot).
void publish_recognition_settings(RecognitionSettings settings);

// ---- Default lists and the category migration -------------------------------

// The category of card-fee entries; every load puts it back when missing.
inline constexpr char FEE_CATEGORY[] = "Bank-/Kartengebühren";

struct DefaultVendorRule {
    const char* pattern;
    const char* name;
    const char* category;
    double mwst;
};

extern const std::array<const char*, 16> DEFAULT_CATEGORIES;
extern const std::array<const char*, 7> NEW_CATEGORIES_64;  // the last seven defaults
extern const std::array<double, 4> DEFAULT_MWST_RATES;
extern const std::array<const char*, 4> DEFAULT_CURRENCIES;
extern const std::array<DefaultVendorRule, 18> DEFAULT_VENDOR_RULES;

struct CategoryRename {
    const char* old_name;
    const char* new_name;
};
struct RuleCategoryUpgrade {
    const char* name;
    const char* category;
    const char* new_category;
};
struct RulePatternUpgrade {
    const char* old_pattern;
    const char* new_pattern;
};
extern const std::array<CategoryRename, 4> CATEGORY_RENAMES;
extern const std::array<RuleCategoryUpgrade, 2> RULE_CATEGORY_UPGRADES;
extern const std::array<RulePatternUpgrade, 2> RULE_PATTERN_UPGRADES;

// Fresh copies of the default tables.
std::vector<VendorRule> default_vendor_rules();
QStringList default_categories();
std::vector<double> default_mwst_rates();
QStringList default_currencies();

// The current name of a category of an earlier release (exact, case-sensitive
// lookup); any other name comes back unchanged.
QString migrate_category(const QString& name);

}  // namespace belvaro
