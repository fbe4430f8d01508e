#include "config.h"

#include <mutex>

// Minimal settings store until loading and saving land: defaults in memory.
namespace belvaro {

Config::Config() {
    mwst_rates = {8.1, 3.8, 2.6, 0.0};
    currencies = {QStringLiteral("CHF"), QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP")};
}

void Config::save() { publish_recognition_settings(*this); }
void Config::reset_defaults() { *this = Config(); }

Config& get_config() {
    static Config config;
    return config;
}

namespace {
std::mutex g_snapshot_mutex;
std::shared_ptr<const RecognitionSettings> g_snapshot;
}  // namespace

std::shared_ptr<const RecognitionSettings> recognition_settings() {
    std::lock_guard lock(g_snapshot_mutex);
    if (!g_snapshot) {
        auto s = std::make_shared<RecognitionSettings>();
        const Config& c = get_config();
        s->vendor_rules = c.vendor_rules;
        s->categories = c.categories;
        s->mwst_rates = c.mwst_rates;
        s->ocr_language = c.ocr_language;
        s->ocr_dpi = c.ocr_dpi;
        g_snapshot = s;
    }
    return g_snapshot;
}

void publish_recognition_settings(const Config& c) {
    auto s = std::make_shared<RecognitionSettings>();
    s->vendor_rules = c.vendor_rules;
    s->categories = c.categories;
    s->mwst_rates = c.mwst_rates;
    s->ocr_language = c.ocr_language;
    s->ocr_dpi = c.ocr_dpi;
    std::lock_guard lock(g_snapshot_mutex);
    g_snapshot = std::move(s);
}

}  // namespace belvaro
