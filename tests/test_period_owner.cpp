/*
 * Drives a period owner against a temporary directory and checks how months are named, listed,
 * opened, saved and recovered. The tests share a fixture whose owner points below that directory;
 * a month is opened through the owner, then the returned object, the bytes on disk, the captured
 * log and RECOVERY_NOTES are compared. Damage is simulated by writing straight to a state file
 * before the month is opened again. RECOVERY_NOTES and the test clock are global, so the fixture
 * resets them between tests.
 */
#include "errors.h"
#include "files.h"
#include "log_capture.h"
#include "log.h"
#include "workspace/period_owner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace belvaro {
namespace {

// An unreadable file gives a marker text instead of empty bytes, so an expected empty file cannot
// be confused with one that does not exist.
QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

// The smallest concrete owner: a fixed folder and a switchable refusal. An empty refusal text lets
// months save; a filled one makes save() throw.
class TestOwner : public PeriodOwner {
public:
    explicit TestOwner(QString folder) : folder_(std::move(folder)) {}
    QString folder_path() const override { return folder_; }
    QString save_refusal() const override { return archived ? QStringLiteral("archiviert") : QString(); }
    bool archived = false;

private:
    QString folder_;
};

using testing::ScopedCapture;

// Yields the stamp 20261031-170509 in the names of damaged files that are set aside.
LocalTime fixed_now() { return {QDate(2026, 10, 31), QTime(17, 5, 9)}; }

class PeriodOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Only the path is chosen here. Neither kunden nor acme exists yet, which lets tests prove
        // that a call left nothing on disk.
        owner = std::make_shared<TestOwner>(tmp.filePath("kunden/acme"));
        RECOVERY_NOTES.clear();
    }
    void TearDown() override {
        set_clock_for_tests(nullptr);
        RECOVERY_NOTES.clear();
    }
    // A month saved through the owner with one receipt named `vendor`.
    void saved_month(int year, int month, const char* vendor) {
        // A month that is already stored comes back with its receipts, so a second call for the
        // same month appends: the state then holds two receipts and the backup the earlier one.
        auto p = owner->open_period(year, month, QStringLiteral("Gespeichert"));
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/b.pdf"));
        e->vendor = QString::fromLatin1(vendor);
        p->entries.push_back(e);
        p->save();
    }

    QTemporaryDir tmp;
    std::shared_ptr<TestOwner> owner;
};

TEST_F(PeriodOwnerTest, MonthFolderNames) {
    EXPECT_TRUE(owner->period_dir(2026, 3).endsWith("kunden/acme/perioden/2026-03"));
    // The year is padded to four digits and the month to two, so 999 and 12 give 0999-12.
    EXPECT_TRUE(owner->period_dir(999, 12).endsWith("perioden/0999-12"));
    EXPECT_EQ(owner->period_state_file(2026, 3), owner->period_dir(2026, 3) + "/.spesen_projekt.json");
    EXPECT_FALSE(QFileInfo::exists(owner->periods_dir()));
}

TEST_F(PeriodOwnerTest, ExistingPeriodsListsOnlyRealMonthsNewestFirst) {
    // The periods folder does not exist at this point; that counts as no months, not as an error.
    EXPECT_TRUE(owner->existing_periods().empty());
    QDir root(owner->periods_dir());
    // Four names are valid. The others fail through a one-digit month, a month outside 1 to 12, or
    // extra text before or after the pattern.
    for (const char* d : {"2025-12", "2026-01", "2026-10", "2026-09", "2026-3", "Belege", "2026-13", "2026-00",
                          "2026-10-alt", "x2026-08"})
        ASSERT_TRUE(root.mkpath(d));
    // A plain file may carry a month's name but must not be listed as a month.
    write_direct(root.filePath("2026-11"), "stray");
    // Only this month gets a state file, yet the other three are expected too: the folder alone
    // makes a month.
    write_direct(root.filePath("2026-10/" + STATE_FILE_NAME), "{}");
    const std::vector<std::pair<int, int>> want{{2026, 10}, {2026, 9}, {2026, 1}, {2025, 12}};
    EXPECT_EQ(owner->existing_periods(), want);
}

TEST_F(PeriodOwnerTest, NewMonthIsNamedAndLeavesNoTrace) {
    auto p = owner->open_period(2026, 3);
    EXPECT_EQ(p->name, QStringLiteral("03/2026"));
    EXPECT_EQ(p->target_month_tuple(), std::make_pair(2026, 3));
    EXPECT_EQ(p->output_dir, owner->period_dir(2026, 3));
    EXPECT_TRUE(p->entries.empty());
    EXPECT_FALSE(p->is_closed());
    EXPECT_EQ(owner->open_period(2026, 3, QStringLiteral("März 2026"))->name, QStringLiteral("März 2026"));
    // Opening writes nothing, so a new month reaches existing_periods only once it has been saved.
    EXPECT_FALSE(QFileInfo::exists(owner->periods_dir()));
    EXPECT_TRUE(owner->existing_periods().empty());
    // Compares pointers: two openings give two separate objects, not one shared instance.
    EXPECT_NE(owner->open_period(2026, 3), owner->open_period(2026, 3));
}

