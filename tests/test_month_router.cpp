// Filing receipts dated in another month into that month of the owner, in a
// temporary working folder.
#include "files.h"
#include "log.h"
#include "month_router.h"
#include "processor.h"
#include "reasons.h"
#include "workspace/period_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace belvaro::month_router {
namespace {

// Exercises route_entry, which files a receipt dated in another month into that month's state
// file, and keep_here, which notes on a receipt why it stayed. The fixture opens May 2026 for an
// owner in a temporary folder, and the tests hand over receipts dated 15 April and compare the
// returned action, year and month. Where April has to exist beforehand, it is saved, closed or
// damaged on disk, because routing opens it from there through the owner. Outcomes are mostly
// checked by loading April again or comparing its bytes, so that they show what was really
// written.
class Owner : public PeriodOwner {
public:
    explicit Owner(QString folder) : folder_(std::move(folder)) {}
    QString folder_path() const override { return folder_; }

private:
    QString folder_;
};

// A file that cannot be opened gives the same empty array as an empty one, so a comparison of two
// results proves something only if one is known to hold data.
QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Router : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The owner's folder lies below the temporary one and is not created here.
        owner = std::make_shared<Owner>(dir.filePath("kunden/muster"));
        may = owner->open_period(2026, 5);
        log::add_sink(sink);
    }
    void TearDown() override { log::remove_sink(sink); }

    // A receipt read into May and dated in April.
    EntryPtr april_receipt(const QString& hash = QStringLiteral("a1")) {
        auto e = std::make_shared<ReceiptEntry>(dir.filePath("in/coop.pdf"));
        e->source_filename = QStringLiteral("coop.pdf");
        e->file_hash = hash;
        e->set_date(LocalTime{QDate(2026, 4, 15), QTime(12, 30)});
        e->vendor = QStringLiteral("Coop");
        e->brutto = 45.0;
        e->mwst_rate = 2.6;
        e->vat_source = QStringLiteral("table");
        e->status = QString(Status::OTHER_MONTH);
        e->review_reasons = {QStringLiteral("Datum 15.04.2026 ausserhalb 05/2026")};
        return e;
    }

    // April saved with one entry of its own.
    ProjectPtr save_april(const QString& hash, const QString& status, const std::shared_ptr<Owner>& who = nullptr) {
        // Opens whatever April the owner already has on disk, so a second call for the same owner
        // appends to the earlier entries instead of starting afresh.
        auto april = (who ? who : owner)->open_period(2026, 4, QStringLiteral("April 2026"));
        auto e = std::make_shared<ReceiptEntry>(dir.filePath("in/alt.pdf"));
        e->source_filename = QStringLiteral("alt.pdf");
        e->file_hash = hash;
        // Day and amount equal those of april_receipt, while the time and the vendor's letter case
        // differ. With another hash the two are therefore different content.
        e->set_date(LocalTime{QDate(2026, 4, 15), QTime(0, 0)});
        e->vendor = QStringLiteral("COOP");
        e->brutto = 45.0;
        e->status = status;
        april->entries.push_back(e);
        april->save();
        return april;
    }

    QString april_file() const { return owner->period_state_file(2026, 4); }

    std::vector<std::string> logged(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        // The temporary returned by last_raw lives until the loop ends, and each payload only
        // points into it. That is why the text is copied into strings.
        for (const auto& msg : sink->last_raw())
            if (msg.level == level && msg.logger_name == "month_router") out.emplace_back(msg.payload.data(), msg.payload.size());
        return out;
    }

    // Declared first and so destroyed last: the folder is removed only after the owner and the
    // open month are gone.
    QTemporaryDir dir;
    std::shared_ptr<Owner> owner;
    ProjectPtr may;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

