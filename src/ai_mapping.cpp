/*
 * Lets an AI assistant propose accounts for a client's categories and vendors, in two halves.
 * build_request() packs the chart, the categories and the vendors found in saved months into JSON
 * for a file or a chat message. parse_response() digs the JSON out of whatever text comes back and
 * turns it into proposals, with a problem text on those that cannot be used; it changes nothing.
 * apply_proposals() checks them again, writes them into the client's two maps and saves. The key
 * names in the request's sample answer must match those parse_response() reads.
 */
#include "ai_mapping.h"

#include "app_version.h"
#include "config.h"
#include "files.h"
#include "i18n.h"
#include "money.h"
#include "project.h"
#include "text/pytext.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <string>

namespace belvaro::ai_mapping {

// Compared with the whole stripped vendor text, case included, so "(neu)" is dropped while "Neu
// AG" stays.
const QStringList IGNORED_VENDORS = {QString(), QString(FAILED_READING), QStringLiteral("Unbekannt"),
                                     QStringLiteral("(neu)"), QStringLiteral("(leer)")};

// The quoted names are keys of the request and of the answer, so they stay untranslated and have
// to change together with the code. An account left empty comes back as a proposal with a problem
// and is not applied.
const LanguageText INSTRUCTIONS{
    "Du bist Buchhaltungs-Assistent. Ordne jede Kategorie und jeden Vendor in dieser Datei dem passenden "
    "Konto aus 'chart_of_accounts' zu. Verwende AUSSCHLIESSLICH Kontonummern, die in 'chart_of_accounts' "
    "vorkommen. Wenn kein Konto passt, lass 'account' leer. Gib bei jedem Eintrag 'confidence' (0.0 bis 1.0) "
    "und eine kurze Begründung 'reason' an. Antworte NUR mit JSON im Format von 'response_format', ohne "
    "weiteren Text.",
    "You are a bookkeeping assistant. Map every category and every vendor in this file to the best matching "
    "account from 'chart_of_accounts'. Use ONLY account numbers that appear in 'chart_of_accounts'. If no "
    "account fits, leave 'account' empty. For each entry give 'confidence' (0.0 to 1.0) and a short "
    "'reason'. Reply with JSON ONLY in the format of 'response_format', no other text."};

const LanguageText CHAT_PROMPT{
    "Bitte bearbeite die folgende Datei gemäss der Anleitung im Feld 'instructions' und antworte nur mit "
    "JSON:",
    "Please process the following file according to the 'instructions' field and reply with JSON only:"};

QString LanguageText::in(const QString& lang) const {
    return QString::fromUtf8(lang == QLatin1String("de") ? de : en);
}

// ---------------------------------------------------------------- request

std::vector<KnownVendor> known_vendors(const Client& client) {
    // vendor -> category -> tally, both in first-met order
    OrderedMap<OrderedMap<int>> tallies;
    for (const auto& [year, month] : client.existing_periods()) {
        const QString state = client.period_state_file(year, month);
        if (!QFileInfo::exists(state)) continue;
        ProjectPtr project;
        try {
            project = Project::load(state);
        } catch (const std::exception&) {
            continue;  // a damaged month adds nothing, and says nothing
        }
        for (const auto& entry : project->entries) {
            const QString vendor = text::strip(entry->vendor);
            if (IGNORED_VENDORS.contains(vendor)) continue;
            tallies[vendor][entry->category] += 1;
        }
    }
    std::vector<KnownVendor> out;
    out.reserve(size_t(tallies.size()));
    for (const auto& [vendor, categories] : tallies) {
        KnownVendor k{vendor, {}, 0};
        int best = 0;
        for (const auto& [category, n] : categories) {
            // Strictly greater, so on a tie the category met first wins. A vendor booked three
            // times as Verpflegung and once as Reise gets Verpflegung and a count of 4.
            if (n > best) {
                best = n;
                k.category = category;
            }
            k.count += n;
        }
        out.push_back(std::move(k));
    }
    // Most frequent vendors first, equal counts by name. The sort is stable, so names that compare
    // equal keep the order in which they were met.
    std::stable_sort(out.begin(), out.end(), [](const KnownVendor& a, const KnownVendor& b) {
        if (a.count != b.count) return a.count > b.count;
        return text::name_less(a.vendor, b.vendor);
    });
    return out;
}

ojson build_request(const Client& client) {
    const QString lang = get_language();
    ojson r = ojson::object();
    r["schema"] = SCHEMA;
    r["instructions"] = INSTRUCTIONS.in(lang);
    r["created"] = now_iso();
    r["tool"] = std::string(product_name) + " " + version;

    ojson chart = ojson::array();
    for (const Account& a : client.accounts) {
        ojson row = ojson::object();
        row["account"] = a.number;
        row["name"] = a.name;
        chart.push_back(std::move(row));
    }
    r["chart_of_accounts"] = std::move(chart);

    ojson categories = ojson::array();
    for (const QString& c : get_config().categories) {
        ojson row = ojson::object();
        row["category"] = c;
        row["current_account"] = client.category_map.value(c);
        categories.push_back(std::move(row));
    }
    r["categories"] = std::move(categories);

    ojson vendors = ojson::array();
    for (const KnownVendor& v : known_vendors(client)) {
        ojson row = ojson::object();
        row["vendor"] = v.vendor;
        row["category"] = v.category;
        row["current_account"] = client.vendor_map.value(v.vendor);
        vendors.push_back(std::move(row));
    }
    r["vendors"] = std::move(vendors);

    // The sample rows show the assistant the shape parse_response() reads: name, account,
    // confidence and reason, each row inside an array. The schema value is sent along but not
    // checked on the way back.
    auto example = [](const char* name_key, const char* name, double confidence) {
        ojson row = ojson::object();
        row[name_key] = name;
        row["account"] = "6640";
        row["confidence"] = confidence;
        row["reason"] = "...";
        return ojson::array({row});
    };
    ojson format = ojson::object();
    format["schema"] = SCHEMA;
    format["category_mappings"] = example("category", "Verpflegung", 0.9);
    format["vendor_mappings"] = example("vendor", "SBB", 0.95);
    r["response_format"] = std::move(format);
    return r;
}

QString request_text(const Client& client) { return QString::fromStdString(dump_json(build_request(client))); }

QString chat_text(const Client& client) {
    return CHAT_PROMPT.in(get_language()) + QStringLiteral("\n\n") + request_text(client);
}

QString request_file_name(const Client& client) {
    // A run of characters outside ASCII letters, digits, _ and - becomes one hyphen, which keeps
    // the file name portable: "Müller & Söhne AG" turns into "M-ller-S-hne-AG".
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString name = client.name;
    name.replace(other, QStringLiteral("-"));
    // Hyphens are trimmed before the cut to 30 characters. A name written wholly in Cyrillic, for
    // example, shrinks to nothing here and gets the fallback name below.
    qsizetype from = 0, to = name.size();
    while (from < to && name[from] == u'-') ++from;
    while (to > from && name[to - 1] == u'-') --to;
    name = name.mid(from, to - from).left(30);  // ASCII only by now
    if (name.isEmpty()) name = QStringLiteral("kunde");
    const QDate today = now_local().date;
    return QStringLiteral("ki-abgleich_") + name + u'_' +
           QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day()) +
           QStringLiteral(".json");
}