TEST_F(PeriodOwnerTest, StoredMonthKeepsItsNameAndTakesTheOpenedFolder) {
    QDir root(owner->periods_dir());
    ASSERT_TRUE(root.mkpath("2026-10"));
    write_direct(root.filePath("2026-10/" + STATE_FILE_NAME),
                 R"({"name": "Oktober", "year": 2026, "month": 10, "output_dir": "/moved/away"})");
    ScopedCapture log;
    auto p = owner->open_period(2026, 10, QStringLiteral("anders"));
    EXPECT_EQ(p->name, QStringLiteral("Oktober"));
    EXPECT_EQ(p->output_dir, owner->period_dir(2026, 10));
    // A differing output_dir alone is no cause for a warning; the opened folder simply replaces
    // it.
    EXPECT_EQ(log->count(spdlog::level::warn), 0);
}

TEST_F(PeriodOwnerTest, CopiedMonthFolderOpensAsStoredWithAWarning) {
    saved_month(2026, 9, "Kopie");
    QDir root(owner->periods_dir());
    ASSERT_TRUE(root.mkpath("2026-10"));
    ASSERT_TRUE(QFile::copy(owner->period_state_file(2026, 9), owner->period_state_file(2026, 10)));
    ScopedCapture log;
    auto p = owner->open_period(2026, 10);
    // Year and month come from the copied file, while the output folder is the one that was
    // opened. This mismatch is what the single warning reports.
    EXPECT_EQ(p->target_month_tuple(), std::make_pair(2026, 9));
    EXPECT_EQ(p->output_dir, owner->period_dir(2026, 10));
    EXPECT_EQ(log->count(spdlog::level::warn), 1);
    // The router tells the two apart by their state files.
    EXPECT_FALSE(same_path(p->state_file(), owner->period_state_file(p->year, p->month)));
    // The object says September, yet its state file lies in the October folder.
    EXPECT_TRUE(same_path(p->state_file(), owner->period_state_file(2026, 10)));
}

TEST_F(PeriodOwnerTest, DamagedFileWithGoodBackupIsRestored) {
    saved_month(2026, 10, "Erste");
    saved_month(2026, 10, "Zweite");  // the backup now holds "Erste"
    const QString state = owner->period_state_file(2026, 10);
    write_direct(state, "{\"year\": 2026, \"mo");
    // Read before the damaged month is opened, so the later comparisons show that recovery left
    // the backup untouched.
    const QByteArray backup = bytes_of(state + ".bak");
    set_clock_for_tests(&fixed_now);

    ScopedCapture log;
    auto p = owner->open_period(2026, 10);
    const QString aside = owner->period_dir(2026, 10) + "/.spesen_projekt.defekt-20261031-170509.json";
    ASSERT_EQ(p->entries.size(), 1u);
    EXPECT_EQ(p->entries[0]->vendor, QStringLiteral("Erste"));
    EXPECT_EQ(p->load_warning, aside);
    EXPECT_EQ(p->output_dir, owner->period_dir(2026, 10));
    EXPECT_EQ(bytes_of(aside), "{\"year\": 2026, \"mo");
    // Written back at once: the state file is the backup's content, and the
    // backup keeps its bytes.
    EXPECT_EQ(bytes_of(state), backup);
    EXPECT_EQ(bytes_of(state + ".bak"), backup);
    // With a usable backup the damage is reported through load_warning on the month;
    // RECOVERY_NOTES is for damage that ends in an empty month.
    EXPECT_TRUE(RECOVERY_NOTES.isEmpty());
    EXPECT_EQ(log->count(spdlog::level::err), 1);

    // Closed without edits and opened again: the receipts are still there.
    p.reset();
    auto again = owner->open_period(2026, 10);
    ASSERT_EQ(again->entries.size(), 1u);
    EXPECT_EQ(again->entries[0]->vendor, QStringLiteral("Erste"));
    EXPECT_TRUE(again->load_warning.isEmpty());
    // The capture is still the one from above, so an unchanged count means the second opening
    // logged no error.
    EXPECT_EQ(log->count(spdlog::level::err), 1);

    // The next save keeps the restored version as the backup.
    again->save();
    // Saving turns the previous state into the backup, and that state was byte for byte the
    // restored version.
    EXPECT_EQ(bytes_of(state + ".bak"), backup);
}

