// The recognition and general settings driven through their widgets; what
// counts is what lands in "config.json" and in the recogniser's copies.
#include "extractor/vendor.h"
#include "settings_fixture.h"
#include "ui/pages/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <array>
#include <vector>

using namespace belvaro;
using belvaro::testing::file_bytes;

namespace {

using Row = std::array<const char*, 4>;

// Fills the settings page's widgets, clicks its buttons by object name and compares the result
// with the file on disk, the config in memory and the recogniser's copies. A page takes its values
// from the config when it is made, so a test stores and saves what it needs before make_page. A
// good save cleans the typed values on their way to the file but leaves the widgets as typed; a
// refused one must leave file, config and recogniser alone.
std::string s(const QString& t) { return t.toStdString(); }

// Reads the file and not get_config(), so a value that reached memory but was never written fails
// the test. An absent or empty file is a parse error, which is why SetUp saves once first.
ojson stored() {
    const QByteArray bytes = file_bytes(Config::config_path());
    return ojson::parse(bytes.constData(), bytes.constData() + bytes.size());
}

// Replaces the whole table with the texts as typed. The columns are pattern, name, category and
// rate; the table owns the new items.
void set_rows(ui::SettingsPage& page, const std::vector<Row>& rows) {
    page.v_table->setRowCount(0);
    for (const Row& row : rows) {
        const int r = page.v_table->rowCount();
        page.v_table->insertRow(r);
        for (int c = 0; c < 4; ++c) page.v_table->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(row[c])));
    }
}

void set_list(QListWidget* list, const QStringList& texts) {
    list->clear();
    for (const QString& t : texts) list->addItem(t);
}

// Looks for the button below root, so the general section's buttons are sought from page->general.
// ASSERT_NE leaves just this helper: a missing button is recorded as a failure, but the calling
// test runs on.
void click(QWidget* root, const char* name) {
    auto* button = root->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

class SettingsPageTest : public belvaro::testing::SettingsSandbox {
protected:
    // The base class sets up first; the save then puts a file in place for the tests that compare
    // its bytes before and after.
    void SetUp() override {
        SettingsSandbox::SetUp();
        get_config().save();
    }
    // Page and general section are both shown, since the simulated mouse clicks go to buttons in
    // either of them.
    std::unique_ptr<ui::SettingsPage> make_page() {
        auto page = std::make_unique<ui::SettingsPage>();
        page->show();
        page->general->show();
        return page;
    }
};

TEST_F(SettingsPageTest, SaveStoresTheCleanedFormOfEveryList) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        QStringList rates, currencies;
        const char* rules_json;
        const char* rates_json;
        const char* currencies_json;
    };
    // In the first case the row without a pattern is dropped although it has a name and a rate. "
    // coop " is trimmed, its empty category becomes "Andere" and its empty rate 0.0. In the rate
    // list "8,1" and " 8.1% " both give 8.1, and the duplicate stays. In the second case "%"
    // counts as blank; rules and rates may end up empty, but an empty currency list becomes CHF.
    const std::vector<Case> cases = {
        {"rows and lists cleaned",
         {{"", "Ohne Muster", "Reise", "7"}, {" coop ", " Coop ", "", ""}, {"migros", "Migros", "Lebensmittel", "8,1"}},
         {"8,1", " 8.1% ", "", "2.6"},
         {"eur", " chf ", "  "},
         R"([{"pattern":"coop","name":"Coop","category":"Andere","mwst":0.0},)"
         R"({"pattern":"migros","name":"Migros","category":"Lebensmittel","mwst":8.1}])",
         "[8.1,8.1,2.6]",
         R"(["EUR","CHF"])"},
        {"nothing left", {}, {" ", "%"}, {""}, "[]", "[]", R"(["CHF"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = make_page();
        set_rows(*page, c.rows);
        set_list(page->l_mwst_rates, c.rates);
        set_list(page->l_currencies, c.currencies);
        click(page.get(), "SettingsSave");
        const ojson j = stored();
        EXPECT_EQ(j["vendor_rules"], ojson::parse(c.rules_json));
        EXPECT_EQ(j["mwst_rates"], ojson::parse(c.rates_json));
        EXPECT_EQ(j["currencies"], ojson::parse(c.currencies_json));
        // The table and the list show the rate as typed until the next reload.
        if (!c.rows.empty()) {
            // Row 2 is the migros rule: it still stands third, because the save leaves the row
            // without a pattern out of the file but not out of the table.
            EXPECT_EQ(s(page->v_table->item(2, 3)->text()), "8,1");
        }
    }
}