TEST_F(Router, NothingToDo) {
    // Each variant changes one property of a receipt that would otherwise be filed: its status,
    // the edited mark, the date, or the month of that date.
    auto ok = april_receipt();
    ok->status = QString(Status::OK);
    auto edited = april_receipt();
    edited->user_edited = true;
    auto undated = april_receipt();
    undated->set_date(std::nullopt);
    auto in_may = april_receipt();
    in_may->set_date(LocalTime{QDate(2026, 5, 2), QTime(0, 0)});
    for (const auto& e : {ok, edited, undated, in_may}) EXPECT_FALSE(route_entry(e, owner, *may).has_value());
    EXPECT_FALSE(route_entry(april_receipt(), nullptr, *may).has_value());
    // The target month follows from the entry and the open month alone; no owner is needed and
    // nothing is opened.
    EXPECT_EQ(target_of(*april_receipt(), *may), (std::optional<std::pair<int, int>>{{2026, 4}}));
    EXPECT_FALSE(QFileInfo::exists(owner->periods_dir())) << "no month was opened";
}

TEST_F(Router, MovedIntoANewMonthAndThenAnother) {
    auto e = april_receipt();
    int prepared = 0;
    // The callback gets the entry and the opened target before the save: the account it sets must
    // turn up in the file loaded below.
    const auto prepare = [&](ReceiptEntry& entry, Project& target) {
        ++prepared;
        EXPECT_EQ(target.month, 4);
        entry.account = QStringLiteral("4000");
    };
    const auto name = [](int y, int m) { return QStringLiteral("Monat %1-%2").arg(y).arg(m); };
    EXPECT_EQ(route_entry(e, owner, *may, prepare, name), (RouteResult{"moved", 2026, 4}));
    EXPECT_EQ(prepared, 1);
    ASSERT_TRUE(QFileInfo::exists(april_file()));
    auto april = Project::load(april_file());
    EXPECT_EQ(april->name, QStringLiteral("Monat 2026-4"));
    ASSERT_EQ(april->entries.size(), 1u);
    EXPECT_EQ(april->entries[0]->status, QStringLiteral("ok"));
    EXPECT_TRUE(april->entries[0]->review_reasons.isEmpty());
    EXPECT_EQ(april->entries[0]->account, QStringLiteral("4000"));
    // The receipt was never added to May, and filing it elsewhere must not add it either.
    EXPECT_TRUE(may->entries.empty());

    // The second receipt of that month sees the first: its warnings are
    // those against April.
    auto second = april_receipt(QStringLiteral("b2"));
    // The hash b2 is new to April, so the receipt is filed and not reported as "already". Vendor,
    // date and amount still match the first one, which gives the warning.
    second->source_filename = QStringLiteral("coop-kopie.pdf");
    // No naming function is passed this time; April exists and has to keep the name it was created
    // with.
    EXPECT_EQ(route_entry(second, owner, *may), (RouteResult{"moved", 2026, 4}));
    april = Project::load(april_file());
    ASSERT_EQ(april->entries.size(), 2u);
    EXPECT_EQ(april->entries[1]->source_filename, QStringLiteral("coop-kopie.pdf"));
    EXPECT_EQ(april->entries[1]->warnings,
              QStringList({"Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie 'coop.pdf'"}));
    EXPECT_EQ(april->name, QStringLiteral("Monat 2026-4"));
}

