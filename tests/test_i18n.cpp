/*
 * Checks the translation dictionaries on disk and the lookup that uses them. The German text is
 * itself the key: tr returns it as it is in German, and in English returns the dictionary's text
 * or, if there is none, the key. The current language is state shared by the whole process, so
 * tests switch it with set_language and the fixture puts German back after each one. Placeholders
 * in braces are filled after the lookup, so both languages must carry the same names. Qt's own
 * button and menu texts must follow the same switch.
 */
#include "i18n.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using belvaro::tr;

namespace {

class I18n : public ::testing::Test {
protected:
    // Several tests end in English, while others expect German before their first set_language;
    // without this reset their results would depend on the order of the tests.
    void TearDown() override { belvaro::set_language(QStringLiteral("de")); }
};

// A set drops order and repeats, so a translation may move a placeholder or use it twice, but may
// not lose or add one.
std::set<QString> placeholder_set(const QString& text) {
    const QStringList names = belvaro::placeholders(text);
    return {names.begin(), names.end()};
}

// Lets texts be compared with plain literals and appear readable in failure messages.
std::string show(const QString& s) { return s.toStdString(); }

}  // namespace

TEST_F(I18n, EveryDictionaryFileIsSoundAndNoKeyIsTranslatedTwice) {
    const auto files = belvaro::read_translation_files(belvaro::translation_dir(QStringLiteral("en")));
    ASSERT_FALSE(files.empty());
    bool has_core = false;
    // Shared by all files, so a key is caught whether it is repeated in one file or in two.
    std::map<QString, QString> first_file;  // key -> file that has it
    for (const auto& file : files) {
        SCOPED_TRACE(show(file.path));
        EXPECT_EQ(show(file.error), "");
        if (file.path.endsWith(QLatin1String("/core.json"))) has_core = true;
        for (const auto& [key, text] : file.entries) {
            // When the key is already there, emplace changes nothing and returns the existing
            // entry, so the message names the file that had it first.
            auto [it, fresh] = first_file.emplace(key, file.path);
            EXPECT_TRUE(fresh) << "key \"" << show(key) << "\" also in " << show(it->second);
            EXPECT_EQ(placeholder_set(key), placeholder_set(text)) << "key \"" << show(key) << "\"";
            EXPECT_FALSE(text.isEmpty()) << "key \"" << show(key) << "\"";
        }
    }
    EXPECT_TRUE(has_core);
}

TEST_F(I18n, ReadingAFileReportsRepeatedKeysAndBadShapes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The ASSERT leaves only this lambda, not the test; a file that could not be written shows up
    // in the count below. The QFile closes at the end of each call, so its bytes are on disk
    // before the folder is read.
    auto write = [&](const char* name, const char* bytes) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // A byte-order mark at the start must not count as an error, and neither does the repeated key
    // at this level.
    write("a.json", "\xEF\xBB\xBF{\"Monat\": \"Month\", \"Jahr\": \"Year\", \"Monat\": \"Moon\"}");
    // Three ways to fail: a list instead of an object, a value that is not text, and JSON that
    // breaks off.
    write("b.json", "[\"Monat\"]");
    write("c.json", "{\"Monat\": 3}");
    write("d.json", "{\"Monat\": ");
    write("e.txt", "not read");
    const auto files = belvaro::read_translation_files(dir.path());
    // Four, because the .txt file is passed over. The indexes below also rely on the files coming
    // back in name order.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(show(files[0].error), "");
    ASSERT_EQ(files[0].entries.size(), 3u);  // the repeated key is kept, so a check can see it
    EXPECT_EQ(files[0].entries[0].first, files[0].entries[2].first);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(files[i].error.isEmpty()) << show(files[i].path);
}

