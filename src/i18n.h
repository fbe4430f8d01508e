#pragma once
// Interface translation. The German text is the key; a text a dictionary lacks
// is shown in German. Placeholders "{name}" are filled only when values are
// given. The dictionaries are the JSON files compiled in from
// resources/i18n/<code>/*.json, read once on first use.
#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace belvaro {

struct Language {
    const char* code;
    const char* name;  // as shown in the language choice
};

// The interface languages, in the order the language choices list them.
inline constexpr std::array<Language, 2> LANGUAGES{{{"de", "Deutsch"}, {"en", "English"}}};

// Makes `lang` the current language when LANGUAGES lists it, otherwise "de".
// Called once at start-up, before any window exists. When an application
// object exists (and the call comes from its thread), Qt's own texts follow
// at once (install_qt_translations).
void set_language(const QString& lang);

// Qt's own texts (standard buttons, file and input dialogs, the context menus
// of text fields) in the current language: Qt's catalogue "qtbase_<code>" from
// Qt's translations folder replaces the one installed before. A missing
// catalogue leaves Qt's English. Nothing happens without an application
// object or off its thread; the application object's constructor calls it.
void install_qt_translations();
// The current language code ("de" until set_language is called).
QString get_language();

using TrValue = std::variant<long long, double, QString>;

struct TrArg {
    QString name;
    TrValue value;
    TrArg(const char* n, int v) : name(QString::fromUtf8(n)), value(static_cast<long long>(v)) {}
    TrArg(const char* n, long v) : name(QString::fromUtf8(n)), value(static_cast<long long>(v)) {}
    TrArg(const char* n, long long v) : name(QString::fromUtf8(n)), value(v) {}
    TrArg(const char* n, unsigned v) : name(QString::fromUtf8(n)), value(static_cast<long long>(v)) {}
    TrArg(const char* n, unsigned long v) : name(QString::fromUtf8(n)), value(static_cast<long long>(v)) {}
    TrArg(const char* n, double v) : name(QString::fromUtf8(n)), value(v) {}
    TrArg(const char* n, const QString& v) : name(QString::fromUtf8(n)), value(v) {}
    TrArg(const char* n, const char* v) : name(QString::fromUtf8(n)), value(QString::fromUtf8(v)) {}
    TrArg(const char* n, const std::string& v) : name(QString::fromUtf8(n)), value(QString::fromStdString(v)) {}
};

using TrArgs = std::vector<TrArg>;

// A placeholder of the text has no value among the given ones.
class TrError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The text in the current language. With values, every placeholder is filled
// in one pass over the text (an inserted value is never scanned again):
// whole numbers as digits, decimals in their shortest form that reads back
// (12.5, 12.0), texts unchanged; values without a placeholder are ignored and a
// placeholder without a value throws TrError. Without values the text is
// returned as it is, braces and all.
// tr("{n} Belege", {{"n", 3}}) -> "3 Belege" / "3 receipts".
QString tr(const QString& german, const TrArgs& values = {});
QString tr(const char* german, const TrArgs& values = {});

// The text in every language LANGUAGES lists, whatever the language is now:
// German first, then each translation the dictionaries hold, each form once,
// placeholders unfilled. For reading back texts stored in any language.
QStringList tr_forms(const QString& german);

// The placeholder names of a text ("{n} nach {period}" -> n, period), each
// once, in the order they first appear.
QStringList placeholders(const QString& text);

// One dictionary file as read, for checks of the tables.
struct TranslationFile {
    QString path;
    std::vector<std::pair<QString, QString>> entries;  // file order, repeated keys kept
    QString error;                                     // "" when the file is sound
};

// The folder of a language's compiled-in dictionary files (":/i18n/en").
QString translation_dir(const QString& lang);
// Every "*.json" file of a folder, by file name.
std::vector<TranslationFile> read_translation_files(const QString& dir);

}  // namespace belvaro