// ---------------------------------------------------------------- answer

namespace {

QString no_json_message() { return belvaro::tr("In der Antwort wurde kein gültiges JSON gefunden."); }

// Valid JSON text with every array or object that would open a level deeper
// than the house limit replaced by null. One pass, without recursion.
std::string prune_deep(std::string_view text) {
    // Copies the text while counting open brackets outside strings. With a limit of 2, [[[1],2]]
    // comes out as [[null,2]]: the third bracket opens at depth 2, so its value is skipped up to
    // the matching close. Text that is not valid JSON could throw the count off, so the caller has
    // to check it first.
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == '"') in_string = false;
            continue;
        }
        if ((c == '[' || c == '{') && depth == JSON_MAX_DEPTH) {
            // Skip the whole value: it is balanced, the text being valid.
            int inner = 0;
            // Strings are tracked here as well, since a bracket inside one would end the skip too
            // early or too late. On the break, i stands on the closing bracket and the outer loop
            // steps past it.
            bool skip_string = false;
            for (; i < text.size(); ++i) {
                const char d = text[i];
                if (skip_string) {
                    if (d == '\\') ++i;
                    else if (d == '"') skip_string = false;
                } else if (d == '"') {
                    skip_string = true;
                } else if (d == '[' || d == '{') {
                    ++inner;
                } else if ((d == ']' || d == '}') && --inner == 0) {
                    break;
                }
            }
            out += "null";
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') ++depth;
        else if (c == ']' || c == '}') --depth;
        out += c;
    }
    return out;
}