TEST_F(SettingsPageTest, RefusedSaveReportsTheFirstProblemAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        QStringList rates;
        const char* message;  // start of the text in info
    };
    // A per-cent sign is refused in the table, though the rate list accepts it. "nan" and "inf"
    // are refused although number parsers commonly take them. "1,2,3" is reported as "1.2.3", the
    // text after its comma became a point. Row numbers in messages start at 1 and count rows
    // without a pattern, so "(" below such a row is in row 3. With faults in both, the table's is
    // reported before the list's.
    const std::vector<Case> cases = {
        {"per-cent sign in the table", {{"coop", "", "", "8.1%"}}, {}, "Ungültiger MWST-Satz: 8.1%"},
        {"nan in the table", {{"coop", "", "", "nan"}}, {}, "Ungültiger MWST-Satz: nan"},
        {"inf in the list", {}, {"8.1", "inf"}, "Ungültiger MWST-Satz: inf"},
        {"comma kept out of the list message", {}, {"1,2,3"}, "Ungültiger MWST-Satz: 1.2.3"},
        {"rate of row 1 before the pattern of row 3",
         {{"ok", "", "", "x"}, {"fine", "", "", ""}, {"(", "", "", ""}},
         {},
         "Ungültiger MWST-Satz: x"},
        {"rows without pattern are counted", {{"ok", "", "", ""}, {"", "", "", ""}, {"(", "", "", ""}}, {},
         "Ungültiges Muster in Zeile 3: "},
        {"table before the list", {{"a[", "", "", ""}}, {"zz"}, "Ungültiges Muster in Zeile 1: "},
    };
    // The three states are taken once, before the loop: a change that slips through in one case
    // also shows in the cases after it.
    const QByteArray before = file_bytes(Config::config_path());
    const auto snapshot = recognition_settings();
    const auto constants = extractor::module_constants();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = make_page();
        QSignalSpy saved(page.get(), &ui::SettingsPage::saved);
        // A marker text: the refusal must appear in info and leave g_info alone, even though the
        // general section's button is the one clicked.
        page->g_info->setText(QStringLiteral("vorher"));
        set_rows(*page, c.rows);
        set_list(page->l_mwst_rates, c.rates);
        // A valid change beside the faulty one. If the save took over the general values before
        // checking the lists, ocr_dpi would be 200 below instead of 300.
        page->s_dpi->setValue(200);
        // The general section's button runs the same checked save.
        click(page->general, "GeneralSave");
        // The start alone is compared, as the pattern messages go on after the colon with the
        // details of the error.
        EXPECT_TRUE(page->info->text().startsWith(QString::fromUtf8(c.message))) << s(page->info->text());
        EXPECT_EQ(s(page->g_info->text()), "vorher");
        EXPECT_EQ(saved.count(), 0);
        EXPECT_EQ(file_bytes(Config::config_path()), before);
        EXPECT_EQ(get_config().ocr_dpi, 300);
        EXPECT_EQ(recognition_settings(), snapshot);
        EXPECT_EQ(extractor::module_constants(), constants);
    }
}

TEST_F(SettingsPageTest, GoodSaveConfirmsRefreshesTheRecogniserAndKeepsTheTypedText) {
    auto page = make_page();
    QSignalSpy saved(page.get(), &ui::SettingsPage::saved);
    // The blank entry must vanish and " Reise " lose its spaces in the recogniser's copies, while
    // the list widget keeps the spaces.
    set_list(page->l_categories, {" Reise ", "", "Essen"});
    set_list(page->l_mwst_rates, {"8,1", "0"});
    set_list(page->l_currencies, {"eur"});
    click(page.get(), "SettingsSave");
    EXPECT_EQ(s(page->info->text()), "Einstellungen gespeichert.");
    EXPECT_EQ(s(page->g_info->text()), "Einstellungen gespeichert.");
    EXPECT_EQ(saved.count(), 1);
    const auto constants = extractor::module_constants();
    EXPECT_EQ(constants->CATEGORIES, (QStringList{"Reise", "Essen"}));
    // The typed order is kept, and 0 is a rate of its own, not a blank to be dropped.
    EXPECT_EQ(constants->MWST_RATES, (std::vector<double>{8.1, 0.0}));
    EXPECT_EQ(recognition_settings()->categories, (QStringList{"Reise", "Essen"}));
    EXPECT_EQ(s(page->l_categories->item(0)->text()), " Reise ");
    EXPECT_EQ(s(page->l_currencies->item(0)->text()), "eur");
}

