// The receipts page's reading run on a shown page over a temporary working
// folder: files read on one background thread while the window stays usable,
// results joining the open month or filed into the month of their date, a
// month change and the window's shut-down in the middle of a run, and files
// that crash the reader process.
#include "ui/belege_page.h"
#include "ui/text_fit.h"

#include "belege_driving.h"
#include "config.h"
#include "extractor/initialize.h"
#include "extractor/ocr.h"
#include "extractor/pdf_text.h"
#include "extractor_fixtures.h"
#include "files.h"
#include "log_capture.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "processor.h"
#include "reader_process.h"
#include "receipt_pages.h"
#include "report/booking.h"
#include "reasons.h"
#include "ui/boxes.h"
#include "ui/pdf_view.h"
#include "workspace/client.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <map>
#include <set>
#include <thread>

namespace belvaro::ui {
namespace {

std::string s(const QString& t) { return t.toStdString(); }

int g_second = 0;
LocalTime stepping_clock() { return {QDate(2026, 12, 1), QTime(9, 0).addSecs(g_second++)}; }

// A text-layer receipt of `vendor` dated `date` (dd.mm.yyyy).
QString receipt_text(const QString& vendor, const QString& date, const QString& total = QStringLiteral("6.45")) {
    return QStringLiteral("%1\nBahnhofplatz 1\n%2 12:30\nBrot %3\nTotal CHF %3\nMWST 2.6% %3 0.16")
        .arg(vendor, date, total);
}

// Spins the event loop until `done` holds (a stuck run fails the test
// instead of hanging it).
template <typename Pred>
bool wait_for(Pred done, int limit_ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits without handling events (results stay handed over, undelivered).
template <typename Pred>
bool wait_blocked(Pred done, int limit_ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The page's reader seam around process_pdf: notes the threads, holds the
// files named in `hold` until released, and throws for the file in `throw_for`.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    std::set<QString> hold;
    QString throw_for;
    std::vector<Qt::HANDLE> threads;
    QStringList started, returned;
    std::atomic<int> active{0};
    std::atomic<int> max_active{0};

    EntryPtr read(const QString& path, processor::TargetMonth month, const DupeMap& known, const QString& base) {
        const QString name = QFileInfo(path).fileName();
        {
            const std::lock_guard lock(m);
            started << name;
            threads.push_back(QThread::currentThreadId());
        }
        const int now = ++active;
        int seen = max_active.load();
        while (now > seen && !max_active.compare_exchange_weak(seen, now)) {}
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return !hold.count(name); });
        }
        --active;
        if (name == throw_for) {
            const std::lock_guard lock(m);
            returned << name;
            throw std::runtime_error("Leser kaputt");
        }
        EntryPtr e = processor::process_pdf(path, month, known, base);
        const std::lock_guard lock(m);
        returned << name;
        return e;
    }
    void release(const QString& name = {}) {
        {
            const std::lock_guard lock(m);
            if (name.isEmpty()) hold.clear();
            else hold.erase(name);
        }
        cv.notify_all();
    }
    bool is_started(const QString& name) {
        const std::lock_guard lock(m);
        return started.contains(name);
    }
    int returned_count() {
        const std::lock_guard lock(m);
        return int(returned.size());
    }
};