TEST_F(I18n, KnownPairsTranslateInEnglishAndStayGermanInGerman) {
    // Two German sentences that differ only in word order share one English text: keys must be
    // unique, translations need not be.
    const std::pair<const char*, const char*> pairs[] = {
        {"Belege", "Receipts"},
        {"Mai", "May"},
        {"Wird gelesen…", "Reading…"},
        {" – fast fertig", " – almost done"},
        {"Teil", "part"},
        {"Quartalsbericht", "Quarterly_report"},
        {"Jahresbericht", "Annual_report"},
        {"Buchungswährung: <b>{cur}</b>", "Booking currency: <b>{cur}</b>"},
        {"Struktur: Ablage\\<Kunde>\\JJJJ-MM", "Structure: Storage\\<Client>\\YYYY-MM"},
        {"Total {amount} · MWST {vat}", "Total {amount} · VAT {vat}"},
        {"Seit dem Abschluss geändert – Ausgabe bitte neu erzeugen.",
         "Changed since closing – please create the output again."},
        {"Seit dem Abschluss geändert – bitte Ausgabe neu erzeugen.",
         "Changed since closing – please create the output again."},
        {"Unerwarteter Fehler: {err}\n\nIhre Daten sind gespeichert. Details im Protokoll:\n{log}",
         "Unexpected error: {err}\n\nYour data is saved. Details in the log:\n{log}"},
        {"Die Einstellungsdatei war beschädigt und wurde beiseitegelegt: {info}",
         "The settings file was damaged and has been set aside: {info}"},
        {"Der Ordner {path} ist schreibgeschützt. Einstellungen werden stattdessen in {data} gespeichert.",
         "The folder {path} is read-only. Settings are saved in {data} instead."},
        {"✓ Monat abgeschlossen am {date}.", "✓ Month closed on {date}."},
    };
    // Switching for every pair also shows that a lookup in one language leaves nothing behind that
    // would answer in the other.
    for (const auto& [de, en] : pairs) {
        belvaro::set_language(QStringLiteral("en"));
        EXPECT_EQ(show(tr(de)), en);
        belvaro::set_language(QStringLiteral("de"));
        EXPECT_EQ(show(tr(de)), de);
    }
    belvaro::set_language(QStringLiteral("en"));
    EXPECT_EQ(show(tr("Gibt es nicht")), "Gibt es nicht");
    EXPECT_EQ(show(tr("belege")), "belege");  // keys match exactly, case included
    EXPECT_EQ(show(tr("")), "");
}

TEST_F(I18n, EveryFormOfATextWhateverTheLanguageNow) {
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        belvaro::set_language(QString::fromLatin1(language));
        // The German form comes first and the English second, whichever language is set.
        EXPECT_EQ(belvaro::tr_forms(QStringLiteral("Kurs für {cur} eintragen")),
                  (QStringList{QStringLiteral("Kurs für {cur} eintragen"), QStringLiteral("Enter rate for {cur}")}));
        // A translation equal to the German text, and a text no dictionary holds: one form.
        EXPECT_EQ(belvaro::tr_forms(QStringLiteral("April")), QStringList{QStringLiteral("April")});
        EXPECT_EQ(belvaro::tr_forms(QStringLiteral("Gibt es nicht")), QStringList{QStringLiteral("Gibt es nicht")});
    }
}

TEST_F(I18n, LanguageChoice) {
    ASSERT_EQ(belvaro::LANGUAGES.size(), 2u);
    EXPECT_STREQ(belvaro::LANGUAGES[0].code, "de");
    EXPECT_STREQ(belvaro::LANGUAGES[0].name, "Deutsch");
    EXPECT_STREQ(belvaro::LANGUAGES[1].code, "en");
    EXPECT_STREQ(belvaro::LANGUAGES[1].name, "English");
    EXPECT_EQ(show(belvaro::get_language()), "de");
    for (const char* code : {"en", "fr", "", "EN", "de"}) {
        belvaro::set_language(QStringLiteral("en"));
        // English is set just before, so a code that was merely ignored would leave "en" and fail.
        // Unknown, empty and wrongly cased codes must lead to German: "EN" gives "de".
        belvaro::set_language(QString::fromUtf8(code));
        EXPECT_EQ(show(belvaro::get_language()), std::string(code) == "en" ? "en" : "de") << code;
    }
}

