/*
 * Runs the workspace code against real files in a temporary directory: making folder names from
 * client names, saving and loading the firm and client records, listing, archiving and importing
 * an old month. The fixture opens a workspace with a fixed clock; its tests change it through the
 * public calls and check both the returned objects and the bytes or folders on disk. Damaged input
 * is written by hand, to pin down which cases throw, which are logged and left out, and which load
 * with defaults.
 */
#include "errors.h"
#include "test_workspace_support.h"
#include "workspace/employee.h"
#include "workspace/templates.h"
#include "workspace/workspace.h"
#include "workspace/workspace_errors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace belvaro {
namespace {

using wstest::bytes_of;
using wstest::write_file;

class WorkspaceTest : public ::testing::Test {
protected:
    // If the ASSERT fails, GoogleTest skips the test body but still runs TearDown. The "arbeit"
    // folder is only named here, not created, and the first fixture test depends on that.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        set_clock_for_tests(&wstest::fixed_time);
        workspace::set_templates_dir_for_tests(BELVARO_SOURCE_DIR "/vorlagen");
        ws = Workspace::open(tmp.filePath("arbeit"));
    }
    // Both overrides are set through free functions and outlive the fixture object, so they are
    // undone here to keep them from reaching tests that run later in the same process.
    void TearDown() override {
        set_clock_for_tests(nullptr);
        workspace::set_templates_dir_for_tests(QString());
    }

    // Relies on SetUp having opened ws, because the clients folder is asked of it on each call.
    QString kunden(const QString& rest = {}) const { return QDir(ws.clients_dir()).filePath(rest); }

    // GoogleTest builds a new fixture for each test and QTemporaryDir deletes its tree when
    // destroyed, so no test sees another's folders. Being declared before ws, it is also destroyed
    // after it.
    QTemporaryDir tmp;
    Workspace ws;
};

// Keeps the keys in iteration order, so comparing two results checks the order of the fields as
// well as their presence.
std::vector<std::string> keys_of(const ojson& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

}  // namespace

TEST(Slug, TurnsNamesIntoIdentifiers) {
    // A run of other characters becomes one hyphen (" & " gives "-"), and hyphens at the ends are
    // trimmed. Umlauts and accents stay, but "ß" is replaced. If nothing is left, the result is
    // "kunde". The cut to 40 characters comes after the trimming: 39 letters plus " B" become 41
    // characters, and the cut leaves the hyphen at the end.
    const std::pair<QString, QString> cases[] = {
        {"Müller & Söhne AG", "Müller-Söhne-AG"},
        {"Bäckerei Zürich GmbH", "Bäckerei-Zürich-GmbH"},
        {"L'Atelier (Genève)", "L-Atelier-Genève"},
        {"Straße 5", "Stra-e-5"},
        {"Meier_Treuhand-2", "Meier_Treuhand-2"},
        {"  -Kunde- ", "Kunde"},
        {"", "kunde"},
        {"   ", "kunde"},
        {"&%/", "kunde"},
        {QString(39, 'A') + " B", QString(39, 'A') + "-"},
        {QString(50, 'x'), QString(40, 'x')},
    };
    for (const auto& [name, id] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(_slug(name), id);
    }
}

TEST_F(WorkspaceTest, OpenCreatesNothingAndSaveWritesTheFirmName) {
    EXPECT_FALSE(ws.is_initialized());
    EXPECT_EQ(ws.firm_name, "");
    EXPECT_FALSE(QFileInfo::exists(ws.root));

    ws.firm_name = "Treuhand Zürich";
    ws.save();
    // Compares exact bytes: two-space indent, umlauts as plain UTF-8 instead of escapes, and no
    // newline at the end.
    EXPECT_EQ(bytes_of(ws.file()), QByteArray("{\n  \"firm_name\": \"Treuhand Zürich\"\n}"));
    EXPECT_TRUE(ws.is_initialized());
    EXPECT_EQ(Workspace::open(ws.root).firm_name, "Treuhand Zürich");

    // Written through a temporary file: a blocked one fails the save and
    // leaves the file as it was.
    QDir().mkpath(ws.file() + ".tmp");
    // A directory now occupies the temporary path, so it cannot be opened as a file and the save
    // fails before the real one is replaced.
    ws.firm_name = "Anders";
    EXPECT_THROW(ws.save(), WriteError);
    EXPECT_EQ(Workspace::open(ws.root).firm_name, "Treuhand Zürich");
}

