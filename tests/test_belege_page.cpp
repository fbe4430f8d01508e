// The receipts page over months of a temporary working folder: its layout,
// month binding and autosave on the real state files, the import of files
// and folders into the reading queue, and the Delete key.
#include "ui/belege_page.h"
#include "ui/text_fit.h"

#include "belege_driving.h"
#include "belege_fixture.h"
#include "config.h"
#include "files.h"
#include "i18n.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "ui/belege_model.h"
#include "ui/boxes.h"
#include "ui/pdf_view.h"
#include "workspace/client.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belvaro::ui {
namespace {

// Plain std::string, so that a failed comparison prints readable text instead of a QString's raw
// content.
std::string s(const QString& t) { return t.toStdString(); }

// A file that cannot be opened reads as empty, the same as an empty one. A test that must tell the
// two apart has to check for content or existence itself.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the missing parent folders first, so callers can name files in subfolders such as
// "k/z.pdf" directly. True only when each byte was accepted.
bool write_file(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QDate g_day(2026, 4, 2);
// Shared by the whole process, so SetUp puts it back to 0. The first reading in each test is then
// 09:00:00, the second 09:00:01.
int g_second = 0;
// Each reading one second later, so every write stamps a new time.
LocalTime stepping_clock() { return {g_day, QTime(9, 0).addSecs(g_second++)}; }

// Builds a page on a real company folder inside a temporary directory. Message boxes, the clock
// and the start of the reader are replaced, so no test waits for a user or for a reading thread.
// What the page would have shown or started is collected in boxes, infos and starts.
class Page : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The paths are turned to the temporary folder before the configuration is reset and
        // before the company and the page exist, so whatever these look up already lies in the
        // sandbox.
        reset_paths_for_tests(belvaro::testing::installed_environment(tmp.path() + QStringLiteral("/prog")));
        reset_config_for_tests();
        g_second = 0;
        set_clock_for_tests(stepping_clock);
        // The setter returns the function it replaces, which TearDown puts back. Title and text
        // are joined with a bar, so a test can compare both at once or cut the title off at the
        // bar.
        old_warning = set_warning_box([this](QWidget*, const QString& title, const QString& text) {
            boxes << title + QStringLiteral("|") + text;
            // Runs while the page is still inside its box call, which lets a test act as if
            // something happened with the box open.
            if (on_box) on_box();
        });
        old_info = set_information_box([this](QWidget*, const QString& title, const QString& text) {
            infos << title + QStringLiteral("|") + text;
        });
        // A removal question is answered No.
        old_question = set_question_box([](QWidget*, const QString&, const QString&) { return false; });
        company = belvaro::testing::belege_company(tmp.path() + QStringLiteral("/kunden/acme"));
        page = std::make_unique<BelegePage>();
        // Counts the starts instead of reading. Queued files therefore stay in the queue until a
        // test takes them out, and the number of runs can be checked exactly.
        page->reading->start_worker_hook = [this] { ++starts; };
        // The widgets are looked up by object name, so renaming one in the page makes the lookup
        // below fail with that name.
        table = find<QTableView>("BelegeTable");
        search = find<QLineEdit>("BelegeSearch");
        status_filter = find<QComboBox>("StatusFilter");
        progress = find<QProgressBar>("ReadProgress");
        progress_label = find<ElidedLabel>("ReadProgressLabel");
        drop_hint = find<QLabel>("DropHint");
        main_splitter = find<QSplitter>("BelegeSplitter");
        right_splitter = find<QSplitter>("DetailSplitter");
        b_add_pdfs = find<QPushButton>("AddPdfs");
        b_add_folder = find<QPushButton>("AddFolder");
        splits = find<QTableWidget>("splits_table");
    }
    void TearDown() override {
        // The page goes first, while the replaced box functions and the clock are still in place.
        // Afterwards nothing is left that could call into this fixture through them.
        page.reset();
        set_warning_box(old_warning);
        set_information_box(old_info);
        set_question_box(old_question);
        set_clock_for_tests(nullptr);
        belvaro::testing::restore_sandbox();
    }

