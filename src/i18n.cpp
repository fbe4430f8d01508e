/*
 * Translates interface texts, with the German text itself as the lookup key. The chosen language
 * is one atomic index that set_language writes and tr reads. The first lookup loads the JSON files
 * of the other languages into dictionaries that stay unchanged afterwards. tr picks the text,
 * falls back to German when there is no entry, and fills its placeholders through scan, which
 * placeholders() shares. Qt's own texts follow through a separate translator that is swapped on
 * the application's thread.
 */
#include "i18n.h"

#include "json_util.h"
#include "money.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <map>

namespace belvaro {

namespace {

// Holds a valid index at any time, because set_language stores nothing but loop positions or 0;
// get_language relies on this and does no range check.
std::atomic<std::size_t> g_language{0};  // index into LANGUAGES

// ASCII only, so a name with an umlaut such as "{größe}" is no placeholder and stays in the text
// as written.
bool is_name_char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Calls on_text for plain runs and on_name for each "{name}" of `text`.
template <typename OnText, typename OnName>
void scan(const QString& text, OnText on_text, OnName on_name) {
    // For "a {x} b" the brace is at 2 and j stops at 4: on_text gets "a ", on_name gets "x", plain
    // becomes 5, and the last call hands over " b". Runs may be empty.
    const qsizetype n = text.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != QLatin1Char('{')) continue;
        qsizetype j = i + 1;
        while (j < n && is_name_char(text[j])) ++j;
        // "{}", "{a b}" and an unclosed brace stay plain text. The search goes on one character
        // later, so "{{x}" still yields the name x after a literal brace.
        if (j == i + 1 || j >= n || text[j] != QLatin1Char('}')) continue;
        on_text(QStringView(text).mid(plain, i - plain));
        on_name(text.mid(i + 1, j - i - 1));
        plain = j + 1;
        i = j;
    }
    on_text(QStringView(text).mid(plain));
}

QString value_text(const TrValue& value) {
    if (auto i = std::get_if<long long>(&value)) return QString::number(*i);
    if (auto d = std::get_if<double>(&value)) return float_repr_q(*d);
    return std::get<QString>(value);
}

// Failures are reported in out.error instead of thrown. When a value is not a text, the entries
// collected before it stay in the result.
TranslationFile read_file(const QString& path) {
    TranslationFile out;
    out.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("cannot open: ") + file.errorString();
        return out;
    }
    const std::string bytes = file.readAll().toStdString();
    // The parser callback sees every key of the top-level object, also a
    // repeated one, which the parsed object itself would silently merge.
    std::vector<std::string> keys;
    std::string error;
    auto read = parse_json(bytes, &error, [&keys](int depth, nlohmann::json::parse_event_t event, ojson& j) {
        // Depth 1 limits the list to keys of the outermost object; returning true keeps every
        // parsed element.
        if (depth == 1 && event == nlohmann::json::parse_event_t::key) keys.push_back(j.get<std::string>());
        return true;
    });
    if (!read) {
        out.error = QString::fromStdString(error);
        return out;
    }
    const ojson& parsed = *read;
    if (!parsed.is_object()) {
        out.error = QStringLiteral("not a JSON object");
        return out;
    }
    // A key written twice gives two entries here, both with the one text the parsed object kept,
    // so a check can still see the repetition.
    for (const auto& key : keys) {
        const auto& value = parsed.at(key);
        if (!value.is_string()) {
            out.error = QStringLiteral("value of \"%1\" is not a text").arg(QString::fromStdString(key));
            return out;
        }
        out.entries.emplace_back(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return out;
}

using Dictionary = QHash<QString, QString>;

// All dictionaries, read once (thread-safe static initialisation). A key met
// twice keeps its first text; the table checks forbid that case anyway.
const std::map<QString, Dictionary>& dictionaries() {
    static const std::map<QString, Dictionary> all = [] {
        std::map<QString, Dictionary> out;
        for (const auto& language : LANGUAGES) {
            const QString code = QString::fromUtf8(language.code);
            if (code == QLatin1String("de")) continue;  // the source language
            Dictionary& dict = out[code];
            // Files come sorted by name, so when two of them hold the same key, the text of the
            // earlier name wins.
            for (const auto& file : read_translation_files(translation_dir(code)))
                for (const auto& [key, text] : file.entries)
                    if (!dict.contains(key)) dict.insert(key, text);
        }
        return out;
    }();
    return all;
}

}  // namespace