class Reading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        reset_paths_for_tests(belvaro::testing::installed_environment(tmp.path() + QStringLiteral("/prog")));
        reset_config_for_tests();
        get_config();  // loaded here, as at start-up, before a reading thread asks for it
        extractor::initialize();
        g_second = 0;
        set_clock_for_tests(stepping_clock);
        old_warning = set_warning_box([this](QWidget*, const QString& title, const QString& text) {
            boxes << title + QStringLiteral("|") + text;
        });
        company = std::make_shared<Client>();
        company->id = QStringLiteral("acme");
        company->name = QStringLiteral("Acme AG");
        company->folder = tmp.path() + QStringLiteral("/kunden/acme");
        page = std::make_unique<BelegePage>();
        page->reading->reader = [this](const QString& p, processor::TargetMonth m, const DupeMap& k, const QString& b) {
            return gate.read(p, m, k, b);
        };
        page->done_message_ms = 30;
        page->routed_message_ms = 60;
        page->resize(1400, 800);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override {
        gate.release();
        page.reset();
        extractor::set_ocr_stopped(false);
        set_warning_box(old_warning);
        set_clock_for_tests(nullptr);
        belvaro::testing::restore_sandbox();
    }

    ProjectPtr month(int y, int m) { return company->open_period(y, m, period_label(y, m)); }
    QString pdf(const QString& name, const QString& vendor, const QString& date) {
        const QString path = tmp.filePath(QStringLiteral("scan/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        fixtures::write_pages_pdf(path, {receipt_text(vendor, date)});
        return path;
    }
    // The receipts stored in a month's state file, by vendor.
    QStringList stored_vendors(int y, int m) {
        QStringList out;
        const QString file = company->period_state_file(y, m);
        if (!QFileInfo::exists(file)) return out;
        const ProjectPtr stored = Project::load(file);
        for (const EntryPtr& e : stored->entries) out << e->vendor;
        out.sort();
        return out;
    }
    QString status_cell(int row) const { return page->model->index(row, COL_STATUS).data().toString(); }
    // The run is over: its progress bar is gone.
    bool run_ended() { return wait_for([&] { return progress()->isHidden(); }); }
    QProgressBar* progress() const { return page->findChild<QProgressBar*>(QStringLiteral("ReadProgress")); }
    ElidedLabel* progress_label() const { return page->findChild<ElidedLabel*>(QStringLiteral("ReadProgressLabel")); }
    QTableView* table() const { return belvaro::testing::receipt_table(page.get()); }
    QLineEdit* search() const { return page->findChild<QLineEdit*>(QStringLiteral("BelegeSearch")); }
    PdfPreview* preview() const { return page->findChild<PdfPreview*>(QStringLiteral("BelegePreview")); }
    // Where the reading thread hands its notices over to the page.
    ImportBridge* bridge() const { return page->reading->bridge(); }

    QTemporaryDir tmp;
    Gate gate;
    ClientPtr company;
    std::unique_ptr<BelegePage> page;
    QStringList boxes;
    WarningBoxFn old_warning;
};

TEST_F(Reading, FilesAreReadSideBySideOnOtherThreadsWhileTheWindowWorks) {
    page->reading->readers = 2;
    page->set_project(month(2026, 3), company);
    const QString a = pdf("a.pdf", QStringLiteral("Coop Bahnhof"), QStringLiteral("15.03.2026"));
    const QString b = pdf("b.pdf", QStringLiteral("Migros Bern"), QStringLiteral("16.03.2026"));
    gate.hold = {QStringLiteral("a.pdf")};
    page->import_paths({a});
    EXPECT_EQ(s(status_cell(0)), "⏳  Wartet");
    ASSERT_TRUE(wait_for([&] { return page->model->pending().front()->state == PENDING_READING; }));
    EXPECT_EQ(s(status_cell(0)), "🔍  Wird gelesen…");

    // Held in the middle of a read: the window takes typing and clicks, and
    // files dropped now join the run.
    QTest::keyClicks(search(), QStringLiteral("xy"));
    EXPECT_EQ(s(search()->text()), "xy");
    belvaro::testing::type_into(search(), QString());
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualRect(page->proxy->index(0, 1)).center());
    EXPECT_EQ(table()->currentIndex().row(), 0);
    page->import_paths({b});
    EXPECT_EQ(progress()->maximum(), 2);

    // b is read beside a and done first, but joins the month after a.
    ASSERT_TRUE(wait_for([&] { return gate.returned_count() == 1; }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(page->model->entries().empty());
    EXPECT_EQ(s(status_cell(0)), "🔍  Wird gelesen…");
    EXPECT_EQ(s(status_cell(1)), "🔍  Wird gelesen…");
    gate.release();
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(stored_vendors(2026, 3).size(), 2);
    ASSERT_EQ(page->model->rowCount(), 2);
    EXPECT_TRUE(page->model->pending().empty());
    EXPECT_EQ(page->model->entries()[0]->source_filename, QStringLiteral("a.pdf"));
    EXPECT_EQ(page->model->entries()[1]->source_filename, QStringLiteral("b.pdf"));
    EXPECT_EQ(s(progress_label()->full_text()), "2 Belege gelesen");
    EXPECT_TRUE(progress()->isHidden());
    EXPECT_EQ(gate.max_active.load(), 2);
    ASSERT_EQ(gate.threads.size(), 2u);
    for (Qt::HANDLE t : gate.threads) EXPECT_NE(t, QThread::currentThreadId());
    EXPECT_TRUE(wait_for([&] { return progress_label()->isHidden(); }));
    EXPECT_TRUE(boxes.isEmpty()) << s(boxes.join(' '));
}

TEST_F(Reading, ReceiptsOfOtherMonthsAreFiledThereAndSummed) {
    // September holds the content of one receipt already (in review, so the
    // scan for booked duplicates does not flag it).
    const QString sep = pdf("sep.pdf", QStringLiteral("Kiosk Sept"), QStringLiteral("10.09.2026"));
    {
        ProjectPtr september = month(2026, 9);
        EntryPtr there = processor::process_pdf(sep, {2026, 9});
        there->status = QString(Status::NEEDS_REVIEW);
        september->entries = {there};
        september->save();
    }
    ProjectPtr november = month(2026, 11);
    page->set_project(november, company);
    page->import_paths({pdf("o1.pdf", QStringLiteral("Coop Oktober"), QStringLiteral("03.10.2026")),
                        pdf("o2.pdf", QStringLiteral("Migros Oktober"), QStringLiteral("04.10.2026")), sep});
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(s(progress_label()->full_text()),
              "3 Belege gelesen – Belege aus anderen Monaten verteilt: 1 schon in September 2026, 2 nach Oktober 2026");
    EXPECT_EQ(page->model->rowCount(), 0);
    EXPECT_EQ(stored_vendors(2026, 10), (QStringList{"Coop", "Migros"}));
    EXPECT_EQ(Project::load(company->period_state_file(2026, 10))->name, QStringLiteral("Oktober 2026"));
    EXPECT_EQ(stored_vendors(2026, 9).size(), 1);
    EXPECT_TRUE(wait_for([&] { return progress_label()->isHidden(); }));

    // A closed target, one whose state file path is a folder (it cannot be
    // opened) and one that cannot be written (a file stands where its folder
    // goes): the receipts stay in November with their reason.
    {
        ProjectPtr august = month(2026, 8);
        august->entries = {processor::process_pdf(pdf("x.pdf", QStringLiteral("Alt"), QStringLiteral("01.08.2026")), {2026, 8})};
        august->closed_at = QStringLiteral("2026-09-01T10:00:00");
        august->save_without_touch();
    }
    ASSERT_TRUE(QDir().mkpath(company->period_state_file(2026, 7)));
    QFile blocker(company->period_dir(2026, 6));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    page->import_paths({pdf("aug.pdf", QStringLiteral("Hotel August"), QStringLiteral("12.08.2026")),
                        pdf("jul.pdf", QStringLiteral("Hotel Juli"), QStringLiteral("12.07.2026")),
                        pdf("jun.pdf", QStringLiteral("Hotel Juni"), QStringLiteral("12.06.2026"))});
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(s(progress_label()->full_text()), "3 Belege gelesen");
    ASSERT_EQ(november->entries.size(), 3u);
    const std::map<QString, const char*> reasons{
        {QStringLiteral("aug.pdf"), "August 2026 ist abgeschlossen – nicht automatisch verschoben"},
        {QStringLiteral("jul.pdf"), "Juli 2026 konnte nicht geöffnet werden – nicht automatisch verschoben"},
        {QStringLiteral("jun.pdf"), "? konnte nicht geöffnet werden – nicht automatisch verschoben"},
    };
    for (const EntryPtr& e : november->entries) {
        SCOPED_TRACE(s(e->source_filename));
        EXPECT_EQ(s(e->status), "other_month");
        EXPECT_TRUE(e->review_reasons.contains(QString::fromUtf8(reasons.at(e->source_filename))))
            << s(e->review_reasons.join('|'));
        EXPECT_EQ(e->review_reasons.size(), 2) << s(e->review_reasons.join('|'));  // the date's and the filing's
    }
    EXPECT_TRUE(report::numbered_ok_entries(*november).empty());
    EXPECT_EQ(stored_vendors(2026, 11).size(), 3);
}

TEST_F(Reading, AMonthChangeMidRunLosesNothing) {
    page->reading->readers = 3;
    page->set_project(month(2026, 3), company);
    QStringList files;
    for (int i = 1; i <= 5; ++i)
        files << pdf(QStringLiteral("m%1.pdf").arg(i), QStringLiteral("Laden %1").arg(i), QStringLiteral("1%1.03.2026").arg(i));
    gate.hold = {QStringLiteral("m3.pdf")};
    page->import_paths(files);
    ASSERT_TRUE(wait_for([&] { return gate.is_started(QStringLiteral("m3.pdf")); }));
    ASSERT_TRUE(wait_for([&] { return page->model->rowCount() == 5 && page->model->entries().size() == 2; }));

    page->set_project(month(2026, 4), company);
    EXPECT_EQ(page->model->rowCount(), 0);
    // Back in March (a fresh object of the month): its queued files show again.
    page->set_project(month(2026, 3), company);
    EXPECT_EQ(page->model->entries().size(), 2u);
    EXPECT_EQ(page->model->pending().size(), 3u);
    page->set_project(month(2026, 4), company);

    gate.release();
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(stored_vendors(2026, 3).size(), 5);
    EXPECT_TRUE(stored_vendors(2026, 4).isEmpty());
    EXPECT_EQ(page->model->rowCount(), 0);
    // All stayed in the month they were added to: none counts as filed elsewhere.
    EXPECT_EQ(s(progress_label()->full_text()), "5 Belege gelesen");
    EXPECT_TRUE(boxes.isEmpty()) << s(boxes.join(' '));
}

// Files added to April, a switch to March while they are read and back: the
// end text counts what went to a month other than April, as if April had
// been shown all along, whatever month was shown when each result came.
TEST_F(Reading, TheEndTextCountsFromTheMonthTheFilesWereAddedTo) {
    page->set_project(month(2026, 4), company);
    const QStringList files = {
        pdf("f1.pdf", QStringLiteral("Laden April"), QStringLiteral("03.04.2026")),
        pdf("f2.pdf", QStringLiteral("Hotel Mai"), QStringLiteral("04.05.2026")),
        pdf("f3.pdf", QStringLiteral("Kiosk März"), QStringLiteral("05.03.2026")),
        pdf("f4.pdf", QStringLiteral("Bahn Mai"), QStringLiteral("06.05.2026")),
        pdf("f5.pdf", QStringLiteral("Post März"), QStringLiteral("07.03.2026")),
        pdf("f6.pdf", QStringLiteral("Coop April"), QStringLiteral("08.04.2026")),
    };
    gate.hold = {QStringLiteral("f1.pdf"), QStringLiteral("f4.pdf")};
    page->import_paths(files);
    ASSERT_TRUE(wait_for([&] { return gate.is_started(QStringLiteral("f1.pdf")); }));
    // f1 to f3 come while March is shown, f4 to f6 once April is back.
    page->set_project(month(2026, 3), company);
    gate.release(QStringLiteral("f1.pdf"));
    ASSERT_TRUE(wait_for([&] { return page->reading->_done == 3; }));
    EXPECT_EQ(page->model->entries().size(), 1u);  // f3, dated in the month shown
    page->set_project(month(2026, 4), company);
    gate.release();
    ASSERT_TRUE(run_ended());

    EXPECT_EQ(s(progress_label()->full_text()),
              "6 Belege gelesen – Belege aus anderen Monaten verteilt: 2 nach März 2026, 2 nach Mai 2026");
    EXPECT_EQ(stored_vendors(2026, 4).size(), 2);
    EXPECT_EQ(stored_vendors(2026, 3).size(), 2);
    EXPECT_EQ(stored_vendors(2026, 5).size(), 2);
    EXPECT_TRUE(boxes.isEmpty()) << s(boxes.join(' '));
}

// A closed month shown when a run of another month ends is not written: its
// stored warnings, stamps and bytes stay, though a recomputation would drop
// the warning it holds, and it is not changed since its closing.
TEST_F(Reading, AClosedMonthShownAtTheEndOfAnotherMonthsRunStaysAsItWas) {
    const auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        ProjectPtr may = month(2026, 5);
        EntryPtr e = processor::process_pdf(pdf("mai.pdf", QStringLiteral("Kiosk Mai"), QStringLiteral("02.05.2026")),
                                            {2026, 5});
        // A warning no recomputation gives: the twin it names is gone.
        e->warnings = {reasons::possible_duplicate(QStringLiteral("weg.pdf"))};
        may->entries = {e};
        may->save();
        may->closed_at = may->updated_at;
        may->save_without_touch();
    }
    const QString may_file = company->period_state_file(2026, 5);
    const QByteArray before = bytes(may_file);
    page->set_project(month(2026, 10), company);
    const QString first = QStringLiteral("o1.pdf");
    gate.hold = {first};
    page->import_paths({pdf(first, QStringLiteral("Laden Oktober"), QStringLiteral("05.10.2026")),
                        pdf("o2.pdf", QStringLiteral("Coop Oktober"), QStringLiteral("06.10.2026")),
                        pdf("o3.pdf", QStringLiteral("Post Mai"), QStringLiteral("07.05.2026"))});
    ASSERT_TRUE(wait_for([&] { return gate.is_started(first); }));
    page->set_project(month(2026, 5), company);
    gate.release();
    ASSERT_TRUE(run_ended());

    EXPECT_EQ(bytes(may_file), before);
    const ProjectPtr may = Project::load(may_file);
    EXPECT_FALSE(may->changed_since_close());
    EXPECT_FALSE(page->project->changed_since_close());
    ASSERT_EQ(page->model->entries().size(), 1u);
    EXPECT_EQ(page->model->entries()[0]->warnings.size(), 1);
    // The receipt dated in closed May stayed in October, with the reason.
    EXPECT_EQ(stored_vendors(2026, 10).size(), 3);
    page->set_project(month(2026, 10), company);
    EXPECT_EQ(bytes(may_file), before);
    EXPECT_TRUE(boxes.isEmpty()) << s(boxes.join(' '));
}

// Files added to November, read after a switch to a month their receipts
// are dated in: a closed month keeps what it holds, file and table, and the
// receipts stay in November with the reason; an open one shown takes them
// into its table and file.
TEST_F(Reading, AReceiptReadAfterASwitchJoinsTheShownMonthOnlyWhenItIsOpen) {
    const auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed October" : "open October");
        const int year = closed ? 2026 : 2027;
        const QString y = QString::number(year);
        {
            ProjectPtr october = month(year, 10);
            october->entries = {processor::process_pdf(pdf(y + QStringLiteral("alt.pdf"), QStringLiteral("Kiosk Alt"),
                                                           QStringLiteral("01.10.") + y),
                                                       {year, 10})};
            october->save();
            if (closed) {
                october->closed_at = october->updated_at;
                october->save_without_touch();
            }
        }
        const QString october_file = company->period_state_file(year, 10);
        const QByteArray october_before = bytes(october_file);
        page->set_project(month(year, 11), company);
        const QString scan = y + QStringLiteral("scan.pdf");
        gate.hold = {scan};
        page->import_paths({pdf(scan, QStringLiteral("Laden November"), QStringLiteral("05.11.") + y),
                            pdf(y + QStringLiteral("o1.pdf"), QStringLiteral("Coop Oktober"), QStringLiteral("03.10.") + y),
                            pdf(y + QStringLiteral("o2.pdf"), QStringLiteral("Migros Oktober"), QStringLiteral("04.10.") + y)});
        ASSERT_TRUE(wait_for([&] { return gate.is_started(scan); }));
        ProjectPtr october = month(year, 10);
        page->set_project(october, company);
        gate.release();
        ASSERT_TRUE(run_ended());

        const QString reason = period_label(year, 10) + QStringLiteral(" ist abgeschlossen – nicht automatisch verschoben");
        const ProjectPtr november = Project::load(company->period_state_file(year, 11));
        const QStringList october_vendors = stored_vendors(year, 10);
        if (closed) {
            EXPECT_EQ(bytes(october_file), october_before);
            EXPECT_FALSE(Project::load(october_file)->changed_since_close());
            EXPECT_EQ(page->model->rowCount(), 1);
            ASSERT_EQ(november->entries.size(), 3u);
            for (const EntryPtr& e : november->entries) {
                if (e->source_filename == scan) continue;
                SCOPED_TRACE(s(e->source_filename));
                EXPECT_EQ(s(e->status), "other_month");
                EXPECT_TRUE(e->review_reasons.contains(reason)) << s(e->review_reasons.join('|'));
            }
        } else {
            ASSERT_EQ(november->entries.size(), 1u);
            EXPECT_EQ(november->entries[0]->source_filename, scan);
            EXPECT_EQ(page->model->entries().size(), 3u);
            EXPECT_EQ(october_vendors.size(), 3);
            EXPECT_TRUE(october_vendors.contains(QStringLiteral("Coop")) && october_vendors.contains(QStringLiteral("Migros")))
                << s(october_vendors.join('|'));
        }
        EXPECT_TRUE(boxes.isEmpty()) << s(boxes.join(' '));
    }
}