    // A month of the company saved with the given receipts (none: not saved).
    ProjectPtr month(int y, int m, std::vector<EntryPtr> entries = {}) {
        // The period is opened once to fill and save it and once more for the return value, so the
        // test works with what open_period gives after the save.
        ProjectPtr p = company->open_period(y, m, period_label(y, m));
        p->entries = std::move(entries);
        if (!p->entries.empty()) p->save();
        return company->open_period(y, m, period_label(y, m));
    }
    static EntryPtr receipt(const QString& name, const QString& vendor = QStringLiteral("Migros"),
                            const char* status = "ok", double brutto = 12.5) {
        // Date and amount are the same for each receipt unless a test passes another amount. Two
        // receipts with the same vendor therefore look like duplicates, and the date stays in
        // March even in a receipt put into April.
        return belvaro::testing::belege_entry(name, vendor, brutto, "2026-03-05", QString::fromLatin1(status));
    }
    void show_page() {
        page->resize(1400, 800);
        page->show();
        // Sizes, focus and painting are only meaningful once the window is on screen, so tests
        // that check them call this first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    // Edits a cell through the table's editor, opened with the edit key.
    bool edit(int row, int column, const QString& value) {
        // Row and column count in the source model. The table shows the sorted and filtered proxy,
        // so the index is mapped first; otherwise an edit could land on another receipt.
        return belvaro::testing::edit_cell(table, page->proxy->mapFromSource(page->model->index(row, column)),
                                           value);
    }
    // The timer of the month's autosave.
    QTimer* autosave() const {
        auto* timer = page->findChild<QTimer*>(QStringLiteral("Autosave"));
        EXPECT_NE(timer, nullptr);
        return timer;
    }
    void fire_autosave() {
        // A timer that is not running would only be noticed after the full wait, so this is
        // checked first.
        ASSERT_TRUE(autosave()->isActive());
        // Waits for the real timeout instead of calling a slot. The wait runs the event loop, so
        // the page's own reaction to the timeout is done when it returns. The limit of 3000 ms
        // leaves ample room over the interval of 400 ms.
        QSignalSpy fired(autosave(), &QTimer::timeout);
        ASSERT_TRUE(fired.wait(3000));
    }
    // The paths in the order of the model, which is also the order the import tests compare.
    QStringList pending_paths() const {
        QStringList out;
        for (const PendingPtr& p : page->model->pending()) out << p->path;
        return out;
    }

    // The page's widget named `name`.
    template <class W>
    W* find(const char* name) const {
        // A missing widget is reported with its name but does not stop the caller, which gets a
        // null pointer.
        W* w = belvaro::testing::named<W>(page.get(), QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Declared first and so destroyed last: the folder is removed only after the company and the
    // page that use it are gone.
    QTemporaryDir tmp;
    ClientPtr company;
    std::unique_ptr<BelegePage> page;
    QTableView* table = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* status_filter = nullptr;
    QProgressBar* progress = nullptr;
    ElidedLabel* progress_label = nullptr;
    QLabel* drop_hint = nullptr;
    QSplitter* main_splitter = nullptr;
    QSplitter* right_splitter = nullptr;
    QPushButton* b_add_pdfs = nullptr;
    QPushButton* b_add_folder = nullptr;
    QTableWidget* splits = nullptr;
    // Warnings go to boxes and information messages to infos, each as "title|text" in the order
    // shown.
    QStringList boxes, infos;
    // Empty unless a test sets it. A function that captures a test's locals must be cleared before
    // those locals end.
    std::function<void()> on_box;
    // How often the page wanted to start a reading run, not how many files it queued.
    int starts = 0;
    WarningBoxFn old_warning;
    InformationBoxFn old_info;
    QuestionBoxFn old_question;
};

// ---- Layout -----------------------------------------------------------------------

TEST_F(Page, SearchFieldAndDatePlaceholderInBothLanguages) {
    // The language outlives a test, so the one found here is put back at the end.
    const QString before = get_language();
    for (const char* lang : {"de", "en"}) {
        set_language(QString::fromLatin1(lang));
        // A page of its own for each language, because the fixture's page was built before the
        // language was set.
        BelegePage p;
        const QString search = QString::fromUtf8(std::string_view(lang) == "de" ? "Suchen…" : "Search…");
        EXPECT_EQ(s(p.search->placeholderText()), s(search + QStringLiteral("  (Ctrl+F)"))) << lang;
        // The date placeholder is expected in its German form in both languages; only the search
        // text changes.
        EXPECT_EQ(s(p.pane->f_date->placeholderText()), "TT.MM.JJJJ") << lang;
        EXPECT_EQ(p.pane->status_buttons[0]->text().left(2), QStringLiteral("✓ "));
    }
    set_language(before);
}

TEST_F(Page, StatusFilterItemsAndTheStartingSort) {
    // Shown text and stored status. The filter works with the stored value, and the empty one
    // stands for no restriction. The order here is the order in the box.
    const std::vector<std::pair<const char*, const char*>> items{
        {"Alle", ""},
        {"✓  OK", "ok"},
        {"⚠  Prüfen", "review"},
        {"📅  Anderer Monat", "other_month"},
        {"‼  Schon abgerechnet", "cross_month_dupe"},
        {"✕  Ausgeschlossen", "excluded"},
        {"✕  Duplikat", "duplicate"},
    };
    // Stops the test on a wrong count, since the loop would otherwise compare items that do not
    // exist.
    ASSERT_EQ(status_filter->count(), int(items.size()));
    for (int i = 0; i < int(items.size()); ++i) {
        EXPECT_EQ(s(status_filter->itemText(i)), items[size_t(i)].first);
        EXPECT_EQ(s(status_filter->itemData(i).toString()), items[size_t(i)].second);
    }
    EXPECT_TRUE(table->isSortingEnabled());
    EXPECT_EQ(page->proxy->sortColumn(), COL_STATUS);
    EXPECT_EQ(page->proxy->sortOrder(), Qt::AscendingOrder);

    // The statuses are given as review, excluded, ok, so neither the order of insertion nor the
    // vendor's alphabet gives the expected result. Sorted by status the rows come as ok (C),
    // review (A), excluded (B).
    page->set_project(month(2026, 3, {receipt("a.pdf", "A", "review"), receipt("b.pdf", "B", "excluded"),
                                      receipt("c.pdf", "C", "ok")}),
                      company);
    QStringList order;
    for (int r = 0; r < page->proxy->rowCount(); ++r) order << page->proxy->index(r, COL_VENDOR).data().toString();
    EXPECT_EQ(order, (QStringList{"C", "A", "B"}));
}

TEST_F(Page, SplittersKeepEverySideWhenAHandleIsDraggedToTheEnd) {
    show_page();
    struct Drag {
        QSplitter* splitter;
        int to_end;  // +1: towards the end, -1: towards the start
    };
    // Each splitter is pulled to one end and then to the other on the same page. The second drag
    // starts where the first one stopped, so the handle has room to move both times.
    for (const Drag& d : {Drag{main_splitter, +1}, Drag{main_splitter, -1},
                          Drag{right_splitter, +1}, Drag{right_splitter, -1}}) {
        // Handle 1 stands between the two sides. Qt also has a handle 0, but it belongs to the
        // left or top edge and stays hidden.
        QSplitterHandle* handle = d.splitter->handle(1);
        const QPoint from = handle->rect().center();
        const bool horizontal = d.splitter->orientation() == Qt::Horizontal;
        // 5000 pixels lie far outside the window of 1400 by 800, so only the splitter's own limits
        // can stop the handle.
        const QPoint far = from + (horizontal ? QPoint(d.to_end * 5000, 0) : QPoint(0, d.to_end * 5000));
        // The events go straight to the handle, independent of the real pointer. The release
        // carries no pressed button, as a real one would.
        auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
            QMouseEvent ev(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &ev);
        };
        const QList<int> before = d.splitter->sizes();
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, far, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, far, Qt::NoButton);
        const QList<int> after = d.splitter->sizes();
        EXPECT_NE(after, before) << "the handle moved";
        EXPECT_EQ(after.size(), 2);
        for (QWidget* side : {d.splitter->widget(0), d.splitter->widget(1)}) {
            EXPECT_FALSE(side->isHidden());
            // One pixel of tolerance against the minimum size hint, and at least a width of 1 is
            // asked for before it is taken off.
            EXPECT_GE(side->width(), std::max(side->minimumSizeHint().width(), 1) - 1);
            // A collapsed side is not hidden in Qt's sense but has size 0 along the splitter. Only
            // this size shows a collapse, which isHidden above would miss.
            EXPECT_GT(horizontal ? side->width() : side->height(), 20) << d.splitter->objectName().toStdString() << d.to_end;
        }
    }
}

TEST_F(Page, AccountColumnTakesTheSpareWidthAndNoColumnGoesBelowFifty) {
    show_page();
    QHeaderView* header = table->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(COL_ACCOUNT), QHeaderView::Stretch);
    // True when the columns together are exactly as wide as the view: no gap at the right and
    // nothing to scroll to.
    const auto filled = [&] {
        int sum = 0;
        for (int c = 0; c < COLUMN_COUNT; ++c) sum += header->sectionSize(c);
        return sum == table->viewport()->width();
    };
    // Columns widened to their titles in this font may run past a narrow
    // view; the account column then keeps its least width.
    EXPECT_TRUE(filled() || header->sectionSize(COL_ACCOUNT) == header->minimumSectionSize());
    const int narrow = header->sectionSize(COL_ACCOUNT);
    // Gives the table far more room. The layout takes effect only after the events have run, so
    // the sizes are read after that.
    main_splitter->setSizes({1100, 300});
    QApplication::processEvents();
    EXPECT_TRUE(filled());
    // The gain must go to the account column, while the note below keeps its 80 pixels. If both
    // grew, the stretch would sit on more than one column.
    EXPECT_GT(header->sectionSize(COL_ACCOUNT), narrow + 100);
    EXPECT_EQ(header->sectionSize(COL_NOTE), 80);

