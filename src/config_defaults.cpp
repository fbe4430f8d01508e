// The default lists of the settings and the migration of categories and vendor
// rules written by earlier releases.
#include "config.h"

namespace belvaro {

// A fresh config stores the categories in this order. The last seven are repeated in
// NEW_CATEGORIES_64, so a list holding just the first nine grows at migration to exactly this
// order. The fee category is taken from the constant the migration looks for, so a default list
// already contains it.
const std::array<const char*, 16> DEFAULT_CATEGORIES = {
    "Verpflegung",   "Öffentliche Verkehrsmittel", "Parken",           "Bewirtung",
    "Büromaterial",  "Andere",                     "Übernachtung",     "Fahrzeugaufwand",
    FEE_CATEGORY,    "Treibstoff",                 "Porto",            "Telefon/Internet",
    "Informatik/Software", "Weiterbildung",        "Fachliteratur",    "Kundengeschenke",
};

// Config::load runs the migration, which appends each of these that the list lacks, so one the
// user removed is back after the next load. A name changed here must change in DEFAULT_CATEGORIES
// too, or fresh settings gain an extra category when they are next loaded.
const std::array<const char*, 7> NEW_CATEGORIES_64 = {
    "Treibstoff", "Porto", "Telefon/Internet", "Informatik/Software", "Weiterbildung", "Fachliteratur", "Kundengeschenke",
};

// Every rate used in DEFAULT_VENDOR_RULES is one of these four.
const std::array<double, 4> DEFAULT_MWST_RATES = {8.1, 3.8, 2.6, 0.0};

const std::array<const char*, 4> DEFAULT_CURRENCIES = {"CHF", "EUR", "USD", "GBP"};

// First match wins: a retailer's restaurant and take-away rules stand before
// its general rule, and the general restaurant rule (empty name: the vendor is
// read from the receipt) stands last.
const std::array<DefaultVendorRule, 18> DEFAULT_VENDOR_RULES = {{
    {R"re(COOP\s+RESTAURANT|coop\s+restaurant)re", "Coop Restaurant", "Verpflegung", 8.1},
    {R"re(COOP\s+TO\s+GO|coop\s+to\s+go)re", "Coop to go", "Verpflegung", 2.6},
    {R"re(\bCOOP\b|\bcoop\b|F[üu]r\s*mich\s*und\s*dich|mich\s*und\s*dich)re", "Coop", "Verpflegung", 2.6},
    {R"re(M-RESTAURANT|migros\s+restaurant)re", "Migros Restaurant", "Verpflegung", 8.1},
    {R"re(\bMIGROS\b|\bMigros\b)re", "Migros", "Verpflegung", 2.6},
    {R"re(\bSBB\b|\bCFF\b|\bFFS\b)re", "SBB", "Öffentliche Verkehrsmittel", 8.1},
    {R"re(\bZVV\b)re", "ZVV", "Öffentliche Verkehrsmittel", 8.1},
    {R"re(POST\s*CH|Post\s*CH|PostPac)re", "Post CH", "Porto", 8.1},
    {R"re(PARK\s*ING|PARK(?:ING|HAUS)|Parkhaus|Parkplatz)re", "Parking", "Parken", 8.1},
    {R"re(Flughafen\s+Z(ü|u)rich)re", "Flughafen ZRH", "Parken", 8.1},
    {R"re(KELLER\s+RECYCLING|recycling|Brings)re", "Recycling", "Andere", 8.1},
    {R"re(JYSK)re", "JYSK", "Andere", 8.1},
    {R"re(GZO|Spital\s+Wetzikon)re", "GZO Spital", "Verpflegung", 8.1},
    {R"re(FOODIES|Selecta)re", "Selecta", "Verpflegung", 2.6},
    {R"re(Swisscard|UBS\s+e[- ]?banking|UBSSwitzerland|UBS\s+Switzerland)re", "Kreditkarten-Zahlung", "Andere", 0.0},
    {R"re(Hotel|Übernachtung)re", "Hotel", "Übernachtung", 3.8},
    {R"re(Tankstelle|\bShell\b|\bBP\b|\bEsso\b|Migrol)re", "Tankstelle", "Treibstoff", 8.1},
    {R"re(Restaurant|Gasthaus|Gasthof|Pizzeria|Trattoria|Caf[eé]\b|Bistro|Brasserie)re", "", "Verpflegung", 8.1},
}};

// Each name is looked up once per run, so a new_name must not be another row's old_name: the
// second step would have to wait for the next load.
const std::array<CategoryRename, 4> CATEGORY_RENAMES = {{
    {"Verflegung", "Verpflegung"},
    {"Öffentlicheverkersmittel", "Öffentliche Verkehrsmittel"},
    {"Bewirschaftung", "Bewirtung"},
    {"Auto aufwände", "Fahrzeugaufwand"},
}};

// Both name and category must match, so a rule the user moved to another category stays there. The
// comparison comes after CATEGORY_RENAMES: a "Tankstelle" rule stored under "Auto aufwände" first
// becomes "Fahrzeugaufwand" and then "Treibstoff", in one run.
const std::array<RuleCategoryUpgrade, 2> RULE_CATEGORY_UPGRADES = {{
    {"Tankstelle", "Fahrzeugaufwand", "Treibstoff"},
    {"Post CH", "Büromaterial", "Porto"},
}};

// Compared as whole text, not run as a regex, so a pattern the user edited is kept. Each
// new_pattern equals the text in DEFAULT_VENDOR_RULES; change both together. The added \b keeps
// "BP" or "Shell" from matching inside a longer word.
const std::array<RulePatternUpgrade, 2> RULE_PATTERN_UPGRADES = {{
    {R"re(\bCOOP\b|\bcoop\b)re", R"re(\bCOOP\b|\bcoop\b|F[üu]r\s*mich\s*und\s*dich|mich\s*und\s*dich)re"},
    {R"re(Tankstelle|Shell|BP|Esso|Migrol)re", R"re(Tankstelle|\bShell\b|\bBP\b|\bEsso\b|Migrol)re"},
}};

namespace {

template <std::size_t N>
QStringList string_list(const std::array<const char*, N>& table) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(N));
    for (const char* s : table) out.append(QString::fromUtf8(s));
    return out;
}

