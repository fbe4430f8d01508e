/*
 * Checks how a company's employees are created, listed, archived, stored and tied to the company's
 * settings, working on real folders in a temporary workspace. The fixture opens that workspace,
 * adds one company and fixes the clock; the tests then compare the objects handed back with the
 * JSON written to disk. Clock, language and the list of file notes are shared by the whole
 * process, so the fixture resets the first two after a test and the notes are compared with their
 * number beforehand. The record test needs no disk and runs without the fixture.
 */
#include "errors.h"
#include "i18n.h"
#include "test_workspace_support.h"
#include "workspace/employee.h"
#include "workspace/workspace.h"
#include "workspace/workspace_errors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace belvaro {
namespace {

using wstest::bytes_of;
using wstest::write_file;

class Employees : public ::testing::Test {
protected:
    // The clock is replaced before anything is created, so created_at is predictable. If the
    // temporary folder fails, the assertion leaves ws and company unset and gtest skips the test
    // body.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        set_clock_for_tests(&wstest::fixed_time);
        ws = Workspace::open(tmp.path());
        company = ws.create_client("Firma", false);
    }
    // Runs after a failed assertion too; otherwise a test that switched to English would hand that
    // language, or the fixed clock, to the next one.
    void TearDown() override {
        set_clock_for_tests(nullptr);
        set_language("de");
    }
    // Only joins the path; nothing is created on disk.
    QString staff(const QString& rest) const { return QDir(company->employees_dir()).filePath(rest); }
    // Keeps the order of the list, so comparing names also checks the sorting.
    QStringList names(const std::vector<EmployeePtr>& list) const {
        QStringList out;
        for (const auto& e : list) out << e->name;
        return out;
    }

    // Members are destroyed in reverse order: company and workspace are gone before the folder is
    // removed. Keep tmp first.
    QTemporaryDir tmp;
    Workspace ws;
    ClientPtr company;
};

}  // namespace

// Every saved field set to a value other than its default goes through the
// file form and back: a field the writer, the reader or the comparison leaves
// out comes back as its default.
TEST(EmployeeRecord, EveryFieldRoundTripsThroughItsJson) {
    Employee e;
    e.id = "ma-007";
    e.name = "Eva Muster";
    e.personnel_no = "007";
    e.cost_center = "Verkauf";
    e.contra_override = "2001";
    e.payment = Payment::SALARY;
    e.active = false;
    e.created_at = "2026-10-31T17:05:09";
    const ojson j = e.to_json();
    const ojson defaults = Employee().to_json();
    // A different size means a key is written only for certain values; the loop below looks up
    // each default key in j and needs it there.
    ASSERT_EQ(j.size(), defaults.size());
    // A new saved field that is not set above still equals its default and fails here with its
    // key.
    for (const auto& [key, value] : defaults.items())
        EXPECT_NE(j[key], value) << key << ": set it here to a value other than its default";
    const EmployeePtr back = Employee::from_json(j);
    EXPECT_TRUE(*back == e);
    EXPECT_EQ(back->to_json(), j);
    // Without this, a comparison that is true for any two records would pass the check above.
    EXPECT_FALSE(Employee() == e);
}

TEST_F(Employees, CreateListAndArchive) {
    EXPECT_TRUE(company->employees().empty());
    auto bert = company->create_employee("Bert");
    auto aerni = company->create_employee("Ärni", " P-7 ", " KS 1 ");
    auto anna = company->create_employee("  anna  ");
    EXPECT_EQ(anna->name, "anna");
    EXPECT_EQ(aerni->personnel_no, "P-7");
    EXPECT_EQ(aerni->cost_center, "KS 1");
    EXPECT_EQ(aerni->created_at, "2026-10-31T17:05:09");
    EXPECT_EQ(bert->folder, staff("Bert"));
    EXPECT_EQ(bert->company, company);

    auto list = company->employees();
    // The expected order ignores case and puts Ä behind B, as lower-cased code points do: a is
    // U+0061, b U+0062, ä U+00E4. Plain byte order would put "Bert" before "anna".
    EXPECT_EQ(names(list), QStringList({"anna", "Bert", "Ärni"}));
    for (const auto& e : list) EXPECT_EQ(e->company.get(), company.get());

    // Archiving only takes the person out of the default listing; employees(true) still returns
    // them in the same sorted place.
    company->archive_employee(*bert);
    EXPECT_EQ(names(company->employees()), QStringList({"anna", "Ärni"}));
    EXPECT_EQ(names(company->employees(true)), QStringList({"anna", "Bert", "Ärni"}));
    EXPECT_TRUE(QFileInfo::exists(bert->file()));  // nothing is moved

    // Reads the raw file to pin the key order. Folder and company are not among the keys, as they
    // follow from where the record lies.
    const auto j = parse_json(bytes_of(aerni->file()).toStdString());
    ASSERT_TRUE(j);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "personnel_no", "cost_center", "contra_override",
                                               "payment", "active", "created_at"}));
    EXPECT_EQ(*Employee::load(aerni->folder), *aerni);
}