    // The opposite case: a narrow left side in a smaller window. The columns may then run past the
    // view, but none may shrink below 50.
    main_splitter->setSizes({200, 1200});
    page->resize(1100, 700);
    QApplication::processEvents();
    for (int c = 0; c < COLUMN_COUNT; ++c) EXPECT_GE(header->sectionSize(c), 50) << c;
}

TEST_F(Page, StatusButtonsStandTwoByTwoAndTheSplitTableShowsFourRows) {
    show_page();
    std::vector<QPushButton*> b;
    for (const char* status : {"ok", "review", "excluded", "other_month"})
        b.push_back(find<QPushButton>((std::string("SetStatus_") + status).c_str()));
    ASSERT_EQ(b.size(), 4u);
    // Equal heights make a row and equal left edges a column: ok and review stand above, excluded
    // and other month below them.
    EXPECT_EQ(b[0]->y(), b[1]->y());
    EXPECT_EQ(b[2]->y(), b[3]->y());
    EXPECT_GT(b[2]->y(), b[0]->y());
    EXPECT_EQ(b[0]->x(), b[2]->x());
    EXPECT_GT(b[1]->x(), b[0]->x());
    EXPECT_EQ(s(b[2]->text()), "✕ Ausschliessen");
    EXPECT_EQ(s(b[3]->text()), "📅 Anderer Monat");

    QTableWidget* t = splits;
    EXPECT_EQ(t->rowCount(), 4);
    // No scroll bar and the last row's lower edge inside the view together mean that all four rows
    // can be seen at once.
    EXPECT_FALSE(t->verticalScrollBar()->isVisible());
    EXPECT_LE(t->rowViewportPosition(3) + t->rowHeight(3), t->viewport()->height());
}

TEST_F(Page, SingleAccountModeHidesTheAccountColumnAndGivesTheStretchToTheNote) {
    QHeaderView* header = table->horizontalHeader();
    page->set_project(month(2026, 3), company);
    // Both modes come twice, so each switch is also tried from the state the other one left
    // behind.
    for (const bool single : {true, false, true, false}) {
        // Sets the field directly, which the page does not notice, so the update has to be called
        // by hand.
        company->single_account = single ? QStringLiteral("6640") : QString();
        page->update_account_column();
        EXPECT_EQ(table->isColumnHidden(COL_ACCOUNT), single);
        // Exactly one of the two columns may stretch. If the stretch stayed on the hidden account
        // column, nothing would fill the spare width.
        EXPECT_EQ(header->sectionResizeMode(COL_NOTE), single ? QHeaderView::Stretch : QHeaderView::Interactive);
        EXPECT_EQ(header->sectionResizeMode(COL_ACCOUNT), single ? QHeaderView::Interactive : QHeaderView::Stretch);
    }
}

// ---- Month binding ---------------------------------------------------------------

TEST_F(Page, DropHintFollowsTheRowCountAndADrag) {
    EXPECT_EQ(s(drop_hint->text()), "PDFs oder Ordner hierher ziehen");
    page->set_project(month(2026, 3), company);
    EXPECT_EQ(s(drop_hint->text()), "Belege für März 2026 hierher ziehen – oder PDFs hinzufügen.");
    const QString dir = tmp.path() + QStringLiteral("/stapel");
    for (int n = 0; n < 4; ++n) {
        // Checked before the import, so n is the number of rows at that moment: the hint stands at
        // 0, 1 and 2 rows and is gone at 3. Waiting files count as rows here, since no receipt has
        // been read.
        EXPECT_EQ(drop_hint->isHidden(), n >= 3) << n;
        ASSERT_TRUE(write_file(dir + QStringLiteral("/%1.pdf").arg(n), "%PDF"));
        page->import_paths({dir + QStringLiteral("/%1.pdf").arg(n)});
    }
    // There are four rows by now, so the hint would be hidden. A drag shows it all the same and
    // marks it active; the end of the drag brings back the rule of the row count.
    page->set_drop_active(true);
    EXPECT_FALSE(drop_hint->isHidden());
    EXPECT_TRUE(drop_hint->property("active").toBool());
    page->set_drop_active(false);
    EXPECT_TRUE(drop_hint->isHidden());

    QSignalSpy changed(page.get(), &BelegePage::changed);
    page->set_project(nullptr, nullptr);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(page->model->rowCount(), 0);
    // Without a month there are no rows either, yet the hint stays hidden because nothing could be
    // dropped into a month. Its text is left as it was for March.
    EXPECT_TRUE(drop_hint->isHidden());
    EXPECT_EQ(s(drop_hint->text()), "Belege für März 2026 hierher ziehen – oder PDFs hinzufügen.");
}

