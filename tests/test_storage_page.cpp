// The storage rubric: the example folder follows the fields as typed, saving
// writes the settings and the client file, the open button hands over the
// nearest existing folder.
#include "settings_fixture.h"
#include "ui/pages/storage_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace belvaro;
using belvaro::testing::file_bytes;

namespace {

std::string s(const QString& t) { return t.toStdString(); }

void click(QWidget* root, const char* name) {
    auto* button = root->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

void type(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

class StoragePageTest : public belvaro::testing::SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        client = make_client(QStringLiteral("muster-ag"), QStringLiteral("Muster AG"));
        page.show();
    }
    ClientPtr client;
    ui::StoragePage page;
};

TEST_F(StoragePageTest, ExampleIsLastMonthsFolderForTheFieldsAsTyped) {
    struct Case {
        QDate today;
        QString general, own;
        QString expect;  // the path shown in bold
    };
    const QString months = workspace + "/kunden/muster-ag/perioden/";
    const std::vector<Case> cases = {
        {QDate(2026, 12, 14), "/daten/ablage", "/daten/kunden/muster", "/daten/kunden/muster/2026-11"},
        {QDate(2026, 12, 14), "/daten/ablage", "  ", "/daten/ablage/Muster-AG/2026-11"},
        {QDate(2026, 12, 14), " ", "", months + "2026-11"},
        {QDate(2027, 1, 5), "", "", months + "2026-12"},
        {QDate(2026, 12, 14), "/a&b", "", "/a&amp;b/Muster-AG/2026-11"},
    };
    client->output_dir = QStringLiteral("/gespeichert");
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.general + "|" + c.own));
        belvaro::testing::g_settings_today = c.today;
        page.set_client(client);
        type(page.root, c.general);
        type(page.own, c.own);
        EXPECT_EQ(s(page.example->text()), s("Beispiel: <b>" + c.expect + "</b>"));
        EXPECT_EQ(s(client->output_dir), "/gespeichert");
    }
    // A new fill drops what was typed and shows the stored values.
    page.set_client(client);
    EXPECT_EQ(s(page.own->text()), "/gespeichert");
    EXPECT_TRUE(page.own->isVisible());
    page.set_client(nullptr);
    EXPECT_TRUE(page.example->text().isEmpty());
    EXPECT_FALSE(page.own->isVisible());
}

TEST_F(StoragePageTest, SaveStoresTheGeneralFolderInStoredFormAndTheOwnFolderTrimmed) {
    // Portable: the program folder holds the marker, so a folder inside it is kept relative.
    QFile marker(root + "/bin/portable.txt");
    ASSERT_TRUE(QDir().mkpath(root + "/bin"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    reset_paths_for_tests(belvaro::testing::installed_environment(root));
    reset_config_for_tests();

    page.set_client(client);
    type(page.root, root + "/bin/Ablage");
    type(page.own, "  /daten/muster  ");
    click(&page, "StorageSave");
    EXPECT_EQ(s(page.info->text()), "Ablage gespeichert.");
    EXPECT_TRUE(file_bytes(Config::config_path()).contains("\"output_root\": \"Ablage\""));
    EXPECT_TRUE(file_bytes(client->file()).contains("\"output_dir\": \"/daten/muster\""));
    // Shown absolute again at the next fill.
    page.set_client(client);
    EXPECT_EQ(s(page.root->text()), s(root + "/bin/Ablage"));

    // Without a client only the general folder is stored.
    const QByteArray client_file = file_bytes(client->file());
    page.set_client(nullptr);
    type(page.root, "/anderswo");
    click(&page, "StorageSave");
    EXPECT_TRUE(file_bytes(Config::config_path()).contains("\"output_root\": \"/anderswo\""));
    EXPECT_EQ(file_bytes(client->file()), client_file);
}

TEST_F(StoragePageTest, OpenHandsOverTheNearestExistingFolderAndCreatesNothing) {
    page.set_client(client);
    type(page.root, root + "/ablage");
    click(&page, "StorageOpen");
    EXPECT_EQ(opened, QStringList{root});
    EXPECT_FALSE(QFileInfo::exists(root + "/ablage"));

    // Below a regular file there is no folder to open: the error reaches the handler.
    QFile blocker(root + "/datei");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    opened.clear();
    type(page.own, root + "/datei/kunde");
    click(&page, "StorageOpen");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(criticals.size(), 1);

    // Without a client nothing happens.
    criticals.clear();
    page.set_client(nullptr);
    click(&page, "StorageOpen");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(criticals.isEmpty());
}

TEST_F(StoragePageTest, BrowseReplacesTheFieldOnlyWhenAFolderIsChosen) {
    page.set_client(client);
    type(page.own, "/alt");
    chosen_folder.clear();
    click(&page, "StorageOwnBrowse");
    EXPECT_EQ(s(page.own->text()), "/alt");
    chosen_folder = root;
    click(&page, "StorageOwnBrowse");
    EXPECT_EQ(s(page.own->text()), s(root));
    EXPECT_EQ(folder_starts, (QStringList{"/alt", "/alt"}));
}

}  // namespace
