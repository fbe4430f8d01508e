// The receipts table on the X server: a doubted date typed into the table's
// date cell files the receipt into its month once the cell's editor is
// closed, without a warning of view or model, and the keys typed next reach
// no other receipt.
#include "xcb_fixture.h"

#include "belege_fixture.h"
#include "config.h"
#include "files.h"
#include "paths.h"
#include "platform.h"
#include "ui/belege_page.h"
#include "ui/text_fit.h"
#include "view_typing.h"
#include "workspace/client.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace belvaro::xcbtest {

// Gives each test a shown and active receipts page on a client in a temporary sandbox. The tests
// save a month with open_period, open it again and hand it to the page, then compare with the
// entries of page->project, the ones they look up in the model's rows.
class XcbBelege : public XcbTest {
protected:
    void SetUp() override {
        XcbTest::SetUp();
        // The skip in the base SetUp leaves only that function. Without this check the page would
        // be built and waited for even where no X server runs.
        if (IsSkipped()) return;
        ASSERT_TRUE(tmp.isValid());
        // Resolves links in the temporary path, so that paths built from it agree with canonical
        // ones.
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        sandbox_paths(base);
        company = testing::belege_company(base + QStringLiteral("/kunden/acme"));
        page = std::make_unique<ui::BelegePage>();
        // An empty hook is set here. The reading-run test puts it back to null before it imports
        // files with a reader of its own.
        page->reading->start_worker_hook = [] {};
        page->resize(1400, 800);
        page->show();
        page->activateWindow();
        // Focus and typed keys reach the page's widgets only once the X server has made its window
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    // GoogleTest also calls this after a skipped SetUp, where page is still null and reset does
    // nothing. The page goes first, while the sandboxed settings still stand.
    void TearDown() override {
        page.reset();
        reset_config_for_tests();
    }

    // Declared first and so destroyed last: the folder outlives the client and the page that work
    // in it.
    QTemporaryDir tmp;
    ClientPtr company;
    std::unique_ptr<ui::BelegePage> page;
};

TEST_F(XcbBelege, ADoubtedDateTypedIntoTheCellFilesTheReceiptCleanly) {
    // The receipt lies in November but already carries the October date. The test types that same
    // date, so filing must follow from the date being confirmed, not from a changed value.
    auto doubted = testing::belege_entry(QStringLiteral("oct.pdf"), QStringLiteral("Migros"), 20.0, "2026-10-28",
                                         QStringLiteral("review"));
    doubted->review_reasons = {QStringLiteral("Texterkennung unsicher: Datum 28.10.2026 – bitte prüfen")};
    ProjectPtr p = company->open_period(2026, 11);
    p->entries = {testing::belege_entry(QStringLiteral("a.pdf"), QStringLiteral("Coop"), 12.0, "2026-11-02",
                                        QStringLiteral("review")),
                  doubted,
                  testing::belege_entry(QStringLiteral("c.pdf"), QStringLiteral("Coop"), 14.0, "2026-11-09",
                                        QStringLiteral("review"))};
    p->save();
    page->set_project(company->open_period(2026, 11), company);
    // Takes a row as the table shows it. The proxy can order rows differently from the model, so
    // the row is mapped to its source row before the entry is looked up.
    const auto object_at = [&](int r) {
        return page->model->row_object(page->proxy->mapToSource(page->proxy->index(r, 0)).row()).entry;
    };
    const EntryPtr e = page->project->entries.at(1);
    const int row = page->proxy->mapFromSource(page->model->index(page->model->row_of(e), 0)).row();
    // The row now at its place, else the one above.
    const EntryPtr next = object_at(row + 1 < page->proxy->rowCount() ? row + 1 : row - 1);
    // Noted before typing, so that a digit landing in this receipt's date cell shows up as a
    // difference.
    const std::optional<QString> next_date = next->date_iso;

    QStringList warnings;
    {
        // Collects Qt's warnings while it lives. The list is copied out before the block ends, and
        // the checks below run outside it.
        const testing::QtWarnings seen;
        ASSERT_TRUE(testing::type_into_cell(page->table, page->proxy->index(row, ui::COL_DATE), QStringLiteral("28.10.2026")));
        testing::settle_events();
        // These keys go to the table after the first editor has closed. Had an editor opened on
        // the next receipt, the digits and Return would have entered a date there.
        QTest::keyClicks(page->table, QStringLiteral("12"));
        QTest::keyClick(page->table, Qt::Key_Return);
        testing::settle_events();
        warnings = seen.seen;
    }

    // The entry has left the model of the November page; the check below looks for the October
    // file on disk, so a receipt merely dropped would not pass.
    EXPECT_EQ(page->model->row_of(e), -1);
    ASSERT_TRUE(QFileInfo::exists(company->period_state_file(2026, 10)));
    EXPECT_EQ(page->_current_object().entry, next);
    EXPECT_TRUE(page->table->selectionModel()->isRowSelected(page->table->currentIndex().row(), QModelIndex()));
    EXPECT_EQ(page->pane->d_file->full_text(), next->source_filename);
    EXPECT_EQ(QApplication::focusWidget(), page->table);
    EXPECT_FALSE(page->table->indexWidget(page->table->currentIndex())) << "no editor opened";
    EXPECT_EQ(next->date_iso, next_date) << "the digits typed changed no date";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// A double-click on «✓ OK» through the window makes one receipt OK: its
// second press lands on the receipt the pane moved on to and does nothing.
// Two clicks further apart than the double-click time make two.
TEST_F(XcbBelege, ADoubleClickOnOkMakesOneReceiptOk) {
    ProjectPtr p = company->open_period(2026, 11);
    // Four receipts are needed: three become OK, one by the double-click and two by the single
    // clicks, and a fourth remains for the pane to move on to.
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
        auto e = testing::belege_entry(QString::fromLatin1(name), QStringLiteral("Coop"), 12.0, "2026-11-02",
                                       QStringLiteral("review"));
        e->account = QStringLiteral("6640");
        p->entries.push_back(e);
    }
    p->save();
    page->set_project(company->open_period(2026, 11), company);
    page->_select_entry(page->project->entries.front());
    QWidget* ok = page->pane->status_buttons.at(0);
    QWindow* window = page->windowHandle();
    // The events go to the window, not to the button, so the point is given in window coordinates
    // and Qt finds the widget under it as it does for real input.
    const QPoint at = window->mapFromGlobal(ok->mapToGlobal(ok->rect().center()));
    // Counts in the month loaded from its state file, so a status set only in the page's memory
    // would not count.
    const auto oks = [&] {
        int n = 0;
        const ProjectPtr month = Project::load(company->period_state_file(2026, 11));
        for (const EntryPtr& e : month->entries)
            n += e->status == Status::OK;
        return n;
    };

    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    testing::settle_events();
    EXPECT_EQ(oks(), 1);
    EXPECT_EQ(page->_current_object().entry, page->project->entries.at(1));

    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    // The delay is 50 ms longer than the double-click time, so this press counts as a click of its
    // own. With the receipt from the double-click that makes 1 + 2 = 3, and the fourth entry,
    // index 3, is current.
    QTest::mouseClick(window, Qt::LeftButton, {}, at, QApplication::doubleClickInterval() + 50);
    testing::settle_events();
    EXPECT_EQ(oks(), 3);
    EXPECT_EQ(page->_current_object().entry, page->project->entries.at(3));
}

// A reading run of 20 files into a month sorted by status, with the pointer
// resting on a row: receipts read are sorted in above and below it and their
// waiting rows go, but the receipt under the pointer stays the same, where
// it was on the screen, and stays current.
TEST_F(XcbBelege, TheReceiptUnderThePointerStaysThroughAReadingRun) {
    ProjectPtr p = company->open_period(2026, 11);
    for (int i = 0; i < 40; ++i) {
        // Spreads 40 receipts over days 1 to 28 with whole-number division: i = 0 gives 01, i = 20
        // gives 1 + 540 / 39 = 14, i = 39 gives 28. Every fourth one is OK, so the month holds
        // both statuses.
        const QByteArray date = QStringLiteral("2026-11-%1").arg(1 + i * 27 / 39, 2, 10, QLatin1Char('0')).toLatin1();
        auto e = testing::belege_entry(QStringLiteral("r%1.pdf").arg(i, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("Vendor %1").arg(i), 10.0 + i, date.constData(),
                                       QString::fromLatin1(i % 4 == 0 ? "ok" : "review"));
        e->account = QStringLiteral("6640");
        e->file_hash = QStringLiteral("hash-r%1").arg(i);
        p->entries.push_back(e);
    }
    p->save();
    page->set_project(company->open_period(2026, 11), company);
    // Read "at once": each file a receipt to review dated by its name.
    page->reading->start_worker_hook = nullptr;
    // Stands in for reading the PDF and takes the day from the file name: n15-10.pdf gives the
    // date 2026-11-15. The hash comes from the whole name, so no two files share one.
    page->reading->reader = [](const QString& path, auto, const DupeMap&, const QString&) {
        const QString name = QFileInfo(path).completeBaseName();
        auto e = std::make_shared<ReceiptEntry>(path);
        e->source_filename = QFileInfo(path).fileName();
        e->vendor = QStringLiteral("Neu ") + name;
        e->brutto = 5.0;
        e->date_iso = QStringLiteral("2026-11-") + name.mid(1, 2);
        e->status = QStringLiteral("review");
        e->account = QStringLiteral("6640");
        e->file_hash = QStringLiteral("hash-") + name;
        return e;
    };
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        const QString path =
            tmp.filePath(QStringLiteral("scan/n%1-%2.pdf").arg(1 + i * 27 / 19, 2, 10, QLatin1Char('0')).arg(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A bare header is enough, since the reader above never opens the file.
        f.write("%PDF-1.4\n");
        files << path;
    }
    QTableView* t = page->table;
    testing::settle_events();
    t->scrollTo(page->proxy->index(25, 0), QAbstractItemView::PositionAtCenter);
    // Rows are added above the pointed one. Keeping it in place on the screen means moving the
    // scroll position, which a table too short to scroll could not show.
    ASSERT_GT(t->verticalScrollBar()->value(), 0) << "the table must be scrolled";
    const QModelIndex pointed = page->proxy->index(25, ui::COL_VENDOR);
    const QPoint at = t->visualRect(pointed).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    // The click sent by the test makes the row current but leaves the X server's own pointer where
    // it was, so that is placed on the row too.
    QCursor::setPos(t->viewport()->mapToGlobal(at));
    QTest::mouseMove(t->viewport(), at);
    testing::settle_events();
    // Keeps the entry rather than the index: rows are inserted and removed during the run, and an
    // index would then point at another receipt.
    const EntryPtr under = page->model->row_object(page->proxy->mapToSource(pointed).row()).entry;
    ASSERT_TRUE(under);
    ASSERT_EQ(page->_current_object().entry, under);
    const int top = t->visualRect(pointed).top();
    // Looks up what lies at the fixed point `at` now, so it notices both a changed row order and a
    // changed scroll position.
    const auto under_pointer = [&] {
        return page->model->row_object(page->proxy->mapToSource(t->indexAt(at)).row()).entry;
    };

    page->import_paths(files);
    int checks = 0;
    // qWaitFor handles events between calls of the condition, so the check inside looks at the
    // table again and again while receipts come in, not just at the end.
    const bool ended = QTest::qWaitFor(
        [&] {
            ++checks;
            EXPECT_EQ(under_pointer(), under) << "while " << page->model->pending().size() << " wait";
            return !page->reading->_running;
        },
        60000);
    ASSERT_TRUE(ended);
    testing::settle_events();
    // 40 receipts from before and 20 read ones.
    EXPECT_EQ(page->project->entries.size(), 60u);
    EXPECT_EQ(under_pointer(), under);
    EXPECT_EQ(t->visualRect(page->proxy->mapFromSource(page->model->index(page->model->row_of(under), 0))).top(), top);
    EXPECT_EQ(page->_current_object().entry, under);
    // A second call means that the first one found the run still going, so the table was really
    // checked during the run.
    EXPECT_GT(checks, 1);
}

// Ctrl+Tab in the table reaches the detail form's first field through the
// window; Ctrl+Shift+Tab from there returns to the table, on its row.
TEST_F(XcbBelege, CtrlTabGoesFromTheTableToThePaneAndBack) {
    ProjectPtr p = company->open_period(2026, 11);
    p->entries = {testing::belege_entry(QStringLiteral("a.pdf"), QStringLiteral("Coop"), 12.0, "2026-11-02",
                                        QStringLiteral("review")),
                  testing::belege_entry(QStringLiteral("b.pdf"), QStringLiteral("Migros"), 14.0, "2026-11-09",
                                        QStringLiteral("review"))};
    p->save();
    page->set_project(company->open_period(2026, 11), company);
    // The second receipt is chosen so that a return to the table that jumped to the first row
    // would fail the last check.
    page->_select_entry(page->project->entries.at(1));
    page->table->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->table->hasFocus(); }));
    QWindow* window = page->windowHandle();
    // Sent to the window, so that Qt passes the key on to the focused widget itself.
    QTest::keyClick(window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->pane->f_date->hasFocus(); }));
    // Qt reports Tab with Shift held as Key_Backtab, so the test sends that key together with both
    // modifiers.
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->table->hasFocus(); }));
    EXPECT_EQ(page->_current_object().entry, page->project->entries.at(1));
}

}  // namespace belvaro::xcbtest
