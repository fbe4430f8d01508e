#include "config.h"

#include "errors.h"
#include "files.h"
#include "log.h"
#include "money.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <climits>
#include <cmath>
#include <mutex>
#include <optional>

namespace belvaro {

namespace {

// ---- Reading ----------------------------------------------------------------
// A value of the wrong type keeps the field's default and a bad list element is
// dropped; only what makes the file unusable as a whole counts as damage:
// unreadable bytes, invalid UTF-8 or JSON, a top level that is not an object,
// "categories" or "vendor_rules" not a list, a rule that is not an object.

std::optional<double> finite_number(const ojson& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!within_bounds(d)) return std::nullopt;
    return d;
}

void read_double(const ojson& o, const char* key, double& out) {
    auto it = o.find(key);
    if (it == o.end()) return;
    if (auto d = finite_number(*it)) out = *d;
}

void read_int(const ojson& o, const char* key, int& out) {
    auto it = o.find(key);
    if (it == o.end()) return;
    if (it->is_number_integer()) {
        // Both signed and unsigned integers; out-of-range values keep the default.
        if (it->is_number_unsigned()) {
            if (it->get<unsigned long long>() <= static_cast<unsigned long long>(INT_MAX)) out = it->get<int>();
        } else if (const long long v = it->get<long long>(); v >= INT_MIN && v <= INT_MAX) {
            out = static_cast<int>(v);
        }
    } else if (auto d = finite_number(*it); d && std::trunc(*d) == *d && *d >= INT_MIN && *d <= INT_MAX) {
        out = static_cast<int>(*d);
    }
}

void read_bool(const ojson& o, const char* key, bool& out) {
    auto it = o.find(key);
    if (it != o.end() && it->is_boolean()) out = it->get<bool>();
}

void read_text(const ojson& o, const char* key, QString& out) {
    auto it = o.find(key);
    if (it != o.end() && it->is_string()) out = QString::fromStdString(it->get<std::string>());
}

QStringList texts_of(const ojson& list) {
    QStringList out;
    for (const ojson& v : list)
        if (v.is_string()) out.append(QString::fromStdString(v.get<std::string>()));
    return out;
}

// A stored rule with its known keys in their order ("pattern", "name",
// "category", "mwst"), each only when present and of its type, then any
// other keys as they came.
VendorRule clean_rule(const ojson& rule) {
    VendorRule out = ojson::object();
    for (const char* key : {"pattern", "name", "category"}) {
        auto it = rule.find(key);
        if (it != rule.end() && it->is_string()) out[key] = *it;
    }
    if (auto it = rule.find("mwst"); it != rule.end())
        if (auto d = finite_number(*it)) out["mwst"] = *d;
    for (auto it = rule.begin(); it != rule.end(); ++it) {
        const std::string& key = it.key();
        if (key != "pattern" && key != "name" && key != "category" && key != "mwst") out[key] = it.value();
    }
    return out;
}

// Sets the fields named by the object's keys; gives the damage found, if any.
std::optional<QString> apply_fields(const ojson& o, Config& c) {
    if (auto it = o.find("vendor_rules"); it != o.end()) {
        if (!it->is_array()) return QStringLiteral("vendor_rules ist keine Liste");
        std::vector<VendorRule> rules;
        for (std::size_t i = 0; i < it->size(); ++i) {
            if (!(*it)[i].is_object())
                return QStringLiteral("Eintrag %1 von vendor_rules ist kein Objekt").arg(i + 1);
            rules.push_back(clean_rule((*it)[i]));
        }
        c.vendor_rules = std::move(rules);
    }
    if (auto it = o.find("categories"); it != o.end()) {
        if (!it->is_array()) return QStringLiteral("categories ist keine Liste");
        c.categories = texts_of(*it);
    }
    if (auto it = o.find("mwst_rates"); it != o.end() && it->is_array()) {
        std::vector<double> rates;
        for (const ojson& v : *it)
            if (auto d = finite_number(v)) rates.push_back(*d);
        c.mwst_rates = std::move(rates);
    }
    if (auto it = o.find("currencies"); it != o.end() && it->is_array()) c.currencies = texts_of(*it);
    read_double(o, "warn_brutto_high", c.warn_brutto_high);
    read_double(o, "warn_brutto_very_high", c.warn_brutto_very_high);
    read_text(o, "filename_template", c.filename_template);
    read_text(o, "ocr_language", c.ocr_language);
    read_int(o, "ocr_dpi", c.ocr_dpi);
    read_bool(o, "report_quarter", c.report_quarter);
    read_bool(o, "report_year", c.report_year);
    read_bool(o, "employee_signature", c.employee_signature);
    read_double(o, "max_pdf_mb", c.max_pdf_mb);
    read_text(o, "workspace_dir", c.workspace_dir);
    read_text(o, "output_root", c.output_root);
    read_text(o, "language", c.language);
    read_text(o, "last_client", c.last_client);
    read_text(o, "window_geometry", c.window_geometry);
    return std::nullopt;
}

// The JSON reader's message without its "[json.exception.…] " prefix.
QString parser_message(const std::string& what) {
    QString msg = QString::fromStdString(what);
    if (msg.startsWith(QLatin1Char('['))) {
        const qsizetype end = msg.indexOf(QLatin1String("] "));
        if (end > 0) msg = msg.mid(end + 2);
    }
    return msg;
}

// Reads a settings file onto a default record. Gives the reason when the file
// is damaged; `out` is then left at its defaults.
std::optional<QString> read_settings(const QString& path, Config& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return file_reason(f, path);
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return file_reason(f, path);
    f.close();

    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    if (utf8.hasError()) return QStringLiteral("kein gültiges UTF-8");

    std::string error;
    const std::optional<ojson> parsed = parse_json(std::string_view(bytes.constData(), bytes.size()), &error);
    if (!parsed) return parser_message(error);
    if (!parsed->is_object()) return QStringLiteral("kein JSON-Objekt");

    Config record;
    if (auto damage = apply_fields(*parsed, record)) return damage;
    out = std::move(record);
    return std::nullopt;
}

// ---- Shared state -----------------------------------------------------------

std::unique_ptr<Config> g_config;
std::mutex g_snapshot_mutex;
std::shared_ptr<const RecognitionSettings> g_snapshot;

}  // namespace

