/*
 * Checks how account templates are read from a folder of CSV files and applied to a client. The
 * index vorlagen.csv names the templates by id, and an id leads to the file of that name in the
 * same folder. The tests write small files into a folder of their own and read them back through
 * the index, the raw rows, the parsed chart and finally the client, while one test goes through
 * the shipped folder. The folder and the language are program-wide settings, so a test that
 * changes them must put them back. Bad input is expected to raise a typed error and leave the
 * client as it was.
 */
#include "i18n.h"
#include "paths.h"
#include "workspace/workspace_errors.h"
#include "workspace/client.h"
#include "workspace/templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ws = belvaro::workspace;

namespace {

// A failed assertion ends this helper but not the test calling it, which goes on and reports
// follow-up failures.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Joins the pairs into one string such as [b|Beta DE][a|Alpha DE], so a single comparison covers
// content and order and a failure prints both lists.
std::string show(const std::vector<std::pair<QString, QString>>& list) {
    std::string out;
    for (const auto& [id, name] : list) out += "[" + id.toStdString() + "|" + name.toStdString() + "]";
    return out;
}

std::string show(const std::vector<belvaro::Account>& accounts) {
    std::string out;
    for (const auto& a : accounts) out += "[" + a.number.toStdString() + "|" + a.name.toStdString() + "]";
    return out;
}

// A template folder of the test's own; restores the program's folder and the
// language afterwards.
class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ws::set_templates_dir_for_tests(dir.path());
    }
    void TearDown() override {
        ws::set_templates_dir_for_tests(QString());
        belvaro::set_language(QStringLiteral("de"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(Templates, ListInIndexOrderWithEnglishNamesAndFallback) {
    // Two of the four entries must drop out: "fehlt" has no file, and "../a" leads out of the
    // folder although a file exists there. The empty English name of "a" tests the fallback to the
    // German one.
    write_file(path("vorlagen.csv"), "id;Name;Name EN\n"
                                     "b;Beta DE;Beta EN\n"
                                     "fehlt;Fehlt;Missing\n"
                                     "../a;Ausserhalb;Outside\n"
                                     "a;Alpha DE;\n");
    write_file(path("a.csv"), "Konto;Bezeichnung\n");
    write_file(path("b.csv"), "Konto;Bezeichnung\n");
    write_file(dir.filePath("../a.csv"), "Konto;Bezeichnung\n");  // beside the folder: never listed
    EXPECT_EQ(show(ws::list_templates()), "[b|Beta DE][a|Alpha DE]");
    belvaro::set_language(QStringLiteral("en"));
    EXPECT_EQ(show(ws::list_templates()), "[b|Beta EN][a|Alpha DE]");
    QFile::remove(dir.filePath("../a.csv"));
}

TEST_F(Templates, IndexFailuresRaise) {
    try {
        // The folder is still empty here, so the index itself is missing and the error carries its
        // path.
        ws::list_templates();
        FAIL() << "a missing index must raise";
    } catch (const ws::NotFoundError& e) {
        EXPECT_EQ(e.message(), path("vorlagen.csv"));
    }
    // An index without an id column cannot name a template and is a format error, not an empty
    // list.
    write_file(path("vorlagen.csv"), "Name\nA\n");
    EXPECT_THROW(ws::list_templates(), ws::FormatError);
    // The byte 0xfc is a Latin-1 "ü" and not valid UTF-8; it has to be refused rather than read as
    // a replacement character.
    write_file(path("vorlagen.csv"), "id;Name\nx;B\xfc" "ro\n");
    EXPECT_THROW(ws::list_templates(), ws::FormatError);
}

TEST_F(Templates, CsvFormOfTheTemplateFiles) {
    // Packs the accepted variants into one file: a byte order mark, the line ends CR, LF and CRLF
    // mixed, and a quoted cell holding a separator, doubled quotes and a line break. The cell
    // beyond the header is dropped and the empty line skipped, but ";;" counts as a row of empty
    // cells, which makes three rows.
    write_file(path("t.csv"),
               "\xef\xbb\xbf" "Konto;Bezeichnung;Rolle\r"
               "1000;\"Kasse; Haupt\"\"kasse\"\"\nzweite Zeile\";x;überzählig\r"
               "\r\n"
               "1020\r\n"
               ";;\n");
    const auto rows = ws::read_csv(path("t.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value("Konto"), "1000");
    EXPECT_EQ(rows[0].value("Bezeichnung"), "Kasse; Haupt\"kasse\"\nzweite Zeile");
    EXPECT_EQ(rows[0].value("Rolle"), "x");
    EXPECT_EQ(rows[1].value("Konto"), "1020");
    // The short row "1020" is filled up to the header. The key is checked apart from its value, as
    // a missing one could also read as empty.
    EXPECT_TRUE(rows[1].contains("Rolle"));
    EXPECT_EQ(rows[1].value("Rolle"), "");
    EXPECT_EQ(rows[2].value("Konto"), "");
}

TEST_F(Templates, TemplateRowsAndChart) {
    // Columns are found by their header and not by position, so the order is unusual and "Extra"
    // is ignored. Categories are split at the bars and trimmed, and blank ones fall away:
    // "Verpflegung|  |Parken " gives two. The row whose number is only blanks is dropped whole,
    // with its category and role.
    write_file(path("t.csv"), "Rolle;Kategorien;Name EN;Konto;Bezeichnung;Extra\n"
                              "gegenkonto;;Private;2850;Privat;\n"
                              ";Verpflegung|  |Parken ;;6640;Reisespesen;\n"
                              "sammelkonto;Verpflegung;;6700; Übriger Aufwand ;\n"
                              "kreditkarte;Andere;Card;  ;Leer;\n"
                              "unbekannt;;  ;1020;Bank;\n");
    const auto de = ws::read_template("t", false);
    EXPECT_EQ(show(de.accounts), "[2850|Privat][6640|Reisespesen][6700|Übriger Aufwand][1020|Bank]");
    // Verpflegung keeps its first place although a later row replaces its account.
    EXPECT_EQ(de.category_map.keys(), QStringList({"Verpflegung", "Parken"}));
    EXPECT_EQ(de.category_map.value("Verpflegung"), "6700");  // the later row wins
    EXPECT_EQ(de.category_map.value("Parken"), "6640");
    EXPECT_FALSE(de.category_map.contains("Andere"));  // its row has no number
    EXPECT_EQ(de.roles.value("gegenkonto"), "2850");
    EXPECT_EQ(de.roles.value("sammelkonto"), "6700");
    EXPECT_FALSE(de.roles.contains("kreditkarte"));
    // English names where the row has one; a cell of blanks counts as one.
    const auto en = ws::read_template("t", true);
    // Account 1020 ends up without a name: its English cell holds two blanks, which are preferred
    // to "Bank" and then trimmed away.
    EXPECT_EQ(show(en.accounts), "[2850|Private][6640|Reisespesen][6700|Übriger Aufwand][1020|]");
}

TEST_F(Templates, MissingOrUnsafeTemplateIdRaises) {
    try {
        ws::template_rows("nicht_da");
        FAIL() << "a missing template must raise";
    } catch (const ws::NotFoundError& e) {
        EXPECT_EQ(e.message(), QDir(dir.path()).absoluteFilePath("nicht_da.csv"));
    }
    // The file really exists outside the folder, so the error must come from refusing the id and
    // not from failing to find a file. An empty id is refused in the same way.
    write_file(dir.filePath("../ausserhalb.csv"), "Konto;Bezeichnung\n1000;Kasse\n");
    EXPECT_THROW(ws::template_rows("../ausserhalb"), ws::FormatError);
    EXPECT_THROW(ws::template_rows(""), ws::FormatError);
    QFile::remove(dir.filePath("../ausserhalb.csv"));
}

TEST(ShippedTemplates, ListAndMapEveryDefaultCategory) {
    // Found beside the program; the build copies the shipped folder there.
    ws::set_templates_dir_for_tests(QString());
    EXPECT_EQ(ws::templates_dir(), QDir(belvaro::exe_dir()).filePath("vorlagen"));
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("vorlagen");
    EXPECT_TRUE(QFileInfo::exists(QDir(beside).filePath("vorlagen.csv")));
    // Pins the folder whose index was just checked, so the reads below are sure to use it.
    ws::set_templates_dir_for_tests(beside);
    const auto list = ws::list_templates();
    belvaro::Client client;
    // A new client has no template of its own, so the simple mode falls back to the default one
    // and takes its contra and collective accounts.
    client.load_simple();
    EXPECT_EQ(client.template_id, ws::DEFAULT_TEMPLATE);
    EXPECT_EQ(client.contra_account, "2850");
    EXPECT_EQ(client.single_account, "6640");
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.front().first, ws::DEFAULT_TEMPLATE);

    // The default expense categories of the settings: the mapping is looked up
    // by a receipt's category name.
    const QSet<QString> categories = {
        "Verpflegung", "Öffentliche Verkehrsmittel", "Parken", "Bewirtung", "Büromaterial", "Andere",
        "Übernachtung", "Fahrzeugaufwand", "Bank-/Kartengebühren", "Treibstoff", "Porto", "Telefon/Internet",
        "Informatik/Software", "Weiterbildung", "Fachliteratur", "Kundengeschenke"};
    for (const auto& [id, name] : list) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(name.isEmpty());
        // Both languages are read, as an English name of blanks would replace a good German one
        // and leave the account unnamed.
        for (bool english : {false, true}) {
            const auto chart = ws::read_template(id, english);
            // Collects the numbers to find duplicates, and then to check that the categories and
            // roles below point to accounts of this same chart.
            QSet<QString> numbers;
            for (const auto& a : chart.accounts) {
                EXPECT_FALSE(a.name.isEmpty()) << a.number.toStdString();
                EXPECT_FALSE(numbers.contains(a.number)) << a.number.toStdString();
                numbers.insert(a.number);
            }
            EXPECT_TRUE(numbers.contains("1171"));  // the input-VAT account of the closing documents
            const QStringList mapped = chart.category_map.keys();
            // Equality works both ways: a category without an account fails, and so does a
            // misspelled or surplus one, which no receipt would ever match.
            EXPECT_EQ(QSet<QString>(mapped.begin(), mapped.end()), categories);
            for (const auto& [category, number] : chart.category_map) EXPECT_TRUE(numbers.contains(number));
            for (const char* role : {"gegenkonto", "sammelkonto", "gegenkonto_ma", "kreditkarte"}) {
                EXPECT_TRUE(numbers.contains(chart.roles.value(role))) << role;
            }
        }
    }
    // This test runs without the fixture, so it puts the folder back itself.
    ws::set_templates_dir_for_tests(QString());
}

TEST_F(Templates, ApplyingATemplateToAClient) {
    write_file(path("kmu_einzelfirma.csv"), "Konto;Bezeichnung;Name EN;Kategorien;Rolle\n"
                                            "2850;Privat;Private;;gegenkonto\n"
                                            "6640;Reisespesen;;Verpflegung|Parken;sammelkonto\n"
                                            "2290;Spesen MA;Staff expenses;;gegenkonto_ma\n"
                                            "2035;Kreditkarte;Card;;kreditkarte\n");
    write_file(path("ohne_rollen.csv"), "Konto;Bezeichnung;Kategorien\n6500;Büro;Büromaterial\n");

    // The contra account and the category "Alt" are leftovers the template must replace; the
    // vendor mapping is the client's own and must survive.
    belvaro::Client c;
    c.contra_account = "1000";
    c.category_map.set("Alt", "9999");
    c.vendor_map.set("SBB", "6282");
    c.load_template();  // no id anywhere: the default template
    EXPECT_EQ(c.template_id, "kmu_einzelfirma");
    EXPECT_EQ(show(c.accounts), "[2850|Privat][6640|Reisespesen][2290|Spesen MA][2035|Kreditkarte]");
    EXPECT_EQ(c.category_map.keys(), QStringList({"Verpflegung", "Parken"}));
    EXPECT_EQ(c.contra_account, "2850");
    EXPECT_EQ(c.collective_account, "6640");
    EXPECT_EQ(c.employee_contra, "2290");
    EXPECT_EQ(c.card_account, "2035");
    EXPECT_EQ(c.single_account, "");  // stays out of the simple mode
    EXPECT_EQ(c.vendor_map.value("SBB"), "6282");

    belvaro::set_language(QStringLiteral("en"));
    // Called without an id, it now takes the id stored by the first call and not the default.
    c.load_template();  // re-applies its own template, now with English names
    EXPECT_EQ(show(c.accounts), "[2850|Private][6640|Reisespesen][2290|Staff expenses][2035|Card]");

    // This template has no role column at all. The contra account is kept, while the other three
    // role accounts are cleared rather than left pointing to the previous chart.
    c.load_template("ohne_rollen");
    EXPECT_EQ(c.contra_account, "2850");  // no "gegenkonto": kept
    EXPECT_EQ(c.collective_account, "");
    EXPECT_EQ(c.employee_contra, "");
    EXPECT_EQ(c.card_account, "");

    // The simple mode needs one account for everything, so a fixed default steps in where the
    // template names no collective account.
    c.load_simple();  // own template without a collective account
    EXPECT_EQ(c.single_account, ws::DEFAULT_COLLECTIVE);
    // A single account that is already set marks the simple mode: loading replaces it with the new
    // template's collective account, 6640, where the first load had left it empty.
    c.load_template("kmu_einzelfirma");  // a client in the simple mode stays in it
    EXPECT_EQ(c.single_account, "6640");
    EXPECT_EQ(c.category_map.value("Verpflegung"), "6640");
}

TEST_F(Templates, AFailingTemplateLeavesTheClientUnchanged) {
    write_file(path("kaputt.csv"), "Konto;Bezeichnung\n1000;B\xfcro\n");
    belvaro::Client c;
    c.accounts = {{"1000", "Kasse"}};
    c.template_id = "eigene";
    // A full copy, so a load that fails halfway and has already changed some fields shows up in
    // the comparison at the end.
    const belvaro::Client before = c;
    try {
        c.load_template();
        FAIL() << "a missing template must raise";
    } catch (const ws::NotFoundError& e) {
        EXPECT_EQ(e.message(), QDir(dir.path()).absoluteFilePath("eigene.csv"));
    }
    // Here the file is found but its name column is not valid UTF-8, so the failure comes later,
    // while the content is being read.
    EXPECT_THROW(c.load_simple("kaputt"), ws::FormatError);
    // An id stored in the client gets the same check as one passed in, so a client cannot lead the
    // reader out of the folder.
    c.template_id = "../../etc/passwd";
    EXPECT_THROW(c.load_template(), ws::FormatError);
    // Puts back the id this test changed itself; a difference that remains would come from the
    // failed loads.
    c.template_id = "eigene";
    EXPECT_TRUE(c == before);
}