TEST_F(WorkspaceTest, DamagedFirmFileOpensWithAWarning) {
    wstest::ScopedCapture log;
    write_file(ws.file(), "\xef\xbb\xbf{\"firm_name\": \"Mit BOM\", \"x\": 1}");
    EXPECT_EQ(Workspace::open(ws.root).firm_name, "Mit BOM");
    write_file(ws.file(), "{kaputt");
    const Workspace damaged = Workspace::open(ws.root);
    EXPECT_EQ(damaged.firm_name, "");
    // A file that cannot be parsed still counts as initialized, so a damaged workspace is not
    // taken for a new one.
    EXPECT_TRUE(damaged.is_initialized());
    EXPECT_TRUE(damaged.load_warning.contains("kanzlei.json"));
    // One error across both opens: the byte order mark is accepted without logging anything.
    EXPECT_EQ(log->errors(), 1);
}

TEST_F(WorkspaceTest, CreateClientTwiceAndTheFileForm) {
    // Passing false leaves out the template, which the call with a name alone applies.
    auto first = ws.create_client("  Müller & Söhne AG ", false);
    auto second = ws.create_client("Müller & Söhne AG", false);
    QDir().mkpath(kunden("Müller-Söhne-AG-3"));  // a folder without kunde.json counts as taken
    // The plain id and "-2" belong to clients and "-3" to the bare folder, so the search for a
    // free number ends at "-4".
    auto fourth = ws.create_client("Müller & Söhne AG", false);
    EXPECT_EQ(first->id, "Müller-Söhne-AG");
    EXPECT_EQ(first->name, "Müller & Söhne AG");
    EXPECT_EQ(second->id, "Müller-Söhne-AG-2");
    EXPECT_EQ(fourth->id, "Müller-Söhne-AG-4");
    EXPECT_EQ(second->folder, kunden("Müller-Söhne-AG-2"));
    EXPECT_EQ(first->created_at, "2026-10-31T17:05:09");

    // A blank name falls back to the id, so a client never ends up without a name to show.
    auto unnamed = ws.create_client("  ", false);
    EXPECT_EQ(unnamed->id, "kunde");
    EXPECT_EQ(unnamed->name, "kunde");

    first->accounts = {{"6640", "Reisespesen"}};
    first->vendor_map.set("SBB", "6640");
    first->fx_monthly["2026-10"].set("EUR", 0.9425);
    first->save();
    const auto j = parse_json(bytes_of(first->file()).toStdString());
    ASSERT_TRUE(j);
    EXPECT_EQ(keys_of(*j), (std::vector<std::string>{
                               "id", "name", "vat_method", "contra_account", "accounts", "category_map", "vendor_map",
                               "single_account", "base_currency", "fx_rates", "fx_mode", "fx_monthly", "output_dir",
                               "created_at", "template_id", "collective_account", "employee_contra", "card_account"}));
    EXPECT_EQ(keys_of((*j)["accounts"][0]), (std::vector<std::string>{"number", "name"}));
    EXPECT_EQ((*j)["fx_monthly"]["2026-10"]["EUR"].get<double>(), 0.9425);
    EXPECT_FALSE(QFileInfo::exists(first->file() + ".tmp"));

    // The folder is not among the saved keys; load takes it from its argument, which is why it
    // gets a check of its own.
    auto back = Client::load(first->folder);
    EXPECT_EQ(*back, *first);
    EXPECT_EQ(back->folder, first->folder);
}

// Every saved field set to a value other than its default goes through the
// file form and back: a field the writer, the reader or the comparison leaves
// out comes back as its default.
TEST(ClientRecord, EveryFieldRoundTripsThroughItsJson) {
    Client c;
    c.id = "west";
    c.name = "West AG";
    c.vat_method = "saldo";
    c.contra_account = "2000";
    c.accounts = {{"6640", "Reisespesen"}, {"6500", "Büro"}};
    c.category_map.set("Reisen", "6640");
    c.vendor_map.set("SBB", "6640");
    c.single_account = "6500";
    c.base_currency = "EUR";
    c.fx_rates.set("USD", 1.08);
    c.fx_mode = FxMode::MONTH;
    c.fx_monthly["2026-10"].set("CHF", 1.05);
    c.output_dir = "/ablage/west";
    c.created_at = "2026-10-31T17:05:09";
    c.template_id = "kmu";
    c.collective_account = "6700";
    c.employee_contra = "2001";
    c.card_account = "2030";
    const ojson j = c.to_json();
    const ojson defaults = Client().to_json();
    // The loop below walks the default record's keys, so the two key lists must match first or an
    // extra key would go unchecked.
    EXPECT_EQ(keys_of(j), keys_of(defaults));
    // Guards the test itself: a field added to the writer but not set above still equals its
    // default and fails here, with its name in the message.
    for (const auto& [key, value] : defaults.items())
        EXPECT_NE(j[key], value) << key << ": set it here to a value other than its default";
    const ClientPtr back = Client::from_json(j);
    EXPECT_TRUE(*back == c);
    // Comparing the JSON as well finds a field the reader drops even if operator== ignores it.
    EXPECT_EQ(back->to_json(), j);
    EXPECT_FALSE(Client() == c);
}