TEST_F(Page, SearchAndStatusFilterCombineAndSurviveASwitch) {
    page->set_project(month(2026, 3, {receipt("a.pdf", "Migros", "ok"), receipt("b.pdf", "Migros", "review"),
                                      receipt("c.pdf", "Coop", "ok")}),
                      company);
    ASSERT_TRUE(belvaro::testing::choose_data(status_filter, QStringLiteral("ok")));
    // Part of the vendor in small letters is enough. Of the three rows a.pdf passes both filters,
    // b.pdf fails on the status and c.pdf on the vendor.
    belvaro::testing::type_into(search, QStringLiteral("migr"));
    EXPECT_EQ(page->proxy->rowCount(), 1);
    // Neither filter is touched here. If the switch cleared the status filter the next count would
    // be 3 instead of 2, because f.pdf is under review.
    page->set_project(month(2026, 4, {receipt("d.pdf", "Migros", "ok"), receipt("e.pdf", "Migros", "ok"),
                                      receipt("f.pdf", "Migros", "review")}),
                      company);
    EXPECT_EQ(s(search->text()), "migr");
    EXPECT_EQ(page->proxy->rowCount(), 2);
    // The first item lifts the status filter while the search stays, so all three Migros receipts
    // show.
    ASSERT_TRUE(belvaro::testing::choose_in(status_filter, 0));
    EXPECT_EQ(page->proxy->rowCount(), 3);
}

// ---- Autosave --------------------------------------------------------------------

TEST_F(Page, TenEditsGiveOneWriteAfterTheLast) {
    ProjectPtr march = month(2026, 3, {receipt("a.pdf")});
    page->set_project(march, company);
    const QByteArray before = read_all(march->state_file());
    // Each edit starts the wait anew, so ten quick ones end in a single write that holds the last
    // value.
    for (int i = 1; i <= 10; ++i) ASSERT_TRUE(edit(0, COL_NOTE, QStringLiteral("Notiz %1").arg(i)));
    EXPECT_EQ(read_all(march->state_file()), before);  // nothing written yet
    EXPECT_TRUE(autosave()->isSingleShot());
    EXPECT_EQ(autosave()->interval(), 400);
    fire_autosave();
    const QByteArray after = read_all(march->state_file());
    EXPECT_TRUE(after.contains("\"note\": \"Notiz 10\""));
    // The write itself must not count as a change, or the autosave would start itself again and
    // again.
    EXPECT_FALSE(autosave()->isActive());
}

TEST_F(Page, AnEditAndASwitchWriteTheEditedMonthAtOnceAndTheTimerNothing) {
    ProjectPtr march = month(2026, 3, {receipt("a.pdf")});
    ProjectPtr april = month(2026, 4, {receipt("b.pdf")});
    const QByteArray april_bytes = read_all(april->state_file());
    page->set_project(march, company);
    // Leaves the autosave of March waiting, which is the state the switch has to deal with.
    ASSERT_TRUE(edit(0, COL_VENDOR, QStringLiteral("Denner")));
    page->set_project(april, company);
    // Read before the timer is given time to fire, so only the switch itself can have written
    // March.
    EXPECT_TRUE(read_all(march->state_file()).contains("\"vendor\": \"Denner\""));
    // The timer is still running after the switch, but the page now holds April. What it writes
    // must not carry over anything from March.
    fire_autosave();
    // Written again as it stands (its stamp kept): its backup is that same version.
    EXPECT_EQ(read_all(april->state_file()), april_bytes);
    EXPECT_EQ(read_all(april->state_file() + QStringLiteral(".bak")), april_bytes);
}

TEST_F(Page, WriteRuleForNewEmptiedAndClosedMonths) {
    // A new month without receipts leaves nothing behind.
    ProjectPtr fresh = month(2026, 5);
    page->set_project(fresh, company);
    page->set_project(nullptr, nullptr);
    // Not even the folder may exist: looking at an empty month and leaving it must not create it.
    EXPECT_FALSE(QFileInfo::exists(fresh->output_dir));

    // Removing the last receipt writes the month empty.
    ProjectPtr march = month(2026, 3, {receipt("a.pdf")});
    page->set_project(march, company);
    page->model->remove_entries(page->model->entries());
    // A month that had receipts is written even when it is empty now. Treated like a new empty
    // month, its old receipts would come back at the next opening.
    EXPECT_TRUE(page->save());
    EXPECT_TRUE(read_all(march->state_file()).contains("\"entries\": []"));

    // A closed month looked at keeps its bytes, so it is not changed since
    // closing; written again as it stands, its backup holds that version.
    ProjectPtr june = company->open_period(2026, 6);
    june->entries = {receipt("c.pdf")};
    june->save();
    // Both stamps are made equal and saved without a new one. A plain save would take the next
    // second from the stepping clock, and the month would count as changed after closing.
    june->closed_at = june->updated_at;
    june->save_without_touch();
    const QByteArray closed = read_all(june->state_file());
    page->set_project(company->open_period(2026, 6), company);
    page->set_project(nullptr, nullptr);
    // With no month bound there is nothing to write, and that counts as success.
    EXPECT_TRUE(page->save());
    EXPECT_EQ(read_all(june->state_file()), closed);
    EXPECT_EQ(read_all(june->state_file() + QStringLiteral(".bak")), closed);
}

