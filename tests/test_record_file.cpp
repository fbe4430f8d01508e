// Two windows on one working folder: a save puts only its own changes over
// what the client, employee or practice file holds now.
#include "files.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/record_file.h"
#include "workspace/workspace.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace belvaro {
namespace {

// The other window: a second program that loads the client, changes it and saves.
void other_window_saves(const QString& folder, const QStringList& changes) {
    QProcess saver;
    saver.setProcessChannelMode(QProcess::ForwardedChannels);
    saver.start(QStringLiteral(BELVARO_RECORD_SAVER), QStringList{folder} + changes);
    ASSERT_TRUE(saver.waitForFinished(30000));
    ASSERT_EQ(saver.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(saver.exitCode(), 0);
}

QString vendors(const OrderedMap<QString>& m) {
    QStringList out;
    for (const auto& [k, v] : m) out << k + '=' + v;
    return out.join(',');
}

ClientPtr on_disk(const QString& folder) { return Client::load(folder); }

}  // namespace

TEST(SharedRecords, TwoProgramsOnOneClientFileKeepEachOthersChanges) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("kunden/muster");
    {
        auto first = std::make_shared<Client>();
        first->id = "muster";
        first->name = "Muster AG";
        first->folder = folder;
        first->accounts = {{"6500", "Buero"}};
        first->vendor_map.set("Coop", "6500");
        first->category_map.set("Reise", "6640");
        first->save();
    }
    const ClientPtr mine = Client::load(folder);

    // The other program learns a vendor and replaces the chart; this window,
    // without an edit, saves: nothing of it is undone.
    other_window_saves(folder, {"vendor", "Migros", "6640", "chart", "1000", "Kasse"});
    const QByteArray before = *read_file(mine->file());
    mine->save();
    EXPECT_EQ(*read_file(mine->file()), before);

    // This window changes the chart's neighbour field and a mapping: the
    // other program's vendor and chart stay, and this object takes them over.
    mine->category_map.set("Bahn", "6640");
    mine->vendor_map.set("Denner", "6500");
    mine->contra_account = "2000";
    mine->save();
    EXPECT_EQ(vendors(on_disk(folder)->vendor_map), "Coop=6500,Migros=6640,Denner=6500");
    EXPECT_EQ(vendors(on_disk(folder)->category_map), "Reise=6640,Bahn=6640");
    EXPECT_EQ(on_disk(folder)->accounts, (std::vector<Account>{{"1000", "Kasse"}}));
    EXPECT_EQ(on_disk(folder)->contra_account, "2000");
    EXPECT_TRUE(*on_disk(folder) == *mine) << "this window holds the merged record";

    // Both change one key: this window's value wins; a key removed here goes,
    // one the other program added meanwhile stays.
    other_window_saves(folder, {"vendor", "Migros", "6641", "vendor", "Aldi", "6500", "unvendor", "Denner"});
    mine->vendor_map.set("Migros", "6000");
    mine->vendor_map.erase("Coop");
    mine->save();
    EXPECT_EQ(vendors(on_disk(folder)->vendor_map), "Migros=6000,Aldi=6500");
    EXPECT_EQ(vendors(mine->vendor_map), "Migros=6000,Aldi=6500");

    // The other program's later save leaves this window's changes in place.
    other_window_saves(folder, {"chart", "1020", "Bank"});
    EXPECT_EQ(vendors(on_disk(folder)->vendor_map), "Migros=6000,Aldi=6500");
    EXPECT_EQ(on_disk(folder)->contra_account, "2000");
}

TEST(SharedRecords, EmployeeAndPracticeFilesMergeByField) {
    QTemporaryDir dir;
    auto company = std::make_shared<Client>();
    company->folder = dir.filePath("kunden/muster");
    auto anna = std::make_shared<Employee>();
    anna->id = "anna";
    anna->name = "Anna Muster";
    anna->folder = company->folder + "/mitarbeitende/anna";
    anna->company = company;
    anna->save();

    const EmployeePtr a = Employee::load(anna->folder, company), b = Employee::load(anna->folder, company);
    a->personnel_no = "17";
    a->save();
    b->cost_center = "KST 4";
    b->save();
    const EmployeePtr stored = Employee::load(anna->folder, company);
    EXPECT_EQ(stored->personnel_no, "17");
    EXPECT_EQ(stored->cost_center, "KST 4");
    EXPECT_EQ(b->personnel_no, "17") << "the saving object takes the merged record over";

    Workspace first = Workspace::open(dir.filePath("arbeit"));
    first.firm_name = "Treuhand Alt";
    first.save();
    Workspace x = Workspace::open(first.root), y = Workspace::open(first.root);
    x.firm_name = "Treuhand Neu";
    x.save();
    y.save();  // no edit: the other window's name stays
    EXPECT_EQ(Workspace::open(first.root).firm_name, "Treuhand Neu");
}

TEST(SharedRecords, MergeTakesChangesKeyByKeyAndFieldsWhole) {
    const ojson base = ojson::parse(R"({"a":"1","m":{"x":"1","y":"2"},"l":[1]})");
    const ojson mine = ojson::parse(R"({"a":"1","m":{"x":"9","z":"3"},"l":[1,2]})");
    const ojson current = ojson::parse(R"({"a":"7","m":{"w":"0","x":"1","y":"5"},"l":[4]})");
    const ojson merged = workspace::merge_changes(base, mine, current, {"m"});
    EXPECT_EQ(merged, ojson::parse(R"({"a":"7","m":{"w":"0","x":"9","z":"3"},"l":[1,2]})")) << merged.dump();
}

}  // namespace belvaro