// A month that one reading run wrote has its backup: damaged afterwards, it
// opens from that backup with its receipt and the note.
TEST_F(Reading, AMonthOfOneReadFileOpensFromItsBackupWhenItsFileIsDamaged) {
    page->set_project(month(2026, 12), company);
    page->import_paths({pdf("d.pdf", QStringLiteral("Coop Dezember"), QStringLiteral("05.12.2026"))});
    ASSERT_TRUE(run_ended());
    page->set_project(nullptr, nullptr);
    const QString file = company->period_state_file(2026, 12);
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral(".bak")));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"name\": \"Dezember 2026\", \"entr");
    }
    ProjectPtr december = month(2026, 12);
    EXPECT_FALSE(december->load_warning.isEmpty());
    page->set_project(december, company);
    ASSERT_EQ(page->model->entries().size(), 1u);
    EXPECT_EQ(s(page->model->entries()[0]->source_filename), "d.pdf");
    EXPECT_EQ(stored_vendors(2026, 12), QStringList{"Coop"});
}

TEST_F(Reading, FilesDroppedAfterTheQueueRanEmptyJoinTheRun) {
    page->set_project(month(2026, 3), company);
    // a's notices: it went to a reader, its result, the end of the run.
    std::atomic<int> notices{0};
    QObject::connect(bridge(), &ImportBridge::handed_over, bridge(), [&] { ++notices; },
                     Qt::DirectConnection);
    page->import_paths({pdf("a.pdf", QStringLiteral("Coop A"), QStringLiteral("05.03.2026"))});
    ASSERT_TRUE(wait_blocked([&] { return notices.load() == 3; }));
    page->import_paths({pdf("b.pdf", QStringLiteral("Coop B"), QStringLiteral("06.03.2026"))});
    EXPECT_EQ(progress()->maximum(), 2);
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(s(progress_label()->full_text()), "2 Belege gelesen");
    EXPECT_EQ(page->model->entries().size(), 2u);
}