// Qt's own texts (standard buttons, the context menu of a text field) follow
// the interface language, back and forth.
TEST_F(I18n, QtOwnTextsFollowTheLanguage) {
    struct Case {
        const char* lang;
        const char* cancel;
        const char* yes;
        const char* no;
        const char* undo;
    };
    // German comes twice, so the last round shows that English texts are given up again.
    for (const Case& c : {Case{"de", "Abbrechen", "&Ja", "&Nein", "&Rückgängig"}, Case{"en", "Cancel", "&Yes", "&No", "&Undo"},
                          Case{"de", "Abbrechen", "&Ja", "&Nein", "&Rückgängig"}}) {
        belvaro::set_language(QString::fromUtf8(c.lang));
        // The widgets are built anew in each round, after the switch; the test says nothing about
        // relabelling ones already open.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(show(buttons.button(QDialogButtonBox::Cancel)->text()), c.cancel) << c.lang;
        QMessageBox question(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(show(question.button(QMessageBox::Yes)->text()), c.yes) << c.lang;
        EXPECT_EQ(show(question.button(QMessageBox::No)->text()), c.no) << c.lang;
        QLineEdit field;
        // Qt hands the ownership of this menu to the caller.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        ASSERT_FALSE(menu->actions().isEmpty());
        // The action text may carry its shortcut after a tab, so only the part before the tab is
        // compared.
        EXPECT_EQ(show(menu->actions().first()->text().section(QLatin1Char('\t'), 0, 0)), c.undo) << c.lang;
    }
}

TEST_F(I18n, PlaceholdersAreFilledInOnePass) {
    EXPECT_EQ(show(tr("{n} Belege", {{"n", 3}})), "3 Belege");
    belvaro::set_language(QStringLiteral("en"));
    EXPECT_EQ(show(tr("{n} Belege", {{"n", 3}})), "3 receipts");
    // Called without values, tr leaves placeholders standing, so a text can show their names to
    // the user. Once values are given, a missing one is an error (see MissingValueThrows).
    EXPECT_EQ(show(tr("{n} Belege")), "{n} receipts");
    EXPECT_EQ(show(tr("Platzhalter: {date} {nr} {vendor} {brutto}")), "Placeholders: {date} {nr} {vendor} {brutto}");
    // In German the texts below are used as written and need no dictionary entry.
    belvaro::set_language(QStringLiteral("de"));

    struct Case {
        const char* text;
        belvaro::TrArgs values;
        const char* expected;
    };
    // A double keeps its decimal point even when whole, so 12.0 gives "12.0" and not "12", and 1LL
    // << 40 needs a full 64-bit integer.
    const Case cases[] = {
        {"{n} nach {period}", {{"n", 2}, {"period", "Mai 2026"}}, "2 nach Mai 2026"},
        {"{a}{b}{a}", {{"a", "x"}, {"b", -7}}, "x-7x"},
        {"{name} und {n}", {{"name", "{n}"}, {"n", 1}}, "{n} und 1"},   // inserted text is not scanned again
        {"Satz {v}", {{"v", 12.5}}, "Satz 12.5"},
        {"Satz {v}", {{"v", 12.0}}, "Satz 12.0"},
        {"Satz {v}", {{"v", 0.1}}, "Satz 0.1"},
        {"Gross {v}", {{"v", 1LL << 40}}, "Gross 1099511627776"},
        {"Ohne Platzhalter", {{"n", 1}}, "Ohne Platzhalter"},             // unused values are ignored
        {"{ n} {} {n:03d} {x", {{"n", 1}}, "{ n} {} {n:03d} {x"},          // not placeholders
        {"Käse {n}€", {{"n", QStringLiteral("ü")}}, "Käse ü€"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(tr(c.text, c.values)), c.expected) << c.text;
}

TEST_F(I18n, MissingValueThrows) {
    // One value of two is not enough: {period} has none, so nothing half filled is returned.
    EXPECT_THROW(tr("{n} nach {period}", {{"n", 2}}), belvaro::TrError);
    belvaro::set_language(QStringLiteral("en"));
    // The surplus "m" would be ignored; it is the unfilled {n} that throws, here in the translated
    // text.
    EXPECT_THROW(tr("{n} Belege", {{"m", 2}}), belvaro::TrError);
}

TEST_F(I18n, UnexpectedErrorTextKeepsItsLineBreaks) {
    const char* key = "Unerwarteter Fehler: {err}\n\nIhre Daten sind gespeichert. Details im Protokoll:\n{log}";
    // An empty value counts as given, so the space after the colon stays and nothing is thrown.
    EXPECT_EQ(show(tr(key, {{"err", ""}, {"log", "/x/belvaro.log"}})),
              "Unerwarteter Fehler: \n\nIhre Daten sind gespeichert. Details im Protokoll:\n/x/belvaro.log");
    belvaro::set_language(QStringLiteral("en"));
    EXPECT_EQ(show(tr(key, {{"err", "kaputt"}, {"log", "/x/belvaro.log"}})),
              "Unexpected error: kaputt\n\nYour data is saved. Details in the log:\n/x/belvaro.log");
}