// A rule's text value, "" when missing or not a text.
QString rule_text(const VendorRule& rule, const char* key) {
    auto it = rule.find(key);
    if (it == rule.end() || !it->is_string()) return QString();
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

std::vector<VendorRule> default_vendor_rules() {
    std::vector<VendorRule> out;
    out.reserve(DEFAULT_VENDOR_RULES.size());
    for (const DefaultVendorRule& r : DEFAULT_VENDOR_RULES) {
        // The keys go in in the same order clean_rule uses. An empty name is stored as "", not
        // left out.
        VendorRule rule = ojson::object();
        rule["pattern"] = r.pattern;
        rule["name"] = r.name;
        rule["category"] = r.category;
        rule["mwst"] = r.mwst;
        out.push_back(std::move(rule));
    }
    return out;
}

QStringList default_categories() { return string_list(DEFAULT_CATEGORIES); }
std::vector<double> default_mwst_rates() { return {DEFAULT_MWST_RATES.begin(), DEFAULT_MWST_RATES.end()}; }
QStringList default_currencies() { return string_list(DEFAULT_CURRENCIES); }

QString migrate_category(const QString& name) {
    for (const CategoryRename& r : CATEGORY_RENAMES)
        if (name == QString::fromUtf8(r.old_name)) return QString::fromUtf8(r.new_name);
    return name;
}

// Works through the categories first, then the rules. A second run on its own result changes
// nothing and returns false, so load does not write an already migrated file again.
bool Config::_migrate_categories() {
    bool changed = false;
    QStringList fresh;
    for (const QString& category : categories) {
        const QString current = migrate_category(category);
        if (current != category) changed = true;
        // Old and new spelling can both be in the list: "Verflegung" and "Verpflegung" end as one
        // entry, at the place of the first.
        if (!fresh.contains(current)) fresh.append(current);
    }
    if (!fresh.contains(QString::fromUtf8(FEE_CATEGORY))) {
        fresh.append(QString::fromUtf8(FEE_CATEGORY));
        changed = true;
    }
    // Appended at the end, so the user's own order stays. An empty list ends up with eight
    // entries: the fee category and these seven.
    for (const char* name : NEW_CATEGORIES_64) {
        if (!fresh.contains(QString::fromUtf8(name))) {
            fresh.append(QString::fromUtf8(name));
            changed = true;
        }
    }
    categories = fresh;

    for (VendorRule& rule : vendor_rules) {
        // A rule without a "category" reads as "" here; migrate_category("")
        // is "" and no upgrade names "", so such a rule gains no key.
        QString category = rule_text(rule, "category");
        const QString current = migrate_category(category);
        if (current != category) {
            rule["category"] = current;
            // Keeps the local copy in step, because the upgrade loop below compares it and not the
            // rule.
            category = current;
            changed = true;
        }
        const QString name = rule_text(rule, "name");
        for (const RuleCategoryUpgrade& u : RULE_CATEGORY_UPGRADES) {
            if (name == QString::fromUtf8(u.name) && category == QString::fromUtf8(u.category)) {
                rule["category"] = u.new_category;
                changed = true;
                break;
            }
        }
        const QString pattern = rule_text(rule, "pattern");
        // A rule without a pattern reads as "" and matches no row, so it gains no key.
        for (const RulePatternUpgrade& u : RULE_PATTERN_UPGRADES) {
            if (pattern == QString::fromUtf8(u.old_pattern)) {
                rule["pattern"] = u.new_pattern;
                changed = true;
                break;
            }
        }
    }
    return changed;
}

}  // namespace belvaro