// A file current while it is read stays current as its receipt; the
// first receipt read while nothing is chosen becomes current.
TEST_F(Reading, AFileShownWhileReadIsShownAsItsReceipt) {
    page->set_project(month(2026, 3), company);
    gate.hold = {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")};
    page->import_paths({pdf("a.pdf", QStringLiteral("Coop A"), QStringLiteral("05.03.2026")),
                        pdf("b.pdf", QStringLiteral("Coop B"), QStringLiteral("06.03.2026"))});
    gate.release(QStringLiteral("a.pdf"));
    ASSERT_TRUE(wait_for([&] { return page->model->entries().size() == 1; }));
    EXPECT_EQ(s(belvaro::testing::current_entry(page.get())->source_filename), "a.pdf");
    const int waiting = page->proxy->row_of({nullptr, page->model->pending().front()});
    ASSERT_GE(waiting, 0);
    const QModelIndex cell = page->proxy->index(waiting, COL_VENDOR);
    table()->scrollTo(cell);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualRect(cell).center());
    ASSERT_TRUE(belvaro::testing::current_row(page.get()).pending);
    gate.release();
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(s(belvaro::testing::current_entry(page.get())->source_filename), "b.pdf");
}

// A notice whose handling runs the event loop (a message box does) lets the
// loop take the following ones, and those keep their order, the ones handed
// over meanwhile after those handed over before.
TEST_F(Reading, NoticesKeepTheirOrderWhenAHandlerRunsTheEventLoop) {
    page->set_project(month(2026, 3), company);
    const auto notice = [&](const QString& name, const QString& vendor, const QString& date, int m) {
        auto item = std::make_shared<Pending>(name, pdf(name, vendor, date));
        item->project = month(2026, m);
        item->owner = company;
        return ImportBridge::Notice{ImportBridge::Kind::Finished, item,
                                    processor::process_pdf(item->path, {2026, m})};
    };
    // April's folder is a file: its receipt cannot be saved, and the box says so.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(company->period_dir(2026, 4)).absolutePath()));
    QFile blocker(company->period_dir(2026, 4));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ImportBridge::Notice april = notice(QStringLiteral("apr.pdf"), QStringLiteral("Hotel April"),
                                              QStringLiteral("05.04.2026"), 4);
    const ImportBridge::Notice b = notice(QStringLiteral("b.pdf"), QStringLiteral("Coop B"), QStringLiteral("06.03.2026"), 3);
    const ImportBridge::Notice c = notice(QStringLiteral("c.pdf"), QStringLiteral("Coop C"), QStringLiteral("07.03.2026"), 3);
    const auto hand_over_from_a_thread = [&](std::vector<ImportBridge::Notice> notices) {
        ImportBridge* to = bridge();
        std::thread([&] {
            for (ImportBridge::Notice& n : notices) to->hand_over(std::move(n));
        }).join();
    };
    set_warning_box([&](QWidget*, const QString& title, const QString& text) {
        boxes << title + QStringLiteral("|") + text;
        hand_over_from_a_thread({c});
        QCoreApplication::processEvents();
    });
    hand_over_from_a_thread({april, b});
    ASSERT_TRUE(wait_for([&] { return page->model->entries().size() == 2; }));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("apr.pdf"))) << s(boxes[0]);
    EXPECT_EQ(s(page->model->entries()[0]->source_filename), "b.pdf");
    EXPECT_EQ(s(page->model->entries()[1]->source_filename), "c.pdf");
}