TEST_F(Router, ClosedAlreadyThereAndExcluded) {
    auto april = save_april(QStringLiteral("a1"), QStringLiteral("ok"));
    // The hash a1 is found among April's entries, so the receipt is not filed a second time.
    EXPECT_EQ(route_entry(april_receipt(), owner, *may), (RouteResult{"already", 2026, 4}));
    EXPECT_EQ(route_entry(april_receipt(QStringLiteral("")), owner, *may), (RouteResult{"moved", 2026, 4}))
        << "an entry without a hash is never found there";

    // Another owner whose April holds the same content excluded.
    auto second = std::make_shared<Owner>(dir.filePath("kunden/zweite"));
    // An excluded copy gives no result at all, unlike the "already" of a copy with status "ok". A
    // second owner with a folder of its own keeps the entries saved above out of this case.
    april = save_april(QStringLiteral("a1"), QStringLiteral("excluded"), second);
    EXPECT_FALSE(route_entry(april_receipt(), second, *may).has_value());

    // Adds to the first owner's April, which already holds a1 and the entry without a hash. The
    // receipt routed next has the hash c3, so only the closing can hold it back.
    april = save_april(QStringLiteral("zz"), QStringLiteral("ok"));
    april->closed_at = QStringLiteral("2026-05-01T10:00:00");
    april->save();
    const QByteArray before = bytes_of(april_file());
    EXPECT_EQ(route_entry(april_receipt(QStringLiteral("c3")), owner, *may), (RouteResult{"closed", 2026, 4}));
    EXPECT_EQ(bytes_of(april_file()), before);
}

TEST_F(Router, DamagedTargetGetsItsBackupBack) {
    auto april = save_april(QStringLiteral("x9"), QStringLiteral("ok"));
    april->save();  // the first content is now the backup
    const QString backup = april_file() + QStringLiteral(".bak");
    const QByteArray good = bytes_of(backup);
    ASSERT_FALSE(good.isEmpty());
    write_direct(april_file(), "{ kaputt");

    // The backup is put back, yet the call still reports an error: this receipt is not filed in
    // the same step.
    EXPECT_EQ(route_entry(april_receipt(), owner, *may), (RouteResult{"error", 2026, 4}));
    EXPECT_EQ(bytes_of(april_file()), good);
    EXPECT_EQ(bytes_of(backup), good);
    // The month opens with its receipts again, and the receipt was not filed.
    const auto reopened = owner->open_period(2026, 4);
    EXPECT_TRUE(reopened->load_warning.isEmpty());
    ASSERT_EQ(reopened->entries.size(), 1u);
    EXPECT_EQ(reopened->entries[0]->file_hash, QStringLiteral("x9"));

    // State file and backup both damaged: no month file is written.
    write_direct(april_file(), "{ kaputt");
    write_direct(backup, "auch kaputt");
    // The notes are shared by the whole process and may hold some from before, so only the growth
    // by one is checked.
    const auto notes = RECOVERY_NOTES.size();
    EXPECT_EQ(route_entry(april_receipt(), owner, *may), (RouteResult{"error", 2026, 4}));
    EXPECT_EQ(RECOVERY_NOTES.size(), notes + 1);
    // The damaged file written above must be gone from this path, with no empty month saved in its
    // place.
    EXPECT_FALSE(QFileInfo::exists(april_file()));
}

TEST_F(Router, OpeningFailsOrIsTheOpenMonth) {
    // An exception from the naming function must not leave route_entry. It becomes an "error"
    // result, and its text ends up in the log line.
    const auto bad_name = [](int, int) -> QString { throw std::runtime_error("kein Name"); };
    EXPECT_EQ(route_entry(april_receipt(), owner, *may, {}, bad_name), (RouteResult{"error", 2026, 4}));
    EXPECT_EQ(logged(spdlog::level::err), std::vector<std::string>{"Monat 2026-04 nicht lesbar: kein Name"});

    // A copied month folder: April's folder holds a file that stores May.
    // Filing into it would write the file being edited.
    auto copied = std::make_shared<Project>(*may);
    // The copy still stores May but lies in April's folder, so April's state file and the file of
    // the open month are the same path.
    copied->output_dir = owner->period_dir(2026, 4);
    auto e = april_receipt();
    EXPECT_EQ(route_entry(e, owner, *copied), (RouteResult{"error", 2026, 4}));
    EXPECT_FALSE(QFileInfo::exists(april_file()));
    // A receipt that could not be filed keeps its status and so still counts as one of another
    // month.
    EXPECT_EQ(e->status, QStringLiteral("other_month"));
}