TEST_F(PeriodOwnerTest, DamagedFileWithoutUsableBackupStartsAnEmptyMonth) {
    struct Case {
        const char* what;
        QByteArray state;
        // Without a value no backup file is written, whereas an empty byte array writes a backup
        // of zero bytes, which counts as damaged.
        std::optional<QByteArray> backup;
        // One error for the state file, and a second when a backup exists but cannot be used
        // either.
        int errors;
    };
    const Case cases[] = {
        {"no backup", "not json", std::nullopt, 1},
        {"zero bytes", "", std::nullopt, 1},
        {"damaged backup", "{]", QByteArray("{\"year\": 2026}"), 2},
        {"entry with unknown key",
         R"({"year": 2026, "month": 10, "output_dir": "x", "entries": [{"source_path": "a", "x": 1}]})",
         QByteArray(), 2},
        {"nested 100,000 deep", QByteArray(100000, '{'), std::nullopt, 1},
    };
    // Each case gets its own month, so files of one case cannot serve as state or backup for the
    // next.
    int month = 1;
    for (const Case& c : cases) {
        const QString dir = owner->period_dir(2026, month);
        const QString state = owner->period_state_file(2026, month);
        ASSERT_TRUE(QDir().mkpath(dir));
        write_direct(state, c.state);
        if (c.backup) write_direct(state + ".bak", *c.backup);
        const auto notes_before = RECOVERY_NOTES.size();

        ScopedCapture log;
        auto p = owner->open_period(2026, month);
        EXPECT_TRUE(p->entries.empty()) << c.what;
        EXPECT_EQ(p->name, QStringLiteral("%1/2026").arg(month, 2, 10, QLatin1Char('0'))) << c.what;
        EXPECT_TRUE(p->load_warning.isEmpty()) << c.what;
        ASSERT_EQ(RECOVERY_NOTES.size(), notes_before + 1) << c.what;
        EXPECT_EQ(bytes_of(RECOVERY_NOTES.back()), c.state) << c.what;
        EXPECT_TRUE(QFileInfo(RECOVERY_NOTES.back()).fileName().startsWith(".spesen_projekt.defekt-")) << c.what;
        // The damaged file was moved aside and no empty state was written in its place.
        EXPECT_FALSE(QFileInfo::exists(state)) << c.what;
        if (c.backup) {
            EXPECT_EQ(bytes_of(state + ".bak"), *c.backup) << c.what;
        }
        EXPECT_EQ(log->count(spdlog::level::err), c.errors) << c.what;
        ++month;
    }
}

TEST_F(PeriodOwnerTest, TwoDamagesWithinOneSecondKeepBothFiles) {
    set_clock_for_tests(&fixed_now);
    const QString dir = owner->period_dir(2026, 10);
    ASSERT_TRUE(QDir().mkpath(dir));
    write_direct(owner->period_state_file(2026, 10), "first damage");
    owner->open_period(2026, 10);
    // The first opening moved the damaged file away, so this one is new. With the clock standing
    // still both would get the same name, hence the suffix -2 on the second.
    write_direct(owner->period_state_file(2026, 10), "second damage");
    owner->open_period(2026, 10);
    ASSERT_EQ(RECOVERY_NOTES.size(), 2);
    EXPECT_EQ(bytes_of(dir + "/.spesen_projekt.defekt-20261031-170509.json"), "first damage");
    EXPECT_EQ(bytes_of(dir + "/.spesen_projekt.defekt-20261031-170509-2.json"), "second damage");
    EXPECT_EQ(RECOVERY_NOTES[1], dir + "/.spesen_projekt.defekt-20261031-170509-2.json");
}

TEST_F(PeriodOwnerTest, MonthsOfARefusingOwnerDoNotSave) {
    // Opened while saving is still allowed: the refusal has to be asked for at save time, not
    // remembered from opening.
    auto opened_before = owner->open_period(2026, 10);
    opened_before->entries.push_back(std::make_shared<ReceiptEntry>(QStringLiteral("/a.pdf")));
    owner->archived = true;
    EXPECT_THROW(opened_before->save(), WriteError);
    EXPECT_THROW(owner->open_period(2026, 11)->save(), WriteError);
    EXPECT_FALSE(QFileInfo::exists(owner->folder_path()));

    // Still refused when the month outlives every other holder of its owner.
    owner.reset();
    EXPECT_THROW(opened_before->save(), WriteError);
    // Checks the parent folder as well, since a refused save must not even create the path to the
    // month.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("kunden")));
}

}  // namespace
}  // namespace belvaro