TEST_F(Reading, AThrowingReaderGivesAnErrorRowAndTheRunGoesOn) {
    page->set_project(month(2026, 3), company);
    gate.throw_for = QStringLiteral("bad.pdf");
    page->import_paths({pdf("bad.pdf", QStringLiteral("Coop"), QStringLiteral("05.03.2026")),
                        pdf("good.pdf", QStringLiteral("Migros"), QStringLiteral("06.03.2026"))});
    ASSERT_TRUE(run_ended());
    ASSERT_EQ(page->model->entries().size(), 2u);
    const EntryPtr bad = page->model->entries()[0];
    EXPECT_EQ(s(bad->vendor), "(Fehler)");
    EXPECT_EQ(s(bad->status), "review");
    ASSERT_EQ(bad->review_reasons.size(), 1);
    EXPECT_EQ(s(bad->review_reasons[0]), "Lesen von bad.pdf: std::runtime_error: Leser kaputt");
    EXPECT_EQ(s(page->model->entries()[1]->vendor).rfind("Migros", 0), 0u);
}

TEST_F(Reading, AFileThatCrashesTheReaderGetsItsErrorEntryAndNoPreview) {
    page->reading->reader = {};  // the reader process
    page->set_project(month(2026, 3), company);
    const QString bad = pdf("b-abort.pdf", QStringLiteral("Absturz"), QStringLiteral("05.03.2026"));
    qputenv("BELVARO_READER_TEST_ABORT", "b-abort.pdf");
    page->import_paths({pdf("a.pdf", QStringLiteral("Coop A"), QStringLiteral("05.03.2026")), bad,
                        pdf("c.pdf", QStringLiteral("Coop C"), QStringLiteral("06.03.2026"))});
    const bool ended = run_ended();
    qunsetenv("BELVARO_READER_TEST_ABORT");
    ASSERT_TRUE(ended);
    ASSERT_EQ(page->model->entries().size(), 3u);
    QStringList vendors;
    for (const EntryPtr& e : page->model->entries()) vendors << e->vendor;
    EXPECT_EQ(vendors[1], QStringLiteral("(Fehler)"));
    EXPECT_NE(vendors[0], QStringLiteral("(Fehler)"));
    EXPECT_NE(vendors[2], QStringLiteral("(Fehler)"));
    const EntryPtr crashed = page->model->entries()[1];
    EXPECT_TRUE(reader::reading_crashed(*crashed));

    ASSERT_TRUE(belvaro::testing::click_row(page.get(), page->model->entries()[0]));
    ASSERT_TRUE(preview()->wait_for_pages());
    EXPECT_FALSE(preview()->pages().empty());
    ASSERT_TRUE(belvaro::testing::click_row(page.get(), crashed));
    EXPECT_TRUE(preview()->pages().empty());
    QStringList shown;
    for (QGraphicsItem* item : preview()->scene->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) shown << t->toPlainText();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8("Vorschau nicht möglich: "))) << s(shown[0]);
}

