// The first-run setup driven offscreen: validation, completion over fresh
// and prepared folders, the chart choices, the portable form of the folder,
// a damaged practice file, and the folder chooser.
#include "pages_fixture.h"
#include "ui/pages/setup_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace belvaro;
using belvaro::pagetest::bytes_of;
using belvaro::pagetest::s;
using belvaro::ui::SetupPage;

namespace {

// Drives the setup page offscreen: the tests fill its fields, click its buttons and compare the
// finished signal, the settings file and the practice folder with what is expected. Answers for
// choosers go into inherited members such as chosen_file and chosen_folder before the click, and
// what was shown is read from questions, criticals and dialogs after it. Each page comes from
// page(), which routes its signal into the list finished. That list outlives the single page, so a
// test that completes setup more than once clears it in between.
class Setup : public pagetest::PagesTest {
protected:
    // The base set-up comes first, then a saved marker value. It gives the settings file known
    // content, so a test can tell an untouched file from a rewritten one.
    void SetUp() override {
        PagesTest::SetUp();
        get_config().last_client = QStringLiteral("vorher");
        get_config().save();
    }
    // Each call destroys the page made before, so a reference from an earlier call must not be
    // used again. Only the root path of the reported workspace is kept.
    SetupPage& page() {
        p = std::make_unique<SetupPage>();
        QObject::connect(p.get(), &SetupPage::finished, [this](const Workspace& w) { finished << w.root; });
        return *p;
    }
    // Asked on each call instead of being stored, because the portable test swaps the environment
    // after SetUp.
    QString config_file() const { return Config::config_path(); }
    std::unique_ptr<SetupPage> p;
    QStringList finished;
};

}  // namespace