TEST_F(Page, AMonthWhoseStateFileIsMissingIsWrittenAsItStands) {
    ProjectPtr march = month(2026, 3, {receipt("a.pdf")});
    const QByteArray bytes = read_all(march->state_file());
    page->set_project(march, company);
    ASSERT_TRUE(QFile::remove(march->state_file()));  // as after restoring the backup
    EXPECT_TRUE(page->save());
    // The clock gives a new second at each reading, so equal bytes prove that no new stamp was
    // taken. An unedited month must not look changed only because its file was lost.
    EXPECT_EQ(read_all(march->state_file()), bytes);  // updated_at kept
}

TEST_F(Page, AnEditRecomputesTheWarningsOfEveryReceipt) {
    // Both receipts share date and amount and differ only in the vendor. The edit below removes
    // this last difference and makes them a pair of possible duplicates.
    page->set_project(month(2026, 3, {receipt("a.pdf", "Migros"), receipt("b.pdf", "Coop")}), company);
    QSignalSpy changed(page.get(), &BelegePage::changed);
    QSignalSpy repainted(page->model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(edit(1, COL_VENDOR, QStringLiteral("Migros")));
    bool first_row = false;  // the other receipt's row shows its new warning
    for (const QList<QVariant>& args : repainted)
        first_row = first_row || args[0].toModelIndex().row() == 0;
    EXPECT_TRUE(first_row);
    const auto& entries = page->model->entries();
    // Each receipt names the other, so the warning of the row that was not edited has to be
    // computed again as well.
    EXPECT_EQ(entries[0]->warnings,
              QStringList{QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie 'b.pdf'")});
    EXPECT_EQ(entries[1]->warnings,
              QStringList{QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie 'a.pdf'")});
    // One edit gives one signal, even though more than one row is repainted.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(autosave()->isActive());
}

TEST_F(Page, AValueLeftTypedInACellEditorIsSavedAtASwitch) {
    ProjectPtr march = month(2026, 3, {receipt("a.pdf")});
    show_page();
    page->set_project(march, company);
    const QModelIndex cell = page->proxy->index(0, COL_VENDOR);
    table->setFocus();
    table->setCurrentIndex(cell);
    QTest::keyClick(table, Qt::Key_F2);
    // While a cell is being edited, the view returns its open editor here. A null pointer means
    // the key did not open one.
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Volg"));  // typed, the editor left open
    // The switch has to take the typed text out of the open editor before it leaves March. Enter
    // was never pressed, so the text is in no receipt yet.
    page->set_project(month(2026, 4), company);
    EXPECT_TRUE(read_all(march->state_file()).contains("\"vendor\": \"Volg\""));
}

TEST_F(Page, AStateFileReplacedBehindThePageIsSetAsideBeforeTheNextWrite) {
    struct Case {
        const char* name;
        bool from_backup;  // else other bytes
    };
    for (const Case& c : {Case{"backup copied back", true}, Case{"other bytes", false}}) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        ProjectPtr march = month(2026, 3, {receipt("a.pdf")});
        page->set_project(march, company);
        ASSERT_TRUE(edit(0, COL_NOTE, QStringLiteral("erste")));
        // The first version moves to the backup and the edited one becomes the state file. The
        // first case then copies that backup back over it.
        ASSERT_TRUE(page->save());  // now a backup of the first version exists
        const QString state = march->state_file();
        // Either a valid older version of this month or content that is no month at all. Both have
        // to be kept, not only what can be read as a month.
        const QByteArray found = c.from_backup ? read_all(state + QStringLiteral(".bak")) : QByteArray("{\"fremd\": 1}");
        ASSERT_FALSE(found.isEmpty());
        // Removed before it is written, so the content arrives in a newly made file as it would
        // from another program.
        QFile::remove(state);
        ASSERT_TRUE(write_file(state, found));

        // Without an edit nothing is written.
        EXPECT_TRUE(page->save());
        EXPECT_EQ(read_all(state), found);
        EXPECT_TRUE(boxes.isEmpty());

        // Only now is there something to write. The page must notice that the file is not the one
        // it wrote last and keep the found version under another name before it writes its own.
        ASSERT_TRUE(edit(0, COL_NOTE, QStringLiteral("zweite")));
        EXPECT_TRUE(page->save());
        EXPECT_TRUE(read_all(state).contains("\"note\": \"zweite\""));
        // The name starts with a dot, so the list would leave the file out without the Hidden
        // flag.
        const QStringList aside =
            QDir(march->output_dir).entryList({QStringLiteral(".spesen_projekt.extern-*.json")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(read_all(march->output_dir + QLatin1Char('/') + aside[0]), found);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(s(boxes[0]), s(QStringLiteral("Belege|Die Monatsdatei wurde ausserhalb dieses Fensters geändert. "
                                                "Die dort gefundene Fassung liegt jetzt unter: ") +
                                 march->output_dir + QLatin1Char('/') + aside[0]));
        // The month is let go before its folder is removed. The second case then starts with no
        // file set aside and with a page that holds nothing of the first.
        page->set_project(nullptr, nullptr);
        QDir(march->output_dir).removeRecursively();
    }
}

TEST_F(Page, ABlockedStateFileGivesOneBoxAtATimeAndTheDataStay) {
    ProjectPtr march = month(2026, 3, {receipt("a.pdf")});
    page->set_project(march, company);
    const QString state = march->state_file();
    ASSERT_TRUE(QFile::remove(state));
    // A folder with something in it now stands where the state file belongs. It can neither be
    // opened for writing nor be replaced by renaming a file onto it.
    ASSERT_TRUE(QDir().mkpath(state + QStringLiteral("/sperre")));
    ASSERT_TRUE(edit(0, COL_NOTE, QStringLiteral("bleibt")));

    // An attempt made while the box is open (a result read in its event loop).
    bool inner = true;
    // The variable starts as true, so the check below also fails if no box came up and this never
    // ran.
    on_box = [&] { inner = page->save(); };
    EXPECT_FALSE(page->save());
    EXPECT_FALSE(inner);
    on_box = nullptr;
    // Two attempts failed but only one box came up: the inner one reports its failure through the
    // return value alone, so boxes cannot pile up.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8("Belege|Speichern fehlgeschlagen: "))) << s(boxes[0]);
    // Once the first box is closed, a new failure is reported again; the silence lasts only as
    // long as a box is open.
    EXPECT_FALSE(page->save());
    EXPECT_EQ(boxes.size(), 2);

    // With the way free again the same edit goes to disk without being typed again, so the failed
    // attempts did not mark it as saved.
    ASSERT_TRUE(QDir(state).removeRecursively());
    EXPECT_TRUE(page->save());
    EXPECT_TRUE(read_all(state).contains("\"note\": \"bleibt\""));
}

// ---- Import ------------------------------------------------------------------------

TEST_F(Page, AFolderBecomesWaitingRowsInPathOrder) {
    const QString dir = tmp.path() + QStringLiteral("/scan");
    // Covers a capital suffix, a subfolder and a file that is no PDF, written in an order that
    // differs from the expected one.
    for (const char* name : {"b.pdf", "A.PDF", "k/z.pdf", "m.pdf", "note.txt"})
        ASSERT_TRUE(write_file(dir + QLatin1Char('/') + QString::fromLatin1(name), "%PDF"));
    page->set_project(month(2026, 3), company);
    page->import_paths({dir});
    // Sorted by the whole path with capitals first, so A.PDF leads and the file in the subfolder k
    // stands between b.pdf and m.pdf.
    EXPECT_EQ(pending_paths(), (QStringList{dir + "/A.PDF", dir + "/b.pdf", dir + "/k/z.pdf", dir + "/m.pdf"}));
    QStringList keys;
    for (const PendingPtr& p : page->model->pending()) {
        keys << p->key;
        // Each waiting file remembers its month, so its result can find the right one even after
        // the page has moved on.
        EXPECT_EQ(p->project, page->project);
        EXPECT_EQ(p->state, PENDING_WAITING);
    }
    // The keys count up from 1 and are filled to six digits, so sorting them as text keeps the
    // order of the import.
    EXPECT_EQ(keys, (QStringList{"000001", "000002", "000003", "000004"}));
    EXPECT_EQ(s(page->model->index(0, COL_STATUS).data().toString()), "⏳  Wartet");
    // Queued, counted and run: four waiting rows out of four to read, one run started.
    EXPECT_EQ(progress->maximum(), 4);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(progress->isHidden());
    EXPECT_FALSE(progress_label->isHidden());
    EXPECT_EQ(s(progress_label->full_text()), "0 / 4 gelesen");
    EXPECT_TRUE(infos.isEmpty());

    // The same folder again: all four files are waiting already, so neither the total nor the
    // number of runs may grow. The user gets a message because otherwise nothing would visibly
    // happen.
    page->import_paths({dir});
    EXPECT_EQ(page->model->pending().size(), 4u);
    EXPECT_EQ(progress->maximum(), 4) << "nothing queued again";
    EXPECT_EQ(s(progress_label->full_text()), "0 / 4 gelesen");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(infos, QStringList{QStringLiteral("Belege|Alle Dateien werden gerade gelesen.")});
}

TEST_F(Page, TheDialogsHandTheirChoiceToTheImportAndStartWhereTheLastChoiceWas) {
    // The remembered folder outlives the page, so it is cleared here and again at the end to keep
    // the tests independent of each other.
    receipts_dialog_folder().forget();
    const QString dir = tmp.path() + QStringLiteral("/scan");
    for (const char* name : {"a.pdf", "b.pdf", "juni/c.pdf"})
        ASSERT_TRUE(write_file(dir + QLatin1Char('/') + QString::fromLatin1(name), "%PDF"));
    // This list of start folders hides the fixture's counter of the same name inside this test.
    QStringList asked, starts;
    QString folder_answer;
    QStringList files_answer;
    // An empty answer stands for a cancelled dialog. The functions capture locals by reference, so
    // the former ones must be back before the test ends.
    const FolderDialogFn old_folder = set_folder_dialog([&](QWidget*, const QString& title, const QString& start) {
        asked << title;
        starts << start;
        return folder_answer;
    });
    const OpenFilesFn old_files =
        set_open_files_dialog([&](QWidget*, const QString& title, const QString& filter, const QString& start) {
            asked << title + QStringLiteral("|") + filter;
            starts << start;
            return files_answer;
        });
    page->set_project(month(2026, 3), company);
    belvaro::testing::click(b_add_folder);  // cancelled
    belvaro::testing::click(b_add_pdfs);    // cancelled
    EXPECT_EQ(page->model->rowCount(), 0);
    EXPECT_EQ(asked, (QStringList{QString::fromUtf8("Ordner auswählen"), QString::fromUtf8("PDFs auswählen|PDF (*.pdf)")}));
    files_answer = {dir + QStringLiteral("/b.pdf")};
    belvaro::testing::click(b_add_pdfs);
    belvaro::testing::click(b_add_folder);  // cancelled: where the files were chosen
    folder_answer = dir;
    belvaro::testing::click(b_add_folder);
    // This file already came in with the folder and gives no new row, but choosing it still moves
    // the place where the next dialog starts.
    files_answer = {dir + QStringLiteral("/juni/c.pdf")};
    belvaro::testing::click(b_add_pdfs);  // starts in the folder that holds the chosen one
    files_answer.clear();
    belvaro::testing::click(b_add_pdfs);
    // The single file comes first because it was chosen first. The folder then adds only what was
    // not waiting yet, a.pdf and juni/c.pdf.
    EXPECT_EQ(pending_paths(), (QStringList{dir + "/b.pdf", dir + "/a.pdf", dir + "/juni/c.pdf"}));
    const QString home = QDir::homePath();
    // Three times home, since a cancelled dialog leaves no trace and the third call opens before
    // its choice is made. Then the folder of b.pdf twice, then the parent of the chosen folder,
    // and last the folder of c.pdf.
    EXPECT_EQ(starts, (QStringList{home, home, home, dir, dir, tmp.path(), dir + "/juni"}));
    set_folder_dialog(old_folder);
    set_open_files_dialog(old_files);
    receipts_dialog_folder().forget();
}

TEST_F(Page, WhatGivesNoRow) {
    const QString dir = tmp.path() + QStringLiteral("/leer");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(write_file(tmp.path() + QStringLiteral("/text/note.txt"), "x"));
    ASSERT_TRUE(write_file(tmp.path() + QStringLiteral("/a.pdf"), "%PDF"));
    // No month: nothing.
    page->import_paths({tmp.path() + QStringLiteral("/a.pdf")});
    EXPECT_EQ(page->model->rowCount(), 0);
    EXPECT_TRUE(progress->isHidden()) << "nothing queued";
    page->set_project(month(2026, 3), company);
    // An empty folder, a folder without a PDF, a single file that is no PDF, and no path at all.
    for (const QStringList& paths : {QStringList{dir}, QStringList{tmp.path() + QStringLiteral("/text")},
                                     QStringList{tmp.path() + QStringLiteral("/text/note.txt")}, QStringList{}}) {
        page->import_paths(paths);
        EXPECT_EQ(page->model->rowCount(), 0) << s(paths.join(QLatin1Char(',')));
    }
    // These cases pass silently. The messages are for files that are known already, not for a
    // choice that holds no PDF.
    EXPECT_TRUE(infos.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(progress->isHidden()) << "no run";
}

TEST_F(Page, KnownFilesAreComparedResolvedWithLetterCaseCounting) {
    const QString dir = tmp.path() + QStringLiteral("/scan");
    // Two of the names differ only in their first letter's case, so this needs a file system that
    // keeps them apart.
    for (const char* name : {"Scan.pdf", "scan.pdf", "x.pdf", "y.pdf"})
        ASSERT_TRUE(write_file(dir + QLatin1Char('/') + QString::fromLatin1(name), "%PDF"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/x.pdf"), tmp.path() + QStringLiteral("/link.pdf")));
    // The link points to its own folder. A search that followed it would find the same files again
    // under ever longer paths.
    ASSERT_TRUE(QFile::link(QStringLiteral("."), dir + QStringLiteral("/loop")));  // a link loop
    auto held = receipt("Scan.pdf");
    // Makes this one file known through the month itself rather than through the queue.
    held->source_path = dir + QStringLiteral("/Scan.pdf");
    page->set_project(month(2026, 3, {held}), company);
    // A file given alone and inside its folder, a link to a file of the folder.
    page->import_paths({dir + QStringLiteral("/y.pdf"), tmp.path() + QStringLiteral("/link.pdf"), dir,
                        dir + QStringLiteral("/./y.pdf")});
    // y.pdf comes first, then the link, which keeps its own path although it is compared as x.pdf.
    // From the folder only scan.pdf is new: Scan.pdf is in the month, and x.pdf and y.pdf are
    // waiting. The last path is y.pdf once more.
    EXPECT_EQ(pending_paths(), (QStringList{dir + "/y.pdf", tmp.path() + "/link.pdf", dir + "/scan.pdf"}));
}

TEST_F(Page, ImportsDuringARunJoinItAndASwitchLeavesTheQueue) {
    const QString dir = tmp.path() + QStringLiteral("/scan");
    QStringList first, later;
    for (int i = 0; i < 8; ++i) {
        const QString f = dir + QStringLiteral("/%1.pdf").arg(i);
        ASSERT_TRUE(write_file(f, "%PDF"));
        (i < 5 ? first : later) << f;
    }
    ProjectPtr march = month(2026, 3);
    page->set_project(march, company);
    page->import_paths(first);
    // The reader takes the first file and reports it read.
    PendingPtr taken = page->reading->_queue.take();
    // No reader runs in this fixture, so the test plays its part: it takes one file out of the
    // queue and sets the count of finished ones by hand.
    ASSERT_NE(taken, nullptr);
    page->reading->_done = 1;
    page->import_paths(later);
    // Only the start is compared, because after the first finished file an estimate that depends
    // on the real time may follow.
    EXPECT_EQ(s(progress_label->full_text()).substr(0, 5), "1 / 8");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(progress->maximum(), 8);
    EXPECT_EQ(progress->value(), 1);
    // Five files less the one taken plus three new ones. The total of 8 still counts the one that
    // was taken.
    EXPECT_EQ(page->reading->_queue.size(), 7u);

    page->set_project(month(2026, 4), company);
    // April shows no waiting rows although the queue is still full, because the rows belong to the
    // month that imported them.
    EXPECT_TRUE(page->model->pending().empty());
    EXPECT_EQ(progress->maximum(), 8);
    const auto waiting = page->reading->_queue.snapshot();
    ASSERT_EQ(waiting.size(), 7u);
    // The switch must not turn waiting files over to the new month, or their receipts would land
    // in April.
    for (const PendingPtr& p : waiting) EXPECT_EQ(p->project, march);
    // The first key went with the file that was taken, so the queue now starts with the second.
    EXPECT_EQ(waiting.front()->key, QStringLiteral("000002"));

    // Files waiting for March are not queued again from April; the box says
    // what holds them.
    auto in_april = std::make_shared<ReceiptEntry>(dir + QStringLiteral("/april.pdf"));
    // The receipt is put into the month behind the model's back, so the model is bound again to
    // take it in. Its file is never created on disk; the match goes by the path.
    page->project->entries.push_back(in_april);
    page->model->set_project(page->project, company);
    infos.clear();
    page->import_paths(later);
    page->import_paths({later[0], in_april->source_path});
    page->import_paths({in_april->source_path});
    EXPECT_EQ(page->reading->_queue.size(), 7u);
    EXPECT_TRUE(page->model->pending().empty());
    // Three messages for three reasons: all files waiting, some waiting and some in the month, all
    // in the month.
    EXPECT_EQ(infos, (QStringList{QStringLiteral("Belege|Alle Dateien werden gerade gelesen."),
                                  QStringLiteral("Belege|Alle Dateien sind bereits in diesem Monat oder werden gerade gelesen."),
                                  QStringLiteral("Belege|Alle Dateien sind bereits in diesem Monat.")}));
}

TEST_F(Page, ProgressTextWithTheTimeLeft) {
    struct Case {
        int done;
        double elapsed;  // seconds since the run started
        const char* text;
    };
    // The time left is the time per finished file times the files still open. With 1 of 4 done
    // after 10 s that is 10 * 3 = 30 s, after 40 s it is 120 s or 2 minutes, and after 0.5 s only
    // 1.5 s, which reads as nearly done. With none or all finished there is no estimate.
    const Case cases[] = {
        {0, 5.0, "0 / 4 gelesen"},
        {1, 10.0, "1 / 4 gelesen – noch ca. 30 s"},
        {1, 0.5, "1 / 4 gelesen – fast fertig"},
        {1, 40.0, "1 / 4 gelesen – noch ca. 2 Min."},
        {1, 70.0, "1 / 4 gelesen – noch ca. 4 Min."},  // 210 s: halves to even
        {4, 40.0, "4 / 4 gelesen"},
    };
    using namespace std::chrono;
    for (const Case& c : cases) {
        page->reading->_total = 4;
        page->reading->_done = c.done;
        // Moves the start back by the wanted time on the steady clock, counted in seconds, so the
        // test needs no waiting.
        page->reading->_started = duration<double>(steady_clock::now().time_since_epoch()).count() - c.elapsed;
        page->_update_progress();
        EXPECT_EQ(s(progress_label->full_text()), c.text);
        EXPECT_EQ(progress->maximum(), 4);
        EXPECT_EQ(progress->value(), c.done);
    }
}

TEST_F(Page, TheProgressBarIsPaintedWithTheWindowNotAtEachResult) {
    show_page();
    progress->show();
    // Only counts the paint events and lets them through, so the bar is still painted as usual.
    struct CountPaints : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // The paint caused by showing the bar has to be over before the filter goes in, or it would be
    // counted as one of the updates.
    QCoreApplication::processEvents();
    progress->installEventFilter(&counter);
    page->reading->_total = 5;
    for (int done = 1; done <= 5; ++done) {
        page->reading->_done = done;
        page->_update_progress();
        // The event loop does not run inside this loop, so any paint counted here was forced by
        // the update itself. With many results that would slow down the window.
        EXPECT_EQ(counter.paints, 0) << "painted at once at " << done;
    }
    EXPECT_EQ(progress->value(), 5);
    // Now the event loop runs and the postponed paint has to come, so the updates were not simply
    // lost.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 2000));
}

TEST_F(Page, AFolderThatCannotBeListedIsNamedAndTheRestImported) {
    // A folder whose path is longer than the system takes: it cannot be opened.
    const QString dir = tmp.path() + QStringLiteral("/tief");
    // QTemporaryDir cannot remove paths that long; rm can, also after a failed assertion.
    const std::shared_ptr<void> cleanup(nullptr, [dir](void*) {
        // A shared_ptr calls its deleter even when it holds a null pointer, so this runs however
        // the test is left.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir});
    });
    ASSERT_TRUE(write_file(dir + QStringLiteral("/a.pdf"), "%PDF"));
    // 24 levels of 200 letters and a slash give 4824 characters, above the 4096 that Linux takes
    // for a path, while each single name stays below the limit of 255.
    const QString name(200, QLatin1Char('d'));
    // The levels are made relative to an open folder, because a call with the full path would fail
    // at the very limit this test needs.
    int fd = ::open(QFile::encodeName(dir).constData(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(fd, 0);
    QString deepest = dir;
    for (int i = 0; i < 24; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.toLatin1().constData(), 0755), 0);
        // The next level is opened before the current one is closed, since it can only be reached
        // through that descriptor.
        const int next = ::openat(fd, name.toLatin1().constData(), O_DIRECTORY | O_RDONLY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deepest += QLatin1Char('/') + name;
    }
    ::close(fd);
    page->set_project(month(2026, 3), company);
    page->import_paths({dir});
    // The failure deep down must not cost the file at the top of the same folder.
    EXPECT_EQ(pending_paths(), QStringList{dir + QStringLiteral("/a.pdf")});
    ASSERT_EQ(boxes.size(), 1);
    const QStringList lines = boxes[0].section(QLatin1Char('|'), 1).split(QLatin1Char('\n'));
    // One line for the one folder that failed; its subfolders, which were never reached, are not
    // listed.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Ordner konnte nicht gelesen werden: ") + dir + QLatin1Char('/')));
    // At which level the listing gives up is left open. The named folder only has to lie on the
    // chain that was built, so its path must be the beginning of the deepest one.
    EXPECT_TRUE(deepest.startsWith(lines[0].section(QStringLiteral(": "), 1)));
}

// ---- Keys ------------------------------------------------------------------------

TEST_F(Page, DeleteRemovesOnlyFromTheTable) {
    show_page();
    page->set_project(month(2026, 3, {receipt("a.pdf")}), company);
    // Watches the action and not the row: the fixture answers the removal question with No, so the
    // receipt would stay in any case.
    QSignalSpy removal(page->findChild<QAction*>(QStringLiteral("DeleteReceipts")), &QAction::triggered);
    table->setFocus();
    table->setCurrentIndex(page->proxy->index(0, COL_STATUS));
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(removal.count(), 1);

    belvaro::testing::type_into(search, QStringLiteral("abc"));
    search->setCursorPosition(0);
    // In the search field the same key has to delete the letter after the cursor, turning "abc"
    // into "bc". The count of 1 afterwards shows that the receipts' action did not take the key.
    QTest::keyClick(search, Qt::Key_Delete);
    EXPECT_EQ(s(search->text()), "bc");
    EXPECT_EQ(removal.count(), 1);
}

}  // namespace
}  // namespace belvaro::ui