TEST_F(Reading, AfterTheShutDownPagesAreReadByOcrInThisProcessAgain) {
    // An OCR program that gives the same text for every page.
    const QString program = tmp.filePath(QStringLiteral("ocr/tesseract"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).absolutePath()));
    fixtures::write_script(program, QStringLiteral("echo 'Total CHF 12.50' >\"$2.txt\"\n"));
    const QString scan = tmp.filePath(QStringLiteral("scan.pdf"));
    fixtures::write_image_pdf(scan, {{"Restaurant Sonne", ""}, {"Total", "12.50"}});
    const auto restore = qScopeGuard([old = extractor::tesseract_program()] { extractor::set_tesseract_program(old); });
    extractor::set_tesseract_program(program);

    page->set_project(month(2026, 3), company);
    page->import_paths({pdf("a.pdf", QStringLiteral("Coop A"), QStringLiteral("05.03.2026"))});
    ASSERT_TRUE(run_ended());
    page->shut_down_reading();
    // The stop was for the run that ended: a page read now (by the next
    // window, a reader of this process) is read, not given back empty.
    const extractor::PageText read = extractor::extract_page_text(scan, 0);
    EXPECT_TRUE(read.used_ocr);
    EXPECT_EQ(s(read.text.trimmed()), "Total CHF 12.50");
}