TEST_F(WorkspaceTest, CreateClientWithTemplateAndAFailingOne) {
    auto c = ws.create_client("Vorlage AG");
    EXPECT_EQ(c->template_id, workspace::DEFAULT_TEMPLATE);
    EXPECT_FALSE(c->accounts.empty());
    EXPECT_EQ(c->contra_account, "2850");
    EXPECT_EQ(Client::load(c->folder)->accounts, c->accounts);
    EXPECT_THROW(ws.create_client("Ohne", true, "gibt_es_nicht"), workspace::NotFoundError);
    // The unknown template must be refused without leaving a client folder behind, or the name
    // would count as taken on the next try.
    EXPECT_FALSE(QFileInfo::exists(kunden("Ohne")));
}

TEST_F(WorkspaceTest, ClientsAreSortedAndDamagedFilesNotedOnce) {
    wstest::ScopedCapture log;
    EXPECT_TRUE(ws.clients().empty());  // no "kunden" yet
    ws.create_client("Beta", false);
    ws.create_client("alpha", false);
    ws.create_client("Ärger", false);
    // The loose file and the folder without kunde.json are passed over silently. The four files
    // after them each log one error: broken JSON, a list instead of an object, a missing id, and
    // an account without a name.
    write_file(kunden("stray.txt"), "kein Kunde");
    QDir().mkpath(kunden("leer"));
    write_file(kunden("kaputt/kunde.json"), "{nicht json");
    write_file(kunden("liste/kunde.json"), "[1, 2]");
    write_file(kunden("ohne-id/kunde.json"), "{\"name\": \"Ohne Id\"}");
    write_file(kunden("falsch/kunde.json"), "{\"id\": \"f\", \"name\": \"F\", \"accounts\": [{\"number\": \"1\"}]}");
    write_file(kunden("extra/kunde.json"), "\xef\xbb\xbf{\"id\": \"extra\", \"name\": \"Extra\", \"folder\": \"/x\", \"neu\": 1}");

    // The notes are shared by the whole process and may hold entries from earlier tests, so only
    // the growth from here is checked.
    const QStringList before = CLIENT_FILE_NOTES;
    auto list = ws.clients();
    QStringList names;
    for (const auto& c : list) names << c->name;
    // Sorting ignores case, otherwise "Beta" would precede "alpha". It does not follow dictionary
    // order for umlauts: "Ärger" comes after "Extra".
    EXPECT_EQ(names, QStringList({"alpha", "Beta", "Extra", "Ärger"}));
    EXPECT_EQ(log->errors(), 4);
    EXPECT_EQ(CLIENT_FILE_NOTES.size(), before.size() + 4);
    EXPECT_TRUE(CLIENT_FILE_NOTES.last().endsWith("kunde.json"));

    // The unknown key loads with defaults; a save without a change writes
    // nothing, the next save of a change drops it. The folder is the one
    // found, never the file's "folder".
    const auto& extra = list[2];
    EXPECT_EQ(extra->folder, kunden("extra"));
    EXPECT_EQ(extra->vat_method, "effektiv");
    extra->save();
    EXPECT_TRUE(bytes_of(extra->file()).contains("neu"));
    extra->vat_method = "saldo";
    extra->save();
    EXPECT_FALSE(bytes_of(extra->file()).contains("neu"));
    EXPECT_TRUE(bytes_of(extra->file()).contains("saldo"));

    // Listing again logs again but notes nothing new.
    ws.clients();
    // Four errors from each of the two listings.
    EXPECT_EQ(log->errors(), 8);
    EXPECT_EQ(CLIENT_FILE_NOTES.size(), before.size() + 4);
}

TEST_F(WorkspaceTest, ArchiveTwiceWithOneFolderName) {
    auto x = ws.create_client("x", false);
    ws.archive_client(*x);
    auto again = ws.create_client("x", false);
    EXPECT_EQ(again->id, "x");  // the archive is not looked at
    // "_archiv/x" is taken by the first client, so the second gets a numbered folder, and the call
    // returns the path it chose.
    const QString target = ws.archive_client(*again);
    EXPECT_EQ(target, QDir(ws.root).filePath("_archiv/x-2"));
    EXPECT_TRUE(QFileInfo::exists(QDir(ws.root).filePath("_archiv/x/kunde.json")));
    EXPECT_TRUE(QFileInfo::exists(QDir(ws.root).filePath("_archiv/x-2/kunde.json")));
    EXPECT_FALSE(QFileInfo::exists(kunden("x")));
    EXPECT_TRUE(ws.clients().empty());
}