TEST_F(SettingsPageTest, RuleTableActions) {
    auto page = make_page();
    set_rows(*page, {{"a", "", "", ""}, {"b", "", "", ""}, {"c", "", "", ""}, {"d", "", "", ""}});
    // Joins the pattern column into one word, so that the order of the rows can be compared at a
    // glance.
    const auto patterns = [&] {
        QStringList out;
        for (int r = 0; r < page->v_table->rowCount(); ++r) out << page->v_table->item(r, 0)->text();
        return out.join(QString());
    };

    // Moves: no current row, first up, last down do nothing; a moved rule stays current.
    page->v_table->setCurrentIndex(QModelIndex());
    click(page.get(), "VendorDown");
    EXPECT_EQ(s(patterns()), "abcd");
    page->v_table->setCurrentCell(0, 1);
    click(page.get(), "VendorUp");
    EXPECT_EQ(s(patterns()), "abcd");
    // Two presses carry "a" from row 0 to row 2: abcd, bacd, bcad. This works only if the current
    // row follows the moved rule; if it stayed at 0, the second press would swap the two back to
    // abcd.
    click(page.get(), "VendorDown");
    click(page.get(), "VendorDown");
    EXPECT_EQ(s(patterns()), "bcad");
    EXPECT_EQ(page->v_table->currentRow(), 2);
    page->v_table->setCurrentCell(3, 0);
    click(page.get(), "VendorDown");
    EXPECT_EQ(s(patterns()), "bcad");

    // Three selected rows go at once.
    page->v_table->clearSelection();
    // Select adds to the selection, so the three rows gather. In bcad they are b, c and d.
    // Deleting by the old numbers from the top would go wrong: without row 0 it is cad, without
    // row 1 then cd, and row 3 no longer exists.
    for (int r : {0, 1, 3}) page->v_table->selectionModel()->select(
        page->v_table->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    click(page.get(), "VendorDelete");
    EXPECT_EQ(s(patterns()), "a");

    click(page.get(), "VendorAdd");
    ASSERT_EQ(page->v_table->rowCount(), 2);
    EXPECT_EQ(s(page->v_table->item(1, 2)->text()), "Andere");
    EXPECT_EQ(s(page->v_table->item(1, 3)->text()), "8.1");
    EXPECT_EQ(page->v_table->currentRow(), 1);
    // The pattern cell has its editor open.
    EXPECT_NE(page->v_table->indexWidget(page->v_table->model()->index(1, 0)), nullptr);

    // Nothing of it was saved.
    EXPECT_EQ(stored()["vendor_rules"], config_to_json(Config())["vendor_rules"]);
}

TEST_F(SettingsPageTest, GeneralKeysAreShownWithinTheirBoundsAndSavedAsShown) {
    struct Case {
        const char* what;
        // Puts a value straight into the config, past the widgets' limits, as a file written
        // elsewhere might hold it.
        void (*store)(Config&);
        void (*type)(ui::SettingsPage&);  // may be null
        // Runs after the save and gets both the page and the file's content, so it can check that
        // what is shown is what was stored.
        void (*check)(const ui::SettingsPage&, const ojson&);
    };
    // Several cases type nothing: opening and saving is enough to bring a value within its
    // widget's bounds, 900 dpi to 600 or 12.6 MB to 13. An unknown language falls back to German,
    // whereas an OCR language missing from the items is kept as free text. Left blank, the OCR
    // language becomes "deu" and not the "eng" stored before; a blank file scheme leaves the
    // template the config held.
    const std::vector<Case> cases = {
        {"dpi above the range", [](Config& c) { c.ocr_dpi = 900; }, nullptr,
         [](const ui::SettingsPage& p, const ojson& j) {
             EXPECT_EQ(p.s_dpi->value(), 600);
             EXPECT_EQ(j["ocr_dpi"], 600);
         }},
        {"split size with a fraction", [](Config& c) { c.max_pdf_mb = 12.6; }, nullptr,
         [](const ui::SettingsPage&, const ojson& j) { EXPECT_EQ(j["max_pdf_mb"].get<double>(), 13.0); }},
        {"split size zero", [](Config& c) { c.max_pdf_mb = 0; }, nullptr,
         [](const ui::SettingsPage& p, const ojson& j) {
             EXPECT_EQ(s(p.s_pdfmax->text()), "nie teilen");
             EXPECT_EQ(j["max_pdf_mb"].get<double>(), 0.0);
         }},
        {"unknown language", [](Config& c) { c.language = QStringLiteral("fr"); }, nullptr,
         [](const ui::SettingsPage& p, const ojson& j) {
             EXPECT_EQ(s(p.s_lang->currentText()), "Deutsch");
             EXPECT_EQ(j["language"], "de");
         }},
        {"OCR language not among the items", [](Config& c) { c.ocr_language = QStringLiteral("deu+ita"); }, nullptr,
         [](const ui::SettingsPage& p, const ojson& j) {
             EXPECT_EQ(s(p.s_ocr->currentText()), "deu+ita");
             EXPECT_EQ(j["ocr_language"], "deu+ita");
         }},
        {"empty OCR language", [](Config& c) { c.ocr_language = QStringLiteral("eng"); },
         [](ui::SettingsPage& p) { p.s_ocr->setEditText(QStringLiteral("  ")); },
         [](const ui::SettingsPage&, const ojson& j) { EXPECT_EQ(j["ocr_language"], "deu"); }},
        {"blank file scheme", [](Config& c) { c.filename_template = QStringLiteral("{nr}_{vendor}.pdf"); },
         [](ui::SettingsPage& p) { p.s_file->setText(QStringLiteral("   ")); },
         [](const ui::SettingsPage&, const ojson& j) { EXPECT_EQ(j["filename_template"], "{nr}_{vendor}.pdf"); }},
        {"thresholds grouped with apostrophes", [](Config& c) { c.warn_brutto_high = 1500; },
         [](ui::SettingsPage& p) {
             EXPECT_EQ(s(p.s_warn->text()), "1'500  CHF");
             // The box's inner editor is emptied first, or the keys would be added to the old
             // number. They are sent one at a time, so the box can refuse a single character.
             p.s_warn_hi->findChild<QLineEdit*>()->clear();
             QTest::keyClicks(p.s_warn_hi, QStringLiteral("12'500"));
             p.s_warn->findChild<QLineEdit*>()->clear();
             QTest::keyClicks(p.s_warn, QStringLiteral("1,5"));  // the comma is refused
         },
         [](const ui::SettingsPage& p, const ojson& j) {
             EXPECT_EQ(j["warn_brutto_very_high"].get<double>(), 12'500.0);
             // With the comma refused, "1,5" leaves the digits 1 and 5, hence 15 and not 1.5.
             EXPECT_EQ(j["warn_brutto_high"].get<double>(), 15.0);
             EXPECT_EQ(s(p.s_warn_hi->text()), "12'500  CHF");
         }},
        {"a comma typed into the whole-number boxes", [](Config& c) { c.max_pdf_mb = 12; },
         [](ui::SettingsPage& p) {
             p.s_pdfmax->findChild<QLineEdit*>()->clear();
             QTest::keyClicks(p.s_pdfmax, QStringLiteral("1,5"));  // the comma is refused, not a separator
             p.s_dpi->findChild<QLineEdit*>()->clear();
             QTest::keyClicks(p.s_dpi, QStringLiteral("3,00"));
         },
         [](const ui::SettingsPage& p, const ojson& j) {
             EXPECT_EQ(s(p.s_pdfmax->text()), "15  MB");
             EXPECT_EQ(j["max_pdf_mb"].get<double>(), 15.0);
             EXPECT_EQ(s(p.s_dpi->text()), "300");
             EXPECT_EQ(j["ocr_dpi"], 300);
         }},
        {"switches and thresholds", [](Config& c) { c.warn_brutto_high = 2'000'000; },
         [](ui::SettingsPage& p) {
             p.s_ry->setChecked(true);
             p.s_sig->setChecked(true);
         },
         [](const ui::SettingsPage&, const ojson& j) {
             // The stored 2'000'000 comes back as 1'000'000, the upper bound of the box.
             EXPECT_EQ(j["warn_brutto_high"].get<double>(), 1'000'000.0);
             EXPECT_EQ(j["report_quarter"], false);
             EXPECT_EQ(j["report_year"], true);
             EXPECT_EQ(j["employee_signature"], true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a new config, so nothing a former case stored carries over. The value must
        // be stored before the page is made, because the page fills its widgets from the config.
        reset_config_for_tests();
        c.store(get_config());
        get_config().save();
        auto page = make_page();
        if (c.type) c.type(*page);
        click(page->general, "GeneralSave");
        EXPECT_EQ(s(page->g_info->text()), "Einstellungen gespeichert.");
        c.check(*page, stored());
    }
}

TEST_F(SettingsPageTest, FactoryResetKeepsFolderLanguageAndClientAndNoClientFile) {
    const ClientPtr client = make_client(QStringLiteral("muster-ag"), QStringLiteral("Muster AG"));
    client->fx_rates.set(QStringLiteral("EUR"), 0.95);
    client->output_dir = QStringLiteral("/ablage/muster");
    client->save();
    // Read after the client's own save, as the reference for the last check: the client's rate and
    // folder must outlive the reset byte for byte.
    const QByteArray client_bytes = file_bytes(client->file());

    // The fields that the reset must restore are set away from their defaults, and those it must
    // keep get recognisable values; otherwise a reset that did too little or too much would pass
    // unnoticed.
    Config& cfg = get_config();
    cfg.workspace_dir = workspace;
    cfg.language = QStringLiteral("en");
    cfg.last_client = QStringLiteral("muster-ag");
    cfg.output_root = QStringLiteral("/ablage");
    cfg.categories = {QStringLiteral("Nur eine")};
    cfg.mwst_rates = {};
    cfg.currencies = {QStringLiteral("JPY")};
    cfg.vendor_rules = {};
    cfg.warn_brutto_high = 10;
    cfg.warn_brutto_very_high = 20;
    cfg.save();
    auto page = make_page();
    QSignalSpy saved(page.get(), &ui::SettingsPage::saved);

    const QByteArray before = file_bytes(Config::config_path());
    // First the question is answered with no: it must have been asked once, and file, signal count
    // and widgets stay as they were.
    answer_yes = false;
    click(page.get(), "SettingsReset");
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(s(questions[0]), "Werkseinstellungen|Alle Einstellungen auf Werkseinstellungen zurücksetzen?");
    EXPECT_EQ(file_bytes(Config::config_path()), before);
    EXPECT_EQ(saved.count(), 0);
    // The one entry is the stored JPY, so the widgets were not reloaded with the defaults either.
    EXPECT_EQ(page->l_currencies->count(), 1);

    answer_yes = true;
    click(page.get(), "SettingsReset");
    EXPECT_EQ(saved.count(), 1);
    const ojson j = stored();
    const ojson defaults = config_to_json(Config());
    for (const char* key : {"vendor_rules", "categories", "mwst_rates", "currencies"}) EXPECT_EQ(j[key], defaults[key]) << key;
    EXPECT_EQ(j["warn_brutto_high"].get<double>(), 500.0);
    EXPECT_EQ(j["warn_brutto_very_high"].get<double>(), 1500.0);
    // The output folder is cleared, unlike the workspace folder, the language and the last client
    // checked next.
    EXPECT_EQ(j["output_root"], "");
    EXPECT_EQ(j["workspace_dir"], s(workspace));
    EXPECT_EQ(j["language"], "en");
    EXPECT_EQ(j["last_client"], "muster-ag");
    // The widgets show the defaults again, the recogniser has them.
    EXPECT_EQ(page->l_currencies->count(), int(DEFAULT_CURRENCIES.size()));
    EXPECT_EQ(page->v_table->rowCount(), int(DEFAULT_VENDOR_RULES.size()));
    // Compares the item's language code, not the label shown for it.
    EXPECT_EQ(s(page->s_lang->currentData().toString()), "en");
    EXPECT_EQ(extractor::module_constants()->CATEGORIES, get_config().categories);
    EXPECT_EQ(file_bytes(client->file()), client_bytes);
}

}  // namespace