void set_language(const QString& lang) {
    for (std::size_t i = 0; i < LANGUAGES.size(); ++i) {
        if (lang == QLatin1String(LANGUAGES[i].code)) {
            // The index must be stored before the call below, which reads it back through
            // get_language().
            g_language = i;
            install_qt_translations();
            return;
        }
    }
    // An unknown code selects the first language of the table.
    g_language = 0;
    install_qt_translations();
}

void install_qt_translations() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or on another thread, Qt's translator stays as it is until a
    // later call on the application's thread.
    if (!app || QThread::currentThread() != app->thread()) return;
    // The translator is a child of the application and dies with it; QPointer then turns null
    // instead of dangling.
    static QPointer<QTranslator> installed;
    static QString installed_language;
    const QString language = get_language();
    // After a failed load `installed` is null, so the next call tries again even for the same
    // language.
    if (installed && installed_language == language) return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    installed_language = language;
    auto* translator = new QTranslator(app);
    if (translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator)) {
        installed = translator;
    } else {
        delete translator;
    }
}

QString get_language() { return QString::fromUtf8(LANGUAGES[g_language].code); }

QString tr(const QString& german, const TrArgs& values) {
    QString text = german;
    const auto& all = dictionaries();
    if (auto dict = all.find(get_language()); dict != all.end()) {
        if (auto it = dict->second.constFind(german); it != dict->second.constEnd()) text = *it;
    }
    // Without values the text is returned unscanned, so placeholders in it stay visible and
    // nothing is thrown.
    if (values.empty()) return text;
    QString out;
    out.reserve(text.size() + 16);
    // The translated text decides which names are needed: a value it does not mention is ignored,
    // a name without a value throws. Inserted values are not scanned again, so braces inside them
    // stay literal.
    scan(
        text, [&](QStringView plain) { out += plain; },
        [&](const QString& name) {
            for (const auto& v : values) {
                if (v.name == name) {
                    out += value_text(v.value);
                    return;
                }
            }
            throw TrError("tr: no value for {" + name.toStdString() + "} in \"" + text.toStdString() + "\"");
        });
    return out;
}

QString tr(const char* german, const TrArgs& values) { return tr(QString::fromUtf8(german), values); }

// The German text comes first, then each differing translation in table order; one equal to a form
// already listed is left out.
QStringList tr_forms(const QString& german) {
    QStringList forms{german};
    const auto& all = dictionaries();
    for (const auto& language : LANGUAGES) {
        const auto dict = all.find(QString::fromUtf8(language.code));
        if (dict == all.end()) continue;
        if (auto it = dict->second.constFind(german); it != dict->second.constEnd() && !forms.contains(*it))
            forms.append(*it);
    }
    return forms;
}

// Names appear once, in order of first use: "{a} {b} {a}" gives a, b.
QStringList placeholders(const QString& text) {
    QStringList names;
    scan(
        text, [](QStringView) {},
        [&](const QString& name) {
            if (!names.contains(name)) names.append(name);
        });
    return names;
}

QString translation_dir(const QString& lang) { return QStringLiteral(":/i18n/") + lang; }

// A file that fails to read stays in the list with its error set, and a folder without matching
// files gives an empty list.
std::vector<TranslationFile> read_translation_files(const QString& folder) {
    std::vector<TranslationFile> out;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const auto& name : names) out.push_back(read_file(dir.filePath(name)));
    return out;
}

}  // namespace belvaro