TEST_F(Employees, CreateTakesTheFirstFreeNumber) {
    auto a = company->create_employee("Muster");
    auto b = company->create_employee("Muster");
    EXPECT_EQ(a->id, "Muster");
    EXPECT_EQ(b->id, "Muster-2");
    // An archived person keeps the folder and so the number: "Muster" and "Muster-2" are both
    // taken and the next one is "Muster-3".
    company->archive_employee(*a);
    EXPECT_EQ(company->create_employee("Muster")->id, "Muster-3");
    // With this folder gone, 2 is the lowest gap and is handed out again, although "Muster-3"
    // exists.
    QDir(staff("Muster-2")).removeRecursively();
    EXPECT_EQ(company->create_employee("Muster")->id, "Muster-2");
    auto blank = company->create_employee("   ");
    EXPECT_EQ(blank->id, "kunde");
    EXPECT_EQ(blank->name, "kunde");
}

TEST_F(Employees, DamagedFilesAreLoggedAtEveryListingAndNotedOnce) {
    wstest::ScopedCapture log;
    company->create_employee("Gut");
    // Four kinds of damage, one error each: JSON that is no object, text that is no JSON, a
    // missing name and a name that is a number.
    write_file(staff("liste/mitarbeiter.json"), "[1]");
    write_file(staff("kein-json/mitarbeiter.json"), "nein");
    write_file(staff("ohne-name/mitarbeiter.json"), "{\"id\": \"x\"}");
    write_file(staff("name-zahl/mitarbeiter.json"), "{\"id\": \"x\", \"name\": 5}");
    // A stray file and a folder without a record are no damage: neither is listed nor adds to the
    // four errors.
    write_file(staff("streu.txt"), "x");
    QDir().mkpath(staff("leer"));
    const qsizetype before = EMPLOYEE_FILE_NOTES.size();

    EXPECT_EQ(names(company->employees(true)), QStringList({"Gut"}));
    EXPECT_EQ(log->errors(), 4);
    EXPECT_EQ(EMPLOYEE_FILE_NOTES.size(), before + 4);
    EXPECT_TRUE(EMPLOYEE_FILE_NOTES.contains(QDir::toNativeSeparators(staff("liste/mitarbeiter.json"))));

    // The main window takes a note out; it never comes back.
    EMPLOYEE_FILE_NOTES.removeLast();
    company->employees();
    // The second listing logs the same four files again, 4 + 4 = 8, while the notes stay at the
    // four added less the one removed.
    EXPECT_EQ(log->errors(), 8);
    EXPECT_EQ(EMPLOYEE_FILE_NOTES.size(), before + 3);
}

TEST_F(Employees, StoredIdDifferingFromTheFolder) {
    // The file starts with a byte order mark, which the reader has to accept. Its "folder" and
    // "company" values must not win over the place the record was found in, and the missing
    // payment and active take their defaults.
    write_file(staff("ordner/mitarbeiter.json"),
               "\xef\xbb\xbf{\"id\": \"anderer\", \"name\": \"Eva\", \"neu\": 1, \"company\": \"x\", \"folder\": \"/y\"}");
    auto eva = company->employees().front();
    EXPECT_EQ(eva->id, "anderer");
    EXPECT_EQ(eva->folder, staff("ordner"));
    EXPECT_EQ(eva->payment, "ueberweisung");
    EXPECT_TRUE(eva->active);
    // Unchanged, nothing is written; a change writes the record without the
    // unknown key, in the folder it was found in.
    eva->save();
    EXPECT_TRUE(bytes_of(eva->file()).contains("neu"));
    eva->cost_center = "KST 1";
    eva->save();
    EXPECT_FALSE(bytes_of(eva->file()).contains("neu"));
    EXPECT_FALSE(QFileInfo::exists(staff("anderer")));
    company->output_dir = "/ablage";
    // The output path is built from the stored id, not from the folder name "ordner".
    EXPECT_EQ(eva->output_path(2026, 10), "/ablage/2026-10/Mitarbeitende/anderer");
}