TEST_F(Setup, EmptyFieldsAreReportedAndNothingIsWritten) {
    struct Case {
        QString folder, name;
        const char* message;
    };
    const QByteArray before = bytes_of(config_file());
    const QString fresh = tmp.path() + QStringLiteral("/neu");
    // Blanks alone count as empty. In the first case both fields are empty and the folder message
    // is expected, so the folder is checked before the name.
    for (const Case& k : {Case{QString(), QString(), "Bitte Arbeitsordner wählen."},
                          Case{QStringLiteral("  "), QStringLiteral("Muster"), "Bitte Arbeitsordner wählen."},
                          Case{fresh, QStringLiteral("   "), "Bitte Firmennamen eingeben."}}) {
        SetupPage& pg = page();
        pg.folder->setText(k.folder);
        pg.name->setText(k.name);
        pg.b_finish->click();
        EXPECT_EQ(s(pg.error->text()), k.message);
    }
    // Compared after all three attempts, so a write by any one of them shows. The folder typed in
    // the last case must not have been created either.
    EXPECT_EQ(bytes_of(config_file()), before);
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(Setup, CompletionWritesThePracticeTheFirstClientAndTheSettings) {
    // Neither "a" nor "b" exists, so completion has to create the parents too. The suffixes below
    // make siblings such as "kanzlei2", which gives each case a fresh folder.
    const QString nested = tmp.path() + QStringLiteral("/a/b/kanzlei");
    const QString csv = tmp.path() + QStringLiteral("/konten.csv");
    pagetest::write_file(csv, "Konto;Bezeichnung\n1000;Kasse\n6570;Informatik\n");
    struct Case {
        const char* name;
        QString folder;
        int choice;  // 0 simple, 1 template, 2 csv
        QString csv_file;
        const char* single;      // single account of the new client
        std::string chart;       // its account numbers
    };
    // Only the simple choice sets a single account. A cancelled file chooser leaves the CSV choice
    // with the same four accounts as the default, while the real file yields its two data rows,
    // 1000 and 6570, without the header.
    const std::vector<Case> cases = {
        {"default", nested, 0, QString(), "6640", "1000,2850,6500,6640"},
        {"by category", nested + QStringLiteral("2"), 1, QString(), "", "1000,2850,6500,6640"},
        {"csv cancelled", nested + QStringLiteral("3"), 2, QString(), "", "1000,2850,6500,6640"},
        {"csv", nested + QStringLiteral("4"), 2, csv, "", "1000,6570"},
    };
    for (const Case& k : cases) {
        // finished and questions collect across pages; without clearing them the second case would
        // see two completions.
        finished.clear();
        questions.clear();
        chosen_file = k.csv_file;
        SetupPage& pg = page();
        pg.folder->setText(k.folder);
        // The outer blanks must be gone from both the firm name and the client name checked below.
        pg.name->setText(QStringLiteral(" Treuhand Muster "));
        pg.lang->setCurrentIndex(pg.lang->findData(QStringLiteral("en")));
        // The order must match the numbers in Case::choice, which index this array.
        QRadioButton* choice[] = {pg.r_simple, pg.r_template, pg.r_csv};
        choice[k.choice]->setChecked(true);
        pg.b_finish->click();
        // Stops the test here because finished[0] is read next; the page's own error text explains
        // a failure.
        ASSERT_EQ(finished.size(), 1) << k.name << s(pg.error->text());
        EXPECT_EQ(s(finished[0]), s(k.folder)) << k.name;
        const Workspace w = Workspace::open(k.folder);
        EXPECT_EQ(s(w.firm_name), "Treuhand Muster") << k.name;
        const auto clients = w.clients();
        ASSERT_EQ(clients.size(), 1u) << k.name;
        EXPECT_EQ(s(clients[0]->name), "Treuhand Muster") << k.name;
        EXPECT_EQ(s(clients[0]->single_account), k.single) << k.name;
        std::string chart;
        // Joins the numbers in stored order, with a comma before each but the first: "1000", then
        // "1000,6570". The comparison therefore checks order as well as content.
        for (const Account& a : clients[0]->accounts) chart += (chart.empty() ? "" : ",") + s(a.number);
        EXPECT_EQ(chart, k.chart) << k.name;
        EXPECT_TRUE(questions.isEmpty()) << k.name;
        const QByteArray cfg = bytes_of(config_file());
        EXPECT_TRUE(cfg.contains(("\"workspace_dir\": \"" + k.folder + "\"").toUtf8())) << k.name;
        EXPECT_TRUE(cfg.contains("\"output_root\": \"\"")) << k.name;
        EXPECT_TRUE(cfg.contains("\"language\": \"en\"")) << k.name;
        // The marker from SetUp, or the previous case's client, must have been replaced by the new
        // client's id.
        EXPECT_TRUE(cfg.contains(("\"last_client\": \"" + clients[0]->id + "\"").toUtf8())) << k.name;
    }

    // A folder with clients: the firm is rewritten, no client made, the last
    // client kept.
    ClientPtr kept = make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    // Saved before the page is built, so that "nord" is the value setup must leave alone.
    get_config().last_client = QStringLiteral("nord");
    get_config().save();
    finished.clear();
    SetupPage& pg = page();
    pg.folder->setText(root);
    pg.name->setText(QStringLiteral("Neue Kanzlei"));
    pg.storage->setText(tmp.path() + QStringLiteral("/ablage"));
    pg.b_finish->click();
    ASSERT_EQ(finished.size(), 1);
    // Opened again from the folder, so the check sees what was written there and not an object the
    // page still holds.
    EXPECT_EQ(s(Workspace::open(root).firm_name), "Neue Kanzlei");
    EXPECT_EQ(Workspace::open(root).clients().size(), 1u);
    EXPECT_EQ(s(get_config().last_client), "nord");
    EXPECT_EQ(s(get_config().output_root), s(tmp.path() + QStringLiteral("/ablage")));
}

TEST_F(Setup, APortableFolderInsideIsStoredRelative) {
    platform::Environment env = belvaro::testing::installed_environment(tmp.path());
    const QString app = tmp.path() + QStringLiteral("/app");
    env.exe_path = app + QStringLiteral("/belvaro");
    pagetest::write_file(app + QStringLiteral("/portable.txt"), "");
    // The marker file and the program path are in place before the paths are reset, and the paths
    // before the settings. The page is built last, under the portable environment.
    reset_paths_for_tests(env);
    reset_config_for_tests();
    SetupPage& pg = page();
    pg.folder->setText(app + QStringLiteral("/arbeit"));
    pg.name->setText(QStringLiteral("Muster"));
    pg.b_finish->click();
    ASSERT_EQ(finished.size(), 1) << s(pg.error->text());
    // The typed path is app + "/arbeit"; with the program folder taken off, "arbeit" remains.
    EXPECT_EQ(s(get_config().workspace_dir), "arbeit");
    EXPECT_TRUE(bytes_of(config_file()).contains("\"workspace_dir\": \"arbeit\""));
}

TEST_F(Setup, ADamagedPracticeFileIsReportedAndNeverOverwritten) {
    // Cut-off JSON that cannot be parsed. Its bytes are kept to show that setup does not replace
    // it with a new practice file.
    pagetest::write_file(root + QStringLiteral("/kanzlei.json"), "{ defekt");
    const QByteArray before = bytes_of(root + QStringLiteral("/kanzlei.json"));
    const QByteArray config_before = bytes_of(config_file());
    SetupPage& pg = page();
    pg.folder->setText(root);
    pg.name->setText(QStringLiteral("Muster"));
    pg.b_finish->click();
    EXPECT_EQ(criticals.size(), 1);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(bytes_of(root + QStringLiteral("/kanzlei.json")), before);
    EXPECT_EQ(bytes_of(config_file()), config_before);
    // The clients folder is missing too, so the failure came before any client was made.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/kunden")));
}

TEST_F(Setup, BrowsingFillsAnEmptyNameFromThePracticeFile) {
    SetupPage& pg = page();
    pg.name->setText(QStringLiteral("  "));
    chosen_folder = root;  // its "kanzlei.json" names "Treuhand"
    pg.b_browse_folder->click();
    EXPECT_EQ(s(pg.folder->text()), s(root));
    EXPECT_EQ(s(pg.name->text()), "Treuhand");

    // A typed name wins: browsing to the same folder again must not put "Treuhand" back.
    pg.name->setText(QStringLiteral("Getippt"));
    pg.b_browse_folder->click();
    EXPECT_EQ(s(pg.name->text()), "Getippt");

    // The storage chooser starts in the working folder while its field is empty.
    dialogs.clear();
    // An empty chosen_folder plays the cancelled dialog, so the storage field must stay empty.
    chosen_folder.clear();
    pg.b_browse_storage->click();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(s(dialogs[0]), "Ordner wählen|" + s(root));
    EXPECT_TRUE(pg.storage->text().isEmpty());
    EXPECT_EQ(s(pg.name->text()), "Getippt");
}

// «Durchsuchen…» starts in the field's folder, the working folder for an
// empty storage field; a folder not there yet (the suggested working folder
// on a new machine) gives its nearest existing parent, no folder at all the
// home folder.
TEST_F(Setup, TheFolderChooserStartsInTheFieldsFolderOrItsNearestExistingParent) {
    SetupPage& pg = page();
    // Two levels are missing here, so the search for an existing parent has to climb twice to
    // reach root.
    const QString missing = root + QStringLiteral("/Dokumente/Belvaro");
    struct Case {
        const char* what;
        QString folder, storage;
        bool storage_button;
        QString start;
    };
    // For the storage button an empty field falls back to the working folder, and that one is
    // climbed as well: missing leads to root. In the same way "ablage/2026" leads to the temporary
    // folder.
    const Case cases[] = {
        {"an existing working folder", root, {}, false, root},
        {"a working folder not there yet", missing, {}, false, root},
        {"a working folder written with blanks around it", QStringLiteral("  ") + root + QStringLiteral(" "), {}, false,
         root},
        {"no working folder", {}, {}, false, QDir::homePath()},
        {"an empty storage field: the working folder's", missing, {}, true, root},
        {"a storage folder not there yet", root, tmp.path() + QStringLiteral("/ablage/2026"), true, tmp.path()},
        {"neither folder", {}, {}, true, QDir::homePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pg.folder->setText(c.folder);
        pg.storage->setText(c.storage);
        dialogs.clear();
        chosen_folder.clear();
        (c.storage_button ? pg.b_browse_storage : pg.b_browse_folder)->click();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(s(dialogs[0]), "Ordner wählen|" + s(c.start));
        // Compared with the text as typed, so the blanks around the path must survive too.
        EXPECT_EQ(s(pg.folder->text()), s(c.folder)) << "a cancelled dialog changes nothing";
    }
    EXPECT_FALSE(QFileInfo::exists(missing)) << "nothing is created";
}