// A receipt of the open month whose doubted date the user confirmed: filed
// though edited; a month holding its content, excluded or not, keeps it here
// with a reason naming that month, as a closed one does.
TEST_F(Router, AConfirmedDateFilesTheEditedReceipt) {
    const auto name = [](int y, int m) { return QStringLiteral("Monat %1-%2").arg(y).arg(m); };
    auto e = april_receipt();
    e->user_edited = true;
    may->entries.push_back(e);
    EXPECT_FALSE(route_entry(e, owner, *may).has_value()) << "reading leaves an edited receipt alone";
    // Same entry as in the call before; only the filing mode differs, and it alone lifts the block
    // on edited receipts.
    EXPECT_EQ(route_entry(e, owner, *may, {}, name, Filing::ConfirmedDate), (RouteResult{"moved", 2026, 4}));
    auto april = Project::load(april_file());
    ASSERT_EQ(april->entries.size(), 1u);
    EXPECT_EQ(april->entries[0]->status, QStringLiteral("ok"));
    EXPECT_EQ(may->entries.size(), 1u) << "taking it out of the open month is the caller's";

    struct Case {
        const char* name;
        const char* there;  // status of the same content in April
        bool closed;
        RouteResult result;
        const char* reason;
    };
    for (const Case& c : {Case{"excluded there", "excluded", false, {"already", 2026, 4},
                               "Monat 2026-4 enthält diesen Beleg schon – nicht automatisch verschoben"},
                          Case{"ok there", "ok", false, {"already", 2026, 4},
                               "Monat 2026-4 enthält diesen Beleg schon – nicht automatisch verschoben"},
                          Case{"closed", "ok", true, {"closed", 2026, 4},
                               "Monat 2026-4 ist abgeschlossen – nicht automatisch verschoben"}}) {
        SCOPED_TRACE(c.name);
        // State file and backup both go, otherwise save_april would append to the April of the
        // previous case.
        QFile::remove(april_file());
        QFile::remove(april_file() + QStringLiteral(".bak"));
        // The closed April holds the hash "other" instead of a1, so "closed" cannot be confused
        // with a found copy.
        auto target = save_april(c.closed ? QStringLiteral("other") : QStringLiteral("a1"), QString::fromLatin1(c.there));
        if (c.closed) {
            target->closed_at = QStringLiteral("2026-05-01T10:00:00");
            target->save();
        }
        const QByteArray before = bytes_of(april_file());
        auto kept = april_receipt();
        const auto res = route_entry(kept, owner, *may, {}, name, Filing::ConfirmedDate);
        ASSERT_TRUE(res.has_value());
        EXPECT_EQ(*res, c.result);
        EXPECT_EQ(bytes_of(april_file()), before);
        EXPECT_EQ(keep_here(*kept, *res, name), QString::fromUtf8(c.reason));
        // A second call with the same result must not repeat the reason: the list below has two
        // items, the doubted date and one note.
        keep_here(*kept, *res, name);
        EXPECT_EQ(kept->review_reasons,
                  QStringList({"Datum 15.04.2026 ausserhalb 05/2026", QString::fromUtf8(c.reason)}));
        EXPECT_EQ(kept->status, QStringLiteral("other_month"));
        EXPECT_TRUE(reasons::read(kept->review_reasons.back()).kept());
    }
    auto unknown = april_receipt();
    // Year and month 0 name no month, so the text starts with "?" instead of a name.
    EXPECT_EQ(keep_here(*unknown, RouteResult{"error", 0, 0}),
              QStringLiteral("? konnte nicht geöffnet werden – nicht automatisch verschoben"));
    // A receipt that was moved needs no reason for staying, hence the null-like empty string.
    EXPECT_EQ(keep_here(*unknown, RouteResult{"moved", 2026, 4}), QString());
}

}  // namespace
}  // namespace belvaro::month_router