// Parses one candidate through the shared reader. A valid candidate nested
// deeper than the house limit is not refused: its deep values are read as
// null, so a hostile answer still gives its other proposals and nothing
// later walks a deep value.
std::optional<ojson> parse_candidate(const QString& candidate) {
    const std::string bytes = candidate.toStdString();
    std::optional<ojson> j;
    // The depth is checked first, so the parser receives either text within the limit or text
    // already pruned to it. Deep text that is not valid is not pruned and gives no result.
    if (!json_too_deep(bytes)) j = parse_json(bytes);
    else if (ojson::accept(bytes)) j = parse_json(prune_deep(bytes));  // the acceptor does not recurse
    if (j && j->is_object()) return j;
    return std::nullopt;
}

bool is_space(QChar c) { return c.isSpace(); }

// The first "```", optionally "json", white space, "{" … "}", white space,
// "```", with the shortest run between the braces.
std::optional<QString> fenced_candidate(const QString& text) {
    const qsizetype n = text.size();
    const QString fence = QStringLiteral("```");
    qsizetype brace = -1;
    // Steps by one character, not three, so that a fence of four backticks still matches at its
    // last three.
    for (qsizetype p = text.indexOf(fence); p >= 0; p = text.indexOf(fence, p + 1)) {
        qsizetype q = p + 3;
        if (QStringView(text).mid(q, 4) == QLatin1String("json")) q += 4;
        while (q < n && is_space(text[q])) ++q;
        if (q < n && text[q] == u'{') {
            brace = q;
            break;
        }
    }
    if (brace < 0) return std::nullopt;
    // The first "}" after the brace that white space and a fence follow. When
    // there is none, no later opening has one either.
    for (qsizetype r = text.indexOf(u'}', brace + 1); r >= 0; r = text.indexOf(u'}', r + 1)) {
        qsizetype q = r + 1;
        while (q < n && is_space(text[q])) ++q;
        if (QStringView(text).mid(q, 3) == fence) return text.mid(brace, r - brace + 1);
    }
    return std::nullopt;
}

// From the first "{" of the text to the brace that balances it, strings
// skipped.
std::optional<QString> scanned_candidate(const QString& text) {
    // Only the first { is tried. Braces inside strings do not count, so {"a": "}"} is taken whole.
    // When the text ends before the depth is back at 0, as in an answer cut off halfway, there is
    // no candidate.
    const qsizetype start = text.indexOf(u'{');
    if (start < 0) return std::nullopt;
    int depth = 0;
    bool in_string = false, escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == u'\\') escaped = true;
            else if (c == u'"') in_string = false;
        } else if (c == u'"') {
            in_string = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (--depth == 0) return text.mid(start, i - start + 1);
        }
    }
    return std::nullopt;
}

// The pointer leads into the object, so it is valid only while that object lives unchanged.
const ojson* member(const ojson& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString text_of(const ojson* value) { return value ? text::strip(text_form(*value)) : QString(); }

}  // namespace

QString text_form(const ojson& v) {
    // An answer may not keep to the expected types, so other values get a text too: an account
    // sent as the number 6640 becomes "6640" and can be found in the chart.
    switch (v.type()) {
    case ojson::value_t::string: return QString::fromStdString(v.get_ref<const std::string&>());
    case ojson::value_t::number_integer: return QString::number(v.get<std::int64_t>());
    case ojson::value_t::number_unsigned: return QString::number(v.get<std::uint64_t>());
    case ojson::value_t::number_float: return float_repr_q(v.get<double>());
    case ojson::value_t::boolean: return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case ojson::value_t::null: return QStringLiteral("None");
    case ojson::value_t::array: return QStringLiteral("[…]");  // never descends: the value may nest deep
    case ojson::value_t::object: return QStringLiteral("{…}");
    default: return {};
    }
}

ojson _extract_json(const QString& text) {
    // The fenced block is preferred, but one that does not parse is no failure yet: the scan from
    // the first brace gets its turn. Only when both give nothing is the error thrown.
    for (const auto& candidate : {fenced_candidate(text), scanned_candidate(text)}) {
        if (!candidate) continue;
        if (auto j = parse_candidate(*candidate)) return std::move(*j);
    }
    throw InvalidInputError(no_json_message());
}