TEST_F(WorkspaceTest, ArchivedClientAndItsMonthsRefuseToSave) {
    auto client = ws.create_client("Archiv Test", false);
    auto employee = client->create_employee("Anna");
    ProjectPtr month = client->open_period(2026, 10);
    month->entries.push_back(std::make_shared<ReceiptEntry>("/belege/a.pdf"));
    month->save();
    ProjectPtr person_month = employee->open_period(2026, 10);
    // Another object of the same client, as a page's own listing holds it.
    auto listed = ws.clients().front();

    // Archiving goes through a different object than the ones held above, so the refusals below
    // cannot depend on a flag set in the object passed in.
    ws.archive_client(*listed);
    month->entries.push_back(std::make_shared<ReceiptEntry>("/belege/b.pdf"));
    EXPECT_THROW(month->save(), WriteError);
    EXPECT_THROW(person_month->save(), WriteError);
    EXPECT_THROW(client->save(), WriteError);
    EXPECT_THROW(employee->save(), WriteError);
    EXPECT_THROW(client->create_employee("Bert"), WriteError);
    // A refused save must not bring the moved folder back.
    EXPECT_FALSE(QFileInfo::exists(kunden(client->id)));
    // The archive keeps the month as last saved.
    const QString archived = QDir(ws.root).filePath("_archiv/" + client->id + "/perioden/2026-10/.spesen_projekt.json");
    EXPECT_EQ(Project::load(archived)->entries.size(), 1u);

    // A new client of that name is a client of its own and saves; the stale
    // objects still never write into its folder.
    auto fresh = ws.create_client("Archiv Test", false);
    // The path exists again and is the same as before, so a check for a missing folder would not
    // be enough to stop the stale objects.
    EXPECT_EQ(fresh->folder, client->folder);
    EXPECT_NO_THROW(fresh->save());
    EXPECT_NO_THROW(Client::load(fresh->folder)->save());
    EXPECT_THROW(client->save(), WriteError);
    EXPECT_THROW(month->save(), WriteError);
}

TEST_F(WorkspaceTest, ImportOldMonthProject) {
    auto client = ws.create_client("Import", false);
    // The project is saved under this file name in its output_dir, so old points at what
    // save_without_touch writes below.
    const QString old = tmp.filePath("alt/.spesen_projekt.json");
    Project p;
    p.name = "Oktober 2026";
    p.year = 2026;
    p.month = 10;
    p.output_dir = tmp.filePath("alt");
    p.entries.push_back(std::make_shared<ReceiptEntry>("/belege/a.pdf"));
    // Closing and last change carry the same time, so the month counts as unchanged. The fixed
    // clock reads 17:05:09, so an import that stamped updated_at anew would be noticed.
    p.closed_at = "2026-10-31T10:00:00";
    p.updated_at = "2026-10-31T10:00:00";
    p.save_without_touch();
    // Kept to show that the import only reads the old file.
    const QByteArray old_bytes = bytes_of(old);

    EXPECT_EQ(client->import_v5_project(old), std::make_pair(2026, 10));
    auto taken = client->open_period(2026, 10);
    EXPECT_EQ(taken->name, "Oktober 2026");
    EXPECT_EQ(taken->entries.size(), 1u);
    // Only its folder is new: it stays unchanged since its closing.
    EXPECT_TRUE(taken->is_closed());
    EXPECT_FALSE(taken->changed_since_close());
    EXPECT_EQ(taken->updated_at, p.updated_at);
    EXPECT_EQ(bytes_of(old), old_bytes);

    // The month is there now: refused, naming the month folder.
    try {
        // Caught by hand because the message is checked too, and EXPECT_THROW does not give access
        // to it.
        client->import_v5_project(old);
        FAIL() << "an existing month must be refused";
    } catch (const workspace::AlreadyExistsError& e) {
        EXPECT_EQ(e.message(), QDir::toNativeSeparators(client->period_dir(2026, 10)));
    }

    // A stored month that is no real month never forms a folder.
    for (auto [year, month] : {std::pair{2026, 13}, {2026, 0}, {-1, 5}, {12026, 1}}) {
        // Months 13 and 0 lie just outside 1 to 12, and the years -1 and 12026 do not fit a
        // four-digit folder name such as "2026-10".
        p.year = year;
        p.month = month;
        p.save_without_touch();
        EXPECT_THROW(client->import_v5_project(old), workspace::FormatError);
    }
    // None of the refused imports left a month folder behind.
    EXPECT_EQ(client->existing_periods(), (std::vector<std::pair<int, int>>{{2026, 10}}));
    EXPECT_THROW(client->import_v5_project(tmp.filePath("fehlt.json")), LoadError);
}

}  // namespace belvaro
