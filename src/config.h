#pragma once
// All user settings: one Config per process, stored as config.json in the data
// folder, reached through get_config().
#include "json_util.h"

#include <QString>
#include <QStringList>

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
    QString load_warning;

    Config();  // every field at its default, default lists included

    void save();           // safe save to config_path(); throws WriteError
    void reset_defaults(); // factory reset of the fields (does not save)
};

// The shared instance, loaded from config_path() on first use.
Config& get_config();

// The recognition settings as one immutable snapshot. The reading thread takes
// the current snapshot once per file; Config::save publishes a new one, so a
// reader never sees a half-written list.
struct RecognitionSettings {
    std::vector<VendorRule> vendor_rules;
    QStringList categories;
    std::vector<double> mwst_rates;
    QString ocr_language = QStringLiteral("deu");
    int ocr_dpi = 300;
};
std::shared_ptr<const RecognitionSettings> recognition_settings();
void publish_recognition_settings(const Config& config);

}  // namespace belvaro