QString _norm_account(const ojson* value, const QSet<QString>& numbers) {
    // Missing, null, false, 0, empty text and empty containers all mean that no account was
    // proposed. Text needs its own test, because empty() of the JSON type is false for a string of
    // any length.
    if (!value || value->is_null() || (value->is_boolean() && !value->get<bool>()) ||
        (value->is_number() && value->get<double>() == 0.0) || value->empty() ||
        (value->is_string() && value->get_ref<const std::string&>().empty()))
        return {};
    const QString text = text::strip(text_form(*value));
    if (numbers.contains(text)) return text;
    // Three to six leading digits that no further digit follows.
    static const QRegularExpression lead(QStringLiteral("^\\s*(\\d{3,6}(?:\\.\\d+)?)(?!\\d)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    // "6640 Reisespesen" gives 6640 and "1020.01 Bank" gives 1020.01. Seven digits in a row do not
    // match, since a shortened number could hit a wrong account; such text is returned whole and
    // fails the chart check in parse_response().
    const auto m = lead.match(text);
    return m.hasMatch() ? m.captured(1) : text;
}

// Numbers out of range are clamped, so 95 becomes 1.0 and -1 becomes 0.0. A value that is missing,
// unreadable or of another type counts as 0.0.
double conf(const ojson* value) {
    double x = 0.0;
    if (!value) return 0.0;
    if (value->is_number()) x = value->get<double>();
    else if (value->is_boolean()) x = value->get<bool>() ? 1.0 : 0.0;
    else if (value->is_string()) x = parse_decimal(text::strip(QString::fromStdString(value->get<std::string>()))).value_or(0.0);
    return std::clamp(x, 0.0, 1.0);
}

std::vector<Proposal> parse_response(const QString& text, const Client& client) {
    const ojson answer = _extract_json(text);
    const ojson* lists[] = {member(answer, "category_mappings"), member(answer, "vendor_mappings")};
    // One of the two lists is enough, and a key holding null counts as present: it gives no items
    // but no error either.
    if (!lists[0] && !lists[1])
        throw InvalidInputError(
            belvaro::tr("Die Antwort enthält weder 'category_mappings' noch 'vendor_mappings'."));

    QSet<QString> numbers;
    for (const Account& a : client.accounts) numbers.insert(a.number);
    const QStringList& categories = get_config().categories;
    const QSet<QString> category_set(categories.begin(), categories.end());

    std::vector<Proposal> out;
    for (int li = 0; li < 2; ++li) {
        const ojson* list = lists[li];
        if (!list || !list->is_array()) continue;  // null, a number, a text, an object: no items
        const bool is_category = li == 0;
        const char* name_key = is_category ? "category" : "vendor";
        const OrderedMap<QString>& map = is_category ? client.category_map : client.vendor_map;
        QSet<QString> seen;
        for (const ojson& item : *list) {
            if (!item.is_object()) continue;
            Proposal p;
            p.kind = is_category ? KIND_CATEGORY : KIND_VENDOR;
            p.name = text_of(member(item, name_key));
            // The first item for a name wins and later ones are dropped. The set is new for each
            // list, so a category and a vendor may share a name.
            if (p.name.isEmpty() || seen.contains(p.name)) continue;
            seen.insert(p.name);
            p.account = _norm_account(member(item, "account"), numbers);
            p.current = map.value(p.name);
            p.confidence = conf(member(item, "confidence"));
            p.reason = text_of(member(item, "reason"));
            // The first problem found is the one reported, and the item stays in the result with
            // it. Vendor names are accepted as they come, also ones the request did not contain.
            if (is_category && !category_set.contains(p.name))
                p.problem = belvaro::tr("Unbekannte Kategorie");
            else if (p.account.isEmpty())
                p.problem = belvaro::tr("Kein Konto vorgeschlagen");
            else if (!numbers.contains(p.account))
                p.problem = belvaro::tr("Konto {nr} nicht im Kontenplan", {{"nr", p.account}});
            out.push_back(std::move(p));
        }
    }
    return out;
}

int apply_proposals(Client& client, const std::vector<Proposal>& proposals) {
    // Checked again now: the chart or the settings may have changed since.
    QSet<QString> numbers;
    for (const Account& a : client.accounts) numbers.insert(a.number);
    const QStringList& categories = get_config().categories;

    // Copies for the rollback below, so they have to be taken before the first change.
    const OrderedMap<QString> category_before = client.category_map;
    const OrderedMap<QString> vendor_before = client.vendor_map;
    int count = 0;
    for (const Proposal& p : proposals) {
        if (!p.problem.isEmpty()) continue;
        const bool is_category = p.kind == KIND_CATEGORY;
        if (!numbers.contains(p.account) || (is_category && !categories.contains(p.name))) continue;
        OrderedMap<QString>& target = is_category ? client.category_map : client.vendor_map;
        const QString* now = target.find(p.name);
        // A mapping that already holds this account is not counted, so when nothing differs the
        // result is 0 and no save happens.
        if (now && *now == p.account) continue;
        target.set(p.name, p.account);
        ++count;
    }
    if (count > 0) {
        try {
            client.save();
        } catch (...) {
            // What the user was told had failed must not be saved later by
            // another page.
            client.category_map = category_before;
            client.vendor_map = vendor_before;
            throw;
        }
    }
    return count;
}

}  // namespace belvaro::ai_mapping