TEST_F(Employees, CompanySettingsAreTheCompanysOwnObjects) {
    auto e = company->create_employee("Anna");
    e->vendor_map().set("Migros", "6640");
    e->fx_monthly()["2026-10"].set("EUR", 0.94);
    e->accounts().push_back({"6640", "Reisespesen"});
    EXPECT_EQ(company->vendor_map.value("Migros"), "6640");
    EXPECT_EQ(company->fx_rate_for("EUR", 2026, 10), std::nullopt);  // mode "beleg"
    // The monthly rate set above counts only in this mode; before the switch the same lookup gives
    // nothing.
    company->fx_mode = "monat";
    EXPECT_EQ(e->fx_rate_for("EUR", 2026, 10), 0.94);
    // Compares addresses, since an equal copy would pass a comparison of values.
    EXPECT_EQ(&e->category_map(), &company->category_map);
    EXPECT_EQ(e->suggest_account("Migros", ""), "6640");
    EXPECT_EQ(e->account_label("6640"), "6640 Reisespesen");
    EXPECT_EQ(e->employees_dir(), company->employees_dir());

    // Saved with the company; the employee's save writes its own file only.
    e->save();
    EXPECT_FALSE(bytes_of(company->file()).contains("Migros"));
    company->save();
    // Loads a second object from disk, as the one in memory held the entry before the save as
    // well.
    EXPECT_EQ(Client::load(company->folder)->vendor_map.value("Migros"), "6640");

    // A listed employee reaches the same company object.
    auto listed = company->employees().front();
    listed->vendor_map().set("Coop", "6640");
    EXPECT_TRUE(company->vendor_map.contains("Coop"));
    EXPECT_EQ(settings_owner(listed), std::shared_ptr<PeriodOwner>(company));
    EXPECT_EQ(settings_owner(company), std::shared_ptr<PeriodOwner>(company));

    e->company.reset();
    try {
        // Throws once the company is gone, with the member's name as the message; FAIL is reached
        // only if it returns.
        e->vendor_map();
        FAIL() << "no company: the member must raise";
    } catch (const workspace::AttributeError& err) {
        EXPECT_EQ(err.message(), "vendor_map");
    }
    // Without a company the employee itself owns (and saves) its settings.
    EXPECT_EQ(settings_owner(e), e);
    EXPECT_EQ(settings_company(e), nullptr);
    EXPECT_EQ(settings_owner(nullptr), nullptr);
}

TEST_F(Employees, ContraAccountPayoutAndHeadingLine) {
    auto e = company->create_employee("Eva Muster");
    // The account is looked up from the general to the particular: "2850" with nothing set, then
    // the company's "2290", then the employee's own "2035", which wins.
    EXPECT_EQ(e->contra_account(), "2850");
    company->employee_contra = "2290";
    EXPECT_EQ(e->contra_account(), "2290");
    EXPECT_TRUE(e->pays_out());  // no card account
    company->card_account = "2035";
    e->contra_override = "2035";
    EXPECT_EQ(e->contra_account(), "2035");
    // Nothing is paid out when the contra account is the company's card account, here "2035" for
    // both.
    EXPECT_FALSE(e->pays_out());
    Employee alone;
    // Without a company the account is empty, and that must not pass for a match with a card
    // account that is not there either.
    EXPECT_EQ(alone.contra_account(), "");
    EXPECT_TRUE(alone.pays_out());

    // Only "lohn" gives the salary text; an empty or unknown code such as "bar" falls back to the
    // transfer.
    const std::pair<QString, QString> payments[] = {{"lohn", "mit dem Lohn"}, {"ueberweisung", "Überweisung"},
                                                    {"", "Überweisung"}, {"bar", "Überweisung"}};
    for (const auto& [code, text] : payments) {
        e->payment = code;
        EXPECT_EQ(e->payment_text(), text) << code.toStdString();
    }

    EXPECT_EQ(e->person_lines(), QStringList({"Mitarbeiter/in: Eva Muster"}));
    e->personnel_no = "17";
    e->cost_center = "Verkauf";
    EXPECT_EQ(e->person_lines(), QStringList({"Mitarbeiter/in: Eva Muster · Personalnr. 17 · Kostenstelle Verkauf"}));
    // The language is read at each call, so the same object answers in English from here on.
    set_language("en");
    EXPECT_EQ(e->person_lines(), QStringList({"Employee: Eva Muster · Employee no. 17 · Cost centre Verkauf"}));
    e->payment = "lohn";
    EXPECT_EQ(e->payment_text(), "with salary");
}

TEST_F(Employees, MonthsLieBelowThePersonsFolder) {
    auto e = company->create_employee("Anna");
    auto month = e->open_period(2026, 3);
    month->save();
    EXPECT_TRUE(QFileInfo::exists(staff("Anna/perioden/2026-03/.spesen_projekt.json")));
    EXPECT_EQ(e->existing_periods(), (std::vector<std::pair<int, int>>{{2026, 3}}));
    // The month belongs to the person alone and must not turn up among the company's own.
    EXPECT_TRUE(company->existing_periods().empty());
}

}  // namespace belvaro