// ---- The record -------------------------------------------------------------

Config::Config()
    : vendor_rules(default_vendor_rules()),
      categories(default_categories()),
      mwst_rates(default_mwst_rates()),
      currencies(default_currencies()) {}

QString Config::config_path() { return QDir(data_dir()).filePath(QStringLiteral("config.json")); }

void Config::reset_to_defaults() {
    const QString warning = load_warning;
    *this = Config();
    load_warning = warning;
}

ojson config_to_json(const Config& c) {
    auto texts = [](const QStringList& list) {
        ojson a = ojson::array();
        for (const QString& s : list) a.push_back(s.toStdString());
        return a;
    };
    ojson rules = ojson::array();
    for (const VendorRule& r : c.vendor_rules) rules.push_back(r.is_object() ? clean_rule(r) : r);
    ojson rates = ojson::array();
    for (double d : c.mwst_rates) rates.push_back(d);

    ojson j = ojson::object();
    j["vendor_rules"] = std::move(rules);
    j["categories"] = texts(c.categories);
    j["mwst_rates"] = std::move(rates);
    j["currencies"] = texts(c.currencies);
    j["warn_brutto_high"] = c.warn_brutto_high;
    j["warn_brutto_very_high"] = c.warn_brutto_very_high;
    j["filename_template"] = c.filename_template;
    j["ocr_language"] = c.ocr_language;
    j["ocr_dpi"] = c.ocr_dpi;
    j["report_quarter"] = c.report_quarter;
    j["report_year"] = c.report_year;
    j["employee_signature"] = c.employee_signature;
    j["max_pdf_mb"] = c.max_pdf_mb;
    j["workspace_dir"] = c.workspace_dir;
    j["output_root"] = c.output_root;
    j["language"] = c.language;
    j["last_client"] = c.last_client;
    j["window_geometry"] = c.window_geometry;
    return j;
}