TEST_F(Reading, ShutDownKeepsWhatWasReadAndNamesTheRest) {
    page->reading->reader = {};  // reader processes, with an OCR program that hangs
    page->reading->readers = 4;
    const QString bin = tmp.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString pid_file = tmp.filePath("ocr.pid");
    fixtures::write_script(bin + QStringLiteral("/tesseract"),
                           QStringLiteral("echo $$ > '%1.tmp'; mv '%1.tmp' '%1'; exec sleep 300\n").arg(pid_file));
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", (bin + QLatin1Char(':')).toUtf8() + old_path);

    page->set_project(month(2026, 3), company);
    const QString scan = tmp.filePath("scan/c-scan.pdf");
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("scan")));
    fixtures::write_image_pdf(scan, {{"Restaurant Sonne", ""}, {"Total", "12.50"}});
    page->import_paths({pdf("a.pdf", QStringLiteral("Coop A"), QStringLiteral("05.03.2026")),
                        pdf("b.pdf", QStringLiteral("Coop B"), QStringLiteral("06.03.2026")), scan,
                        pdf("d.pdf", QStringLiteral("Coop D"), QStringLiteral("07.03.2026"))});
    // a and b are handed over, not delivered; c is in the OCR program, d is
    // read beside it or about to be.
    const bool in_ocr = wait_blocked([&] { return QFileInfo::exists(pid_file); });
    qputenv("PATH", old_path);
    ASSERT_TRUE(in_ocr);
    QFile f(pid_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t ocr = pid_t(f.readAll().trimmed().toLongLong());

    belvaro::testing::ScopedCapture log;
    page->shut_down_reading();
    // Every file is either kept or named: a and b kept, c named, d kept
    // when its reader was done before the end (behind c in the order), else named.
    QStringList stored;
    const ProjectPtr march = month(2026, 3);
    ASSERT_TRUE(march);
    for (const EntryPtr& e : march->entries) stored << e->source_filename;
    EXPECT_TRUE(stored.contains(QStringLiteral("a.pdf")) && stored.contains(QStringLiteral("b.pdf")))
        << s(stored.join('|'));
    EXPECT_EQ(page->model->entries().size(), std::size_t(stored.size()));
    EXPECT_TRUE(page->model->pending().empty());
    EXPECT_TRUE(progress()->isHidden()) << "the run is over";
    QStringList warned;
    for (const auto& line : log.sink->lines)
        if (line.level == spdlog::level::warn) warned << QString::fromStdString(line.text);
    EXPECT_EQ(warned.size() + stored.size(), 4) << s(warned.join('|'));
    EXPECT_TRUE(warned.join('|').contains(QStringLiteral("c-scan.pdf")));
    EXPECT_NE(warned.join('|').contains(QStringLiteral("d.pdf")), stored.contains(QStringLiteral("d.pdf")));
    const bool ocr_ended = wait_blocked([&] { return ::kill(ocr, 0) != 0; }, 5000);
    if (!ocr_ended) ::kill(ocr, SIGKILL);
    EXPECT_TRUE(ocr_ended) << "the OCR program outlived the shut-down";
}

}  // namespace
}  // namespace belvaro::ui