QByteArray config_bytes(const Config& c) { return QByteArray::fromStdString(dump_json(config_to_json(c))); }

void Config::save() {
    publish_recognition_settings(*this);
    const QString path = config_path();
    make_path(QFileInfo(path).absolutePath());  // the data folder may have been removed
    safe_save(path, config_bytes(*this));
}

Config Config::load() {
    const QString path = config_path();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        Config fresh;
        fresh.save();
        return fresh;
    }

    Config record;
    const std::optional<QString> damage = read_settings(path, record);
    if (!damage) {
        if (record._migrate_categories()) {
            // The file itself was read: a failed save leaves it in place with
            // its old content, and the migrated values are used in memory.
            try {
                record.save();
            } catch (const WriteError& e) {
                log::get("config")->error("config.json migriert, aber nicht gespeichert: {}", e.what());
            }
        }
        return record;
    }

    const QString aside = set_aside(path, QStringLiteral("config.defekt-"), QStringLiteral(".json"));
    QString warning = *damage + QStringLiteral(" → ") + QDir::toNativeSeparators(aside.isEmpty() ? path : aside);
    log::get("config")->error("config.json defekt: {}", warning.toStdString());

    Config result;
    Config backup;
    if (!read_settings(path + QStringLiteral(".bak"), backup)) {
        backup._migrate_categories();
        result = std::move(backup);
        warning += QStringLiteral(" (letzte Sicherung geladen)");
        // Written at once, so the next start does not fall back to the
        // defaults while the good values sit only in the backup. With no
        // settings file left to copy, the backup keeps its bytes; a damaged
        // file that could not be moved would be copied over it, so then
        // nothing is written.
        if (!aside.isEmpty()) {
            try {
                result.save();
                log::get("config")->info("config.json aus der Sicherung wiederhergestellt");
            } catch (const WriteError& e) {
                log::get("config")->error("config.json aus der Sicherung nicht gespeichert: {}", e.what());
            }
        }
    }
    result.load_warning = warning;
    return result;
}

Config& get_config() {
    if (!g_config) {
        g_config = std::make_unique<Config>(Config::load());
        publish_recognition_settings(*g_config);
    }
    return *g_config;
}

void reset_config_for_tests() {
    g_config.reset();
    std::lock_guard lock(g_snapshot_mutex);
    g_snapshot.reset();
}

// ---- Recognition snapshot ---------------------------------------------------

std::shared_ptr<const RecognitionSettings> recognition_settings() {
    {
        std::lock_guard lock(g_snapshot_mutex);
        if (g_snapshot) return g_snapshot;
    }
    // First use before the settings were loaded: loading publishes. Readers
    // of a pool get here side by side, and on a first start the load writes
    // the settings file: one loads, the others wait and take its snapshot.
    static std::mutex first_use;
    std::lock_guard once(first_use);
    {
        std::lock_guard lock(g_snapshot_mutex);
        if (g_snapshot) return g_snapshot;
    }
    publish_recognition_settings(get_config());
    std::lock_guard lock(g_snapshot_mutex);
    return g_snapshot;
}

RecognitionSettings recognition_settings_of(const Config& c) {
    RecognitionSettings s;
    s.vendor_rules = c.vendor_rules;
    s.categories = c.categories;
    s.mwst_rates = c.mwst_rates;
    s.currencies = c.currencies;
    s.ocr_language = c.ocr_language;
    s.ocr_dpi = c.ocr_dpi;
    return s;
}

void publish_recognition_settings(const Config& c) { publish_recognition_settings(recognition_settings_of(c)); }

void publish_recognition_settings(RecognitionSettings settings) {
    auto s = std::make_shared<const RecognitionSettings>(std::move(settings));
    std::lock_guard lock(g_snapshot_mutex);
    g_snapshot = std::move(s);
}

}  // namespace belvaro
