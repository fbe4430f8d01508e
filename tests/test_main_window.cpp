// The main window driven offscreen over a working folder made in the test,
// with the program's settings in a sandbox and the boxes replaced.
#include "app.h"
#include "belege_driving.h"
#include "config.h"
#include "files.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "ui/belege_model.h"
#include "ui/belege_page.h"
#include "ui/month_picker.h"
#include "ui/main_window.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/clients_page.h"
#include "ui/pages/closing_page.h"
#include "ui/pages/employees_page.h"
#include "ui/pages/fx_page.h"
#include "ui/pages/mapping_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/setup_page.h"
#include "ui/settings_hub.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace belvaro;
using belvaro::ui::MainWindow;

namespace {

// Gives empty bytes for a file that cannot be opened, so a search for a text in it fails, while a
// comparison of two readings also holds when the file exists neither time.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first and reports a short write as failure too. It only returns the
// result, so callers wrap it in ASSERT_TRUE to stop the test itself.
bool write_file(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

std::string s(const QString& t) { return t.toStdString(); }

// The day the program takes for today. It is a variable because `fixed_clock` is a plain function
// without state of its own; a test changes it before opening a window, and SetUp puts it back to
// 15 April 2026, which makes March 2026 the month before.
QDate g_today(2026, 4, 15);
// The time stands still at 10:00:00, so a file name built from the clock can be written out in a
// test, as "20260415-100000" is below.
LocalTime fixed_clock() { return {g_today, QTime(10, 0)}; }

// The path is made from the amount: 12.5 becomes "/belege/12.5.pdf", and no such file is created.
// Amounts contain their tax, so 108.10 at the default rate of 8.1 holds 8.10.
EntryPtr entry(const QString& status, double brutto, double rate = 8.1, const QString& account = {},
               const QString& currency = {}, double fx = 1.0) {
    auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/%1.pdf").arg(brutto));
    e->status = status;
    e->brutto = brutto;
    e->mwst_rate = rate;
    e->account = account;
    e->currency = currency;
    e->fx_rate = fx;
    e->vendor = QStringLiteral("Laden");
    return e;
}

// Gives a test its own folder, settings, clock and boxes. Messages that would open a box land in
// `warnings` and `criticals`, where a test counts and reads them, and TearDown undoes the
// replacements. The usual course is to write practice, clients and months to disk, then open a
// window, which reads its own objects from there.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        reset_paths_for_tests(belvaro::testing::installed_environment(tmp.path()));
        reset_config_for_tests();
        set_clock_for_tests(fixed_clock);
        g_today = QDate(2026, 4, 15);
        // These lists are global and outlive a window; notes left by an earlier test would turn up
        // in the start-up box of this one.
        RECOVERY_NOTES.clear();
        EMPLOYEE_FILE_NOTES.clear();
        CLIENT_FILE_NOTES.clear();
        // Title and text are joined with a bar, which the tests split again. The setter hands back
        // the former function, kept for TearDown.
        old_warning = ui::set_warning_box([this](QWidget*, const QString& title, const QString& text) {
            warnings << title + QStringLiteral("|") + text;
        });
        old_critical = set_critical_box([this](const QString&, const QString& text) { criticals << text; });
        // Notes which page is current at the moment files are asked for, then answers with an
        // empty list as a cancelled dialog does.
        old_files = ui::set_open_files_dialog([this](QWidget*, const QString&, const QString&, const QString&) {
            dialog_page = window ? window->pages->currentIndex() : -1;
            return QStringList();
        });
        root = tmp.path() + QStringLiteral("/arbeit");
    }
    void TearDown() override {
        // The window goes first, so whatever it does while being destroyed still meets this test's
        // boxes, clock and folders.
        window.reset();
        ui::set_warning_box(old_warning);
        set_critical_box(old_critical);
        ui::set_open_files_dialog(old_files);
        set_clock_for_tests(nullptr);
        RECOVERY_NOTES.clear();
        EMPLOYEE_FILE_NOTES.clear();
        CLIENT_FILE_NOTES.clear();
        belvaro::testing::restore_sandbox();
    }

    QString config_file() const { return Config::config_path(); }

    // "kanzlei.json" and the settings naming the folder.
    void make_workspace(const QString& last_client = {}) {
        // Written to disk and to the settings before a window is built, as the window decides at
        // its start between setup page and application. Calling it again replaces the last client,
        // with an empty id by default.
        Workspace ws = Workspace::open(root);
        ws.firm_name = QStringLiteral("Treuhand");
        ws.save();
        get_config().workspace_dir = root;
        get_config().last_client = last_client;
        get_config().save();
    }
    // The id doubles as the folder's name. The months are empty folders, which is enough for the
    // window to count them as existing. The returned object is not the one the window works on, so
    // fields changed on it need a save() before the window opens.
    ClientPtr make_client(const QString& id, const QString& name, const QStringList& months = {}) {
        auto c = std::make_shared<Client>();
        c->id = id;
        c->name = name;
        c->folder = root + QStringLiteral("/kunden/") + id;
        c->save();
        for (const QString& m : months) QDir().mkpath(c->folder + QStringLiteral("/perioden/") + m);
        return c;
    }
    // The new window is built before the one held is destroyed. A reference from an earlier call
    // dangles after that, so tests take the new one or keep it in a block of its own.
    MainWindow& open() {
        window = std::make_unique<MainWindow>();
        return *window;
    }
    // For tests with keys, clicks or focus, which need a visible and active window; `open` leaves
    // it hidden, which does for checks of its state.
    MainWindow& open_shown() {
        open();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }
    // Picks the row of `combo` carrying `id` as the user would.
    static void pick(QComboBox* combo, const QString& id) {
        // An empty id finds the company's row in the employee combo. An ASSERT in here leaves only
        // this helper, and the calling test goes on.
        const int row = combo->findData(id);
        ASSERT_GE(row, 0) << s(id);
        ASSERT_TRUE(belvaro::testing::choose_in(combo, row)) << s(id);
    }
    // The receipts page's widget named `name`.
    template <class W>
    static W* on_belege(const MainWindow& w, const char* name) {
        // Functions with a return value cannot use ASSERT, so a missing name is recorded as a
        // failure and null is returned.
        W* found = w.belege->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The sidebar's row of `page`.
    static int nav_row(const MainWindow& w, int page) {
        // Rows carry their page number as data, and the search goes by that because positions in
        // the sidebar need not equal page numbers. -1 means no row.
        for (int row = 0; row < w.nav->count(); ++row)
            if (w.nav->item(row)->data(Qt::UserRole).toInt() == page) return row;
        return -1;
    }
    // Whether the picker marks that month; it comes back to its month silently.
    static bool marked(MainWindow& w, int y, int m) {
        const auto shown = w.period_picker->period();
        // The mark is part of the button's text for the month shown, so the asked month is shown
        // for a moment. Without the silence the window would open it and change the project.
        w.period_picker->set_period(y, m, false);
        const bool mark = w.period_picker->button->text().contains(QStringLiteral("•"));
        w.period_picker->set_period(shown.first, shown.second, false);
        return mark;
    }
    // Types `text` over the field's text and leaves it with Return.
    static void type_over(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        // Clears the field also when `text` is empty, as typing nothing would leave the old value
        // selected.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Clicks the row of `list` that begins with `text` (the window shown).
    static void click_item(QListWidget* list, const QString& text) {
        // Exactly one row must match: a search for "Nord" would also find "Nord Neu".
        const QList<QListWidgetItem*> rows = list->findItems(text, Qt::MatchStartsWith);
        ASSERT_EQ(rows.size(), 1) << s(text);
        // A row scrolled out of sight has its rectangle outside the viewport, and the click would
        // miss it.
        list->scrollToItem(rows[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
        ASSERT_EQ(list->currentItem(), rows[0]) << s(text);
    }
    // Answers the next question "Ja" while `act` runs.
    static void answering_yes(const std::function<void()>& act) {
        // The answer holds for as long as `act` runs, and the former function returns afterwards,
        // so later questions are not answered by accident.
        const ui::QuestionBoxFn old = ui::set_question_box([](QWidget*, const QString&, const QString&) { return true; });
        act();
        ui::set_question_box(old);
    }
    // The month shown away and back, as the month picker does: the page
    // saves it and shows it read anew.
    static void reopen_month(MainWindow& w) {
        const auto [y, m] = w.period_picker->period();
        // One month back, with January going to December of the year before: 2026-01 becomes
        // 2025-12. Changes made directly to the entries are saved by leaving, and the return
        // builds the month from its file, so entry pointers taken earlier may belong to the month
        // left behind.
        w.period_picker->set_period(m == 1 ? y - 1 : y, m == 1 ? 12 : m - 1);
        w.period_picker->set_period(y, m);
    }
    // The chart templates beside the sandboxed program.
    void ship_templates() {
        // Copies the templates from beside the test program to the folder the sandbox takes for
        // the program's own. Tests that create a client through the pages call this first; clients
        // from `make_client` do without.
        const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/vorlagen"));
        ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/bin/vorlagen")));
        for (const QString& name : shipped.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), tmp.path() + QStringLiteral("/bin/vorlagen/") + name));
    }
    bool selectable_belege_row() const {
        return window->nav->item(nav_row(*window, ui::PAGE_BELEGE))->flags() & Qt::ItemIsSelectable;
    }

    QTemporaryDir tmp;
    QString root;
    std::unique_ptr<MainWindow> window;
    QStringList warnings, criticals;
    // -2 means the dialog was never asked for, -1 that it was asked for without a window; other
    // values are page numbers.
    int dialog_page = -2;
    ui::WarningBoxFn old_warning;
    CriticalBoxFn old_critical;
    ui::OpenFilesFn old_files;
};

// ---- Start ------------------------------------------------------------------

TEST_F(Window, WithoutAPreparedFolderTheSetupPageShowsAndItsFinishedOpensTheApplication) {
    // Both rounds must end on the setup page: first no folder is named, then one that does not
    // exist on disk.
    for (bool with_folder : {false, true}) {
        if (with_folder) get_config().workspace_dir = root;  // a folder without "kanzlei.json"
        MainWindow& w = open();
        EXPECT_EQ(w.root_stack->currentIndex(), 0) << with_folder;
        EXPECT_TRUE(w.statusBar()->isHidden());
        EXPECT_EQ(s(w.windowTitle()), "Belvaro");
        EXPECT_EQ(w.size(), QSize(1440, 880));
    }
    make_workspace();
    make_client(QStringLiteral("nord"), QStringLiteral("Nord AG"));
    // The practice and its client exist on disk, but the settings in memory no longer name the
    // folder. The setup page is then given a folder already in use, and finishing must open its
    // "Nord AG" instead of creating a client named after the firm.
    get_config().workspace_dir.clear();
    MainWindow& fresh = open();
    ASSERT_EQ(fresh.root_stack->currentIndex(), 0);
    type_over(fresh.setup_page->folder, root);
    type_over(fresh.setup_page->name, QStringLiteral("Treuhand"));
    belvaro::testing::click(fresh.setup_page->b_finish);
    EXPECT_EQ(fresh.root_stack->currentIndex(), 1);
    EXPECT_FALSE(fresh.statusBar()->isHidden());
    ASSERT_TRUE(fresh.client);
    EXPECT_EQ(s(fresh.client->name), "Nord AG");
    EXPECT_EQ(fresh.pages->currentIndex(), ui::PAGE_BELEGE);
}

TEST_F(Window, TheSetupPageWritesThePracticeAndTheFirstClientThenOpensIt) {
    ship_templates();
    MainWindow& w = open();
    w.setup_page->folder->setText(root);
    // With the folder alone the page must stay and explain; the same page is then completed and
    // finished.
    w.setup_page->b_finish->click();
    EXPECT_EQ(w.root_stack->currentIndex(), 0);  // no firm named yet
    EXPECT_FALSE(w.setup_page->error->text().isEmpty());
    w.setup_page->name->setText(QStringLiteral("Treuhand Muster"));
    w.setup_page->b_finish->click();
    EXPECT_EQ(w.root_stack->currentIndex(), 1) << s(w.setup_page->error->text());
    ASSERT_TRUE(w.client);
    EXPECT_EQ(s(w.client->name), "Treuhand Muster");  // the first client is named like the firm
    EXPECT_TRUE(read_all(root + QStringLiteral("/kanzlei.json")).contains("Treuhand Muster"));
    EXPECT_TRUE(read_all(config_file()).contains(("\"last_client\": \"" + w.client->id + "\"").toUtf8()));
    EXPECT_EQ(s(get_config().workspace_dir), s(root));
}

TEST_F(Window, OpensOnTheLastClientAndItsNewestMonth) {
    make_workspace(QStringLiteral("a-beta"));
    // Ids and names sort in opposite ways. By id "a-beta" comes first, and a plain comparison of
    // characters also puts "Beta" before "alpha" because capitals precede small letters, so only
    // an order by name that ignores case passes.
    make_client(QStringLiteral("z-alpha"), QStringLiteral("alpha"));
    ClientPtr beta = make_client(QStringLiteral("a-beta"), QStringLiteral("Beta"), {"2025-11", "2026-03"});
    MainWindow& w = open();
    EXPECT_EQ(w.root_stack->currentIndex(), 1);
    ASSERT_TRUE(w.client);
    EXPECT_EQ(s(w.client->id), "a-beta");
    EXPECT_EQ(s(w.windowTitle()), "Belvaro — Beta — März 2026");
    EXPECT_EQ(w.client_combo->count(), 2);
    EXPECT_EQ(s(w.client_combo->itemText(0)), "alpha");  // by name, whatever the ids
    EXPECT_EQ(s(w.client_combo->currentText()), "Beta");
    EXPECT_EQ(w.period_picker->period(), std::make_pair(2026, 3));
    // Both months with a folder are marked, February 2026 between them is not, and asking has left
    // the picker on March.
    for (auto [y, m] : {std::pair{2026, 3}, {2025, 11}}) EXPECT_TRUE(marked(w, y, m)) << y << "-" << m;
    EXPECT_FALSE(marked(w, 2026, 2));
    EXPECT_EQ(w.period_picker->period(), std::make_pair(2026, 3));
    ASSERT_TRUE(w.project);
    // Window, receipts page and closing page must hold the same month object; with a copy, edits
    // on one would not reach the others.
    EXPECT_EQ(w.belege->project, w.project);
    EXPECT_EQ(w.closing->project, w.project);
    EXPECT_EQ(w.belege->client.get(), w.client.get());
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
    EXPECT_TRUE(w.period_picker->isEnabled());
    EXPECT_TRUE(selectable_belege_row());
    EXPECT_EQ(s(w.emp_combo->currentText()), "– Firma –");
}

TEST_F(Window, AnEmptyOrUnknownLastClientOpensTheFirstByName) {
    make_client(QStringLiteral("z-alpha"), QStringLiteral("alpha"));
    make_client(QStringLiteral("a-beta"), QStringLiteral("Beta"));
    for (const char* last : {"", "gibt-es-nicht"}) {
        make_workspace(QString::fromUtf8(last));
        MainWindow& w = open();
        ASSERT_TRUE(w.client) << last;
        EXPECT_EQ(s(w.client->name), "alpha") << last;
        // The client actually opened takes the place of the empty or unknown id.
        EXPECT_EQ(s(get_config().last_client), "z-alpha");
    }
}

TEST_F(Window, WithoutClientsTheSettingsOpenAtTheClientsRubric) {
    make_workspace(QStringLiteral("weg"));
    MainWindow& w = open();
    EXPECT_FALSE(w.client);
    EXPECT_FALSE(w.project);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);
    EXPECT_EQ(w.hub->stack->currentWidget(), w.clients);
    EXPECT_FALSE(w.period_picker->isEnabled());
    EXPECT_FALSE(selectable_belege_row());
    EXPECT_EQ(s(w.windowTitle()), "Belvaro");
    EXPECT_TRUE(w.s_count->text().isEmpty());
    // The id "weg" belongs to no client and must also vanish from the file.
    EXPECT_TRUE(read_all(config_file()).contains("\"last_client\": \"\""));
}

TEST_F(Window, WithoutAClientTheReceiptsPageCannotBeReachedNorTakeFiles) {
    make_workspace();
    MainWindow& w = open_shown();
    ASSERT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);
    const QRect row = w.nav->visualItemRect(w.nav->item(nav_row(w, ui::PAGE_BELEGE)));
    // Current row and selection are separate in a list widget, so both are checked: a row that
    // cannot be selected could still become current, or clear the selection on a click.
    const auto sidebar_as_it_was = [&w](const char* after) {
        EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS) << after;
        EXPECT_EQ(w.nav->currentRow(), nav_row(w, ui::PAGE_SETTINGS)) << after;
        const QList<QListWidgetItem*> selected = w.nav->selectedItems();
        ASSERT_EQ(selected.size(), 1) << after;
        EXPECT_EQ(w.nav->row(selected[0]), nav_row(w, ui::PAGE_SETTINGS)) << after;
    };
    sidebar_as_it_was("start");
    QTest::mouseClick(w.nav->viewport(), Qt::LeftButton, {}, row.center());
    sidebar_as_it_was("click");
    w.nav->setFocus();
    // Presses Up as often as it takes to get from the settings row to the receipts row, which
    // would open it if it could be chosen.
    for (int i = nav_row(w, ui::PAGE_SETTINGS); i > nav_row(w, ui::PAGE_BELEGE); --i)
        QTest::keyClick(w.nav, Qt::Key_Up);
    sidebar_as_it_was("keys");
    EXPECT_FALSE(on_belege<QPushButton>(w, "AddPdfs")->isEnabled());
    EXPECT_FALSE(on_belege<QPushButton>(w, "AddFolder")->isEnabled());

    // A client made on the clients page opens the receipts page with its buttons.
    ship_templates();
    // Return in the name field creates the client, and the window opens it at once.
    type_over(w.clients->new_name, QStringLiteral("Nord"));
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
    EXPECT_TRUE(on_belege<QPushButton>(w, "AddPdfs")->isEnabled());
    EXPECT_TRUE(on_belege<QPushButton>(w, "AddFolder")->isEnabled());
    EXPECT_TRUE(w.period_picker->isEnabled());
}

TEST_F(Window, TheGeneralSettingsAreTheLastOfTheEightRubrics) {
    make_workspace();
    MainWindow& w = open();
    ASSERT_EQ(w.hub->stack->count(), 8);
    w.hub->show_page(w.settings->general);
    EXPECT_EQ(w.hub->stack->currentIndex(), 7);
    w.hub->show_page(w.clients);
    EXPECT_EQ(w.hub->stack->currentIndex(), 0);
}

TEST_F(Window, AnOwnerWithoutMonthFoldersOpensThePreviousMonth) {
    make_workspace();
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    // The first and the last day of January both give December 2025: the day plays no part and the
    // year steps back with the month. 9 July gives June of the same year.
    const struct {
        QDate today;
        std::pair<int, int> month;
    } cases[] = {{QDate(2026, 1, 1), {2025, 12}}, {QDate(2026, 1, 31), {2025, 12}}, {QDate(2026, 7, 9), {2026, 6}}};
    for (const auto& c : cases) {
        g_today = c.today;
        MainWindow& w = open();
        EXPECT_EQ(w.period_picker->period(), c.month) << s(c.today.toString());
        ASSERT_TRUE(w.project);
        EXPECT_EQ(std::make_pair(w.project->year, w.project->month), c.month);
        // Opening a month does not by itself make it count as existing.
        EXPECT_FALSE(marked(w, c.month.first, c.month.second));
    }
}

TEST_F(Window, ADamagedPracticeFileOpensTheFolderAndIsToldOnceAsTheLastNote) {
    make_workspace();
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    ASSERT_TRUE(write_file(root + QStringLiteral("/kanzlei.json"), "{kaputt"));
    // A note of an employee file is put in beforehand, so the box holds two notes and their order
    // can be checked: this one first, the practice's last.
    EMPLOYEE_FILE_NOTES << QStringLiteral("/p/mitarbeiter.json");
    MainWindow& w = open();
    EXPECT_EQ(w.root_stack->currentIndex(), 1);
    ASSERT_TRUE(w.client);
    w.show();
    w.show_startup_warnings();
    ASSERT_EQ(warnings.size(), 1);
    const QStringList parts = warnings[0].section(QLatin1Char('|'), 1).split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts[1].startsWith(QString::fromUtf8("Die Kanzleidatei ist beschädigt: "))) << s(parts[1]);
    EXPECT_TRUE(parts[1].contains(QStringLiteral("kanzlei.json"))) << s(parts[1]);
    EXPECT_TRUE(w.ws->load_warning.isEmpty());
    w.show_startup_warnings();  // the notes of damaged files once
    EXPECT_EQ(warnings.size(), 1);
}

// ---- Client and employee ------------------------------------------------------

TEST_F(Window, PickingWhatIsAlreadySelectedWritesNothing) {
    make_workspace(QStringLiteral("nord"));
    ClientPtr nord = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    nord->create_employee(QStringLiteral("Eva"));
    MainWindow& w = open();
    const QByteArray before = read_all(config_file());
    // Held on to so that the address cannot be used again: an equal pointer then proves that the
    // client was not opened anew.
    ClientPtr held = w.client;
    pick(w.client_combo, QStringLiteral("nord"));
    EXPECT_EQ(w.client, held);
    pick(w.emp_combo, QString());
    EXPECT_FALSE(w.employee);
    EXPECT_EQ(read_all(config_file()), before);

    // Row 0 is the company, so row 1 is the only employee.
    const QString eva_id = w.emp_combo->itemData(1).toString();
    pick(w.emp_combo, eva_id);
    ASSERT_TRUE(w.employee);
    // Picking the employee has opened another month and may have written the settings, so the
    // state to compare with is taken afresh.
    const auto held_month = w.project;
    const QByteArray with_employee = read_all(config_file());
    pick(w.emp_combo, eva_id);
    EXPECT_EQ(w.project, held_month);
    EXPECT_EQ(read_all(config_file()), with_employee);
}

TEST_F(Window, PickingAnEmployeeSavesTheCompanyMonthAndOpensTheEmployeesDefaultMonth) {
    make_workspace(QStringLiteral("nord"));
    ClientPtr nord = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    EmployeePtr eva = nord->create_employee(QStringLiteral("Eva"));
    MainWindow& w = open_shown();
    ASSERT_TRUE(w.project);
    const QString company_state = w.project->state_file();
    // Put into the month in memory only. It reaches the file just because the change of owner
    // saves the month being left.
    w.project->entries.push_back(entry(QStringLiteral("ok"), 12.5));
    pick(w.emp_combo, eva->id);
    EXPECT_TRUE(read_all(company_state).contains("\"brutto\": 12.5"));
    ASSERT_TRUE(w.employee);
    EXPECT_EQ(s(w.employee->id), s(eva->id));
    ASSERT_TRUE(w.project);
    EXPECT_EQ(std::make_pair(w.project->year, w.project->month), std::make_pair(2026, 3));  // no folders: the month before
    EXPECT_TRUE(same_path(w.project->output_dir, eva->period_dir(2026, 3)));
    // The employee takes the client's place as the owner on the receipts page.
    EXPECT_EQ(w.belege->client.get(), w.employee.get());

    // Archived on the employees page: the company owns the months again.
    w.show_setting(w.employees);
    click_item(w.employees->list, QStringLiteral("Eva"));
    answering_yes([&] { belvaro::testing::click(w.employees->b_archive); });
    ASSERT_FALSE(Employee::load(eva->folder)->active);
    EXPECT_FALSE(w.employee);
    EXPECT_EQ(w.emp_combo->currentIndex(), 0);
    EXPECT_EQ(w.emp_combo->count(), 1);
    EXPECT_TRUE(same_path(w.project->output_dir, nord->period_dir(2026, 2)));
    EXPECT_EQ(w.belege->client.get(), w.client.get());
}

TEST_F(Window, ArchivedOrRenamedCurrentClientAfterAChangeOnTheClientsPage) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    make_client(QStringLiteral("sued"), QStringLiteral("Süd"));
    MainWindow& w = open_shown();
    // Kept to show that a rename alters the open client in place: pages holding this pointer see
    // the new name without being given a new object.
    ClientPtr held = w.client;
    ASSERT_TRUE(held);

    // Renamed on the clients page: the same object, the new name in combo and title.
    w.show_setting(w.clients);
    click_item(w.clients->list, QStringLiteral("Nord"));
    type_over(w.clients->f_name, QStringLiteral("Nord Neu"));
    ASSERT_EQ(s(Client::load(held->folder)->name), "Nord Neu");
    EXPECT_EQ(w.client, held);
    EXPECT_EQ(s(held->name), "Nord Neu");
    EXPECT_EQ(s(w.client_combo->itemText(w.client_combo->findData(QStringLiteral("nord")))), "Nord Neu");
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Belvaro — Nord Neu — ")));
    EXPECT_EQ(w.belege->client.get(), held.get());

    // Archived there: no client.
    click_item(w.clients->list, QStringLiteral("Nord Neu"));
    answering_yes([&] { belvaro::testing::click(w.clients->b_archive); });
    // Süd is left in the combo but is not opened by itself; it takes a pick.
    EXPECT_FALSE(w.client);
    EXPECT_FALSE(w.project);
    EXPECT_EQ(w.client_combo->count(), 1);
    EXPECT_EQ(s(get_config().last_client), "");
    EXPECT_EQ(s(w.windowTitle()), "Belvaro");
    pick(w.client_combo, QStringLiteral("sued"));
    ASSERT_TRUE(w.client);
    EXPECT_EQ(s(w.client->id), "sued");
}

TEST_F(Window, ReopeningTheOpenMonthThroughAFreshClientKeepsItsUnsavedEdits) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    MainWindow& w = open_shown();
    ASSERT_TRUE(w.project);
    // In memory only; the file has to receive it before the month is read again.
    w.project->entries.push_back(entry(QStringLiteral("ok"), 40.0));
    // A value still being typed commits before the month is read again.
    auto* field = new QLineEdit(w.belege);
    ProjectPtr held = w.project;
    // The slot writes into the month object held now, which `held` keeps alive after the window
    // has let go of it. If the month were saved and read again before this slot ran, the new
    // object would still carry "Laden" from `entry`.
    QObject::connect(field, &QLineEdit::editingFinished, [held, field] { held->entries[0]->vendor = field->text(); });
    field->show();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Baeckerei"));
    // The client opened afresh from the clients page.
    w.show_setting(w.clients);
    click_item(w.clients->list, QStringLiteral("Nord"));
    belvaro::testing::click(w.clients->b_open);
    ASSERT_TRUE(w.project);
    // A different object proves that the month was read again, and so amount and vendor below come
    // from the file.
    EXPECT_NE(w.project, held);
    ASSERT_EQ(w.project->entries.size(), 1u);
    EXPECT_EQ(w.project->entries[0]->brutto, 40.0);
    EXPECT_EQ(s(w.project->entries[0]->vendor), "Baeckerei");
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
}

TEST_F(Window, ASettingsFileThatCannotBeWrittenStillCompletesTheClientChange) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    ClientPtr sued = make_client(QStringLiteral("sued"), QStringLiteral("Süd"), {"2025-09"});
    MainWindow& w = open();
    // A folder with content stands under the name of the temporary file that the save writes
    // first, so saving the settings fails.
    ASSERT_TRUE(QDir().mkpath(config_file() + QStringLiteral(".tmp/blocker")));
    pick(w.client_combo, QStringLiteral("sued"));
    // The failure is told once and interrupts nothing: client, month, page and title all follow.
    EXPECT_EQ(criticals.size(), 1);
    ASSERT_TRUE(w.client);
    EXPECT_EQ(s(w.client->id), "sued");
    ASSERT_TRUE(w.project);
    EXPECT_TRUE(same_path(w.project->output_dir, sued->period_dir(2025, 9)));
    EXPECT_EQ(w.belege->project, w.project);
    EXPECT_EQ(s(w.windowTitle()), "Belvaro — Süd — September 2025");
}

// ---- Status bar and re-assignment --------------------------------------------

TEST_F(Window, TheStatusBarSumsUpTheOkReceipts) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    MainWindow& w = open();
    ASSERT_TRUE(w.project);
    // A charge without tax: 108.10 and 3.50 make 111.60, while the tax stays at 8.10.
    auto fee = entry(QStringLiteral("ok"), 3.5, 0.0, QStringLiteral("6900"));
    // "mixed" shows the rules together. All six receipts are counted, but only the three ok ones
    // are summed: 10 + 20 + 30 = 60, with 60 × 8.1 / 108.1 = 4.50 tax. Only the 30.00 lacks an
    // account, as receipts under review or excluded do not count there. In "euro" 100.00 at 0.95
    // gives 95.00.
    const struct Case {
        const char* name;
        std::vector<EntryPtr> entries;
        // An empty string expects an empty label: nothing to review and no missing account are
        // left unsaid, while no ok receipt still reads "0 OK".
        const char *count, *ok, *review, *noacct, *total;
    } cases[] = {
        {"mixed",
         {entry("ok", 10, 8.1, "6500"), entry("ok", 20, 8.1, "6500"), entry("ok", 30), entry("review", 5),
          entry("review", 6), entry("excluded", 7)},
         "6 Belege", "3 OK", "2 prüfen", "1 ohne Konto", "Total CHF 60.00 · MWST 4.50"},
        {"empty", {}, "0 Belege", "0 OK", "", "", "Total CHF 0.00 · MWST 0.00"},
        {"ok and review", {entry("ok", 108.10, 8.1, "6500"), entry("review", 50.0)}, "2 Belege", "1 OK", "1 prüfen", "",
         "Total CHF 108.10 · MWST 8.10"},
        {"euro", {entry("ok", 100.0, 0.0, "6500", "EUR", 0.95)}, "1 Belege", "1 OK", "", "", "Total CHF 95.00 · MWST 0.00"},
        {"fee", {entry("ok", 108.10, 8.1, "6500"), fee}, "2 Belege", "2 OK", "", "", "Total CHF 111.60 · MWST 8.10"},
        {"big", {entry("ok", 1234567.891, 0.0, "6500")}, "1 Belege", "1 OK", "", "", "Total CHF 1'234'567.89 · MWST 0.00"},
        {"negative", {entry("ok", -1234.5, 0.0, "6500")}, "1 Belege", "1 OK", "", "", "Total CHF -1'234.50 · MWST 0.00"},
        {"other statuses", {entry("duplicate", 9), entry("cross_month_dupe", 9), entry("other_month", 9)}, "3 Belege", "0 OK",
         "", "", "Total CHF 0.00 · MWST 0.00"},
    };
    for (const Case& c : cases) {
        // The entries are replaced behind the page's back, and reopening the month is what brings
        // them to the labels.
        w.project->entries = c.entries;
        reopen_month(w);
        EXPECT_EQ(s(w.s_count->text()), c.count) << c.name;
        EXPECT_EQ(s(w.s_ok->text()), c.ok) << c.name;
        EXPECT_EQ(s(w.s_review->text()), c.review) << c.name;
        EXPECT_EQ(s(w.s_noacct->text()), c.noacct) << c.name;
        EXPECT_EQ(s(w.s_total->text()), c.total) << c.name;
    }
}

TEST_F(Window, ReassignmentInSingleAccountModeSetsEveryAccountAndCountsTheChanges) {
    make_workspace(QStringLiteral("nord"));
    ClientPtr nord = make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    // The chart has one account, which is the one single-account mode settles on.
    nord->accounts = {{QStringLiteral("6500"), QStringLiteral("Spesen")}};
    nord->save();
    MainWindow& w = open_shown();
    ASSERT_TRUE(w.project);
    const QString state = w.project->state_file();
    // Two of the three change: 6000 and the empty account become 6500, the first has it already.
    // Status does not matter, so the excluded receipt is assigned too.
    w.project->entries = {entry("ok", 10, 8.1, "6500"), entry("review", 20, 8.1, "6000"), entry("excluded", 30)};
    // Single-account mode switched on for the open client on the clients page.
    w.show_setting(w.clients);
    click_item(w.clients->list, QStringLiteral("Nord"));
    belvaro::testing::click(w.clients->f_simple);
    ASSERT_EQ(s(w.client->single_account), "6500");
    EXPECT_EQ(s(w.mapping->info->text()), "2 Belege neu zugeordnet.");
    for (const EntryPtr& e : w.project->entries) EXPECT_EQ(s(e->account), "6500");
    ASSERT_TRUE(QFileInfo::exists(state));
    EXPECT_EQ(read_all(state).count("\"account\": \"6500\""), 3);
    EXPECT_TRUE(on_belege<QTableView>(w, "BelegeTable")->isColumnHidden(ui::COL_ACCOUNT));
    EXPECT_EQ(s(w.s_noacct->text()), "");

    // Switched off and on again: reassigned again, nothing changes.
    belvaro::testing::click(w.clients->f_simple);
    belvaro::testing::click(w.clients->f_simple);
    ASSERT_EQ(s(w.client->single_account), "6500");
    EXPECT_EQ(s(w.mapping->info->text()), "0 Belege neu zugeordnet.");

    // The chart changed on the chart page: nothing is written.
    const QByteArray bytes = read_all(state);
    // Emptied in memory only: if the chart edit saved the month as it stands, the empty account
    // would get into the file and the bytes would differ.
    w.project->entries[0]->account.clear();
    w.show_setting(w.accounts);
    QTableView* chart = w.accounts->findChild<QTableView*>(QStringLiteral("AccountTable"));
    ASSERT_TRUE(chart);
    // Row 0, column 1 is the name of the first account; the reload after it proves that the edit
    // itself reached the client's file.
    ASSERT_TRUE(belvaro::testing::edit_cell(chart, chart->model()->index(0, 1), QStringLiteral("Reisen")));
    ASSERT_EQ(s(Client::load(w.client->folder)->accounts.at(0).name), "Reisen");
    EXPECT_EQ(read_all(state), bytes);
}

TEST_F(Window, AnotherClientsBookingModeLeavesTheOpenMonthAlone) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    ClientPtr west = make_client(QStringLiteral("west"), QStringLiteral("West"));
    west->accounts = {{QStringLiteral("6640"), QStringLiteral("Reise")}};
    west->save();
    MainWindow& w = open();
    ASSERT_TRUE(w.project);
    // Differs from West's 6640, so a reassignment gone astray would show.
    w.project->entries = {entry("ok", 10, 8.1, "6641")};
    w.belege->save();
    const QByteArray stored = read_all(w.project->state_file());
    // A reassignment writes its count over this text, so "vorher" still there means none ran.
    w.mapping->info->setText(QStringLiteral("vorher"));
    // The clients page shows the other client and switches its booking mode.
    w.show_setting(w.clients);
    const QList<QListWidgetItem*> rows = w.clients->list->findItems(QStringLiteral("West"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    w.clients->list->setCurrentItem(rows[0]);
    w.clients->f_simple->setChecked(true);
    // Makes sure that the switch took effect for West; the checks below would also pass if nothing
    // had happened.
    ASSERT_TRUE(read_all(west->file()).contains("\"single_account\": \"6640\""));
    EXPECT_EQ(s(w.project->entries[0]->account), "6641");
    EXPECT_EQ(read_all(w.project->state_file()), stored);
    EXPECT_EQ(s(w.mapping->info->text()), "vorher");
    EXPECT_FALSE(on_belege<QTableView>(w, "BelegeTable")->isColumnHidden(ui::COL_ACCOUNT));
}

TEST_F(Window, SavedExchangeRatesReRateTheMonthAndSaveIt) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    MainWindow& w = open_shown();
    ASSERT_TRUE(w.project);
    // A rate entered by hand has to survive the re-rating: 10.00 at 0.5 stays 5.00.
    auto by_hand = entry("ok", 10.0, 0.0, "6500", "EUR", 0.5);
    by_hand->fx_manual = true;
    w.project->entries = {entry("ok", 100.0, 0.0, "6500", "EUR", 1.0), by_hand};
    // The same month handed over again, which makes the page show the replaced entries.
    w.belege->set_project(w.project, w.client);
    ASSERT_TRUE(belvaro::testing::click_row(w.belege, w.project->entries[0]));
    ASSERT_EQ(s(on_belege<QLineEdit>(w, "f_fx")->text()), "1");
    // A fixed rate for the euro saved on the exchange-rate page.
    w.show_setting(w.fx);
    QAbstractButton* fixed = w.fx->findChild<QAbstractButton*>(QStringLiteral("FxFest"));
    ASSERT_TRUE(fixed);
    // Clicked near the left end, since the middle of a button stretched by its layout can lie
    // outside the part that reacts.
    QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(8, fixed->height() / 2));
    ASSERT_TRUE(fixed->isChecked());
    QTableView* rates = w.fx->findChild<QTableView*>(QStringLiteral("FxTable"));
    ASSERT_TRUE(rates);
    int eur = -1;
    for (int row = 0; row < rates->model()->rowCount(); ++row)
        if (rates->model()->headerData(row, Qt::Vertical).toString() == QStringLiteral("EUR")) eur = row;
    ASSERT_GE(eur, 0);
    ASSERT_TRUE(belvaro::testing::edit_cell(rates, rates->model()->index(eur, 0), QStringLiteral("0.95")));
    belvaro::testing::click(w.fx->findChild<QPushButton*>(QStringLiteral("FxSave")));
    ASSERT_EQ(s(w.client->fx_mode), "fest");
    // The detail pane shows the new rate of the selected receipt.
    EXPECT_EQ(s(on_belege<QLineEdit>(w, "f_fx")->text()), "0.95");
    const QLabel* result = on_belege<QLabel>(w, "f_fx_result");
    EXPECT_TRUE(result->text().endsWith(QStringLiteral("CHF 95.00"))) << s(result->text());
    EXPECT_EQ(s(w.s_total->text()), "Total CHF 100.00 · MWST 0.00");  // 95.00 + 5.00 by hand
    EXPECT_TRUE(read_all(w.project->state_file()).contains("\"fx_rate\": 0.95"));
}

TEST_F(Window, ReassignmentWithoutAMonthDoesNothing) {
    make_workspace();
    MainWindow& w = open();
    // Stays unless a reassignment reports its count; without a client there is no month to work
    // on.
    w.mapping->info->setText(QStringLiteral("vorher"));
    w.show_setting(w.mapping);
    belvaro::testing::click(w.mapping->findChild<QPushButton*>(QStringLiteral("RemapButton")));
    EXPECT_EQ(s(w.mapping->info->text()), "vorher");
}

// ---- Navigation and keys ---------------------------------------------------------

TEST_F(Window, GoToTheSettingsRefreshesTheShownRubricOnlyWhenComingFromAnotherRow) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    MainWindow& w = open();
    ASSERT_EQ(w.hub->stack->currentWidget(), w.clients);
    EXPECT_EQ(w.clients->list->count(), 1);
    // Added on disk without the window's knowledge, so the list shows whether a visit read the
    // workspace again.
    make_client(QStringLiteral("west"), QStringLiteral("West"));
    w.go(ui::PAGE_SETTINGS);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);
    EXPECT_EQ(w.clients->list->count(), 2);  // refreshed with the workspace
    // Now the settings row is already current, so the third client stays unseen and the count
    // remains 2.
    make_client(QStringLiteral("ost"), QStringLiteral("Ost"));
    w.go(ui::PAGE_SETTINGS);
    EXPECT_EQ(w.clients->list->count(), 2);  // already current: only shown
}

TEST_F(Window, OpenClosingSavesAndShowsTheClosingPageWithBelegeMarked) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    MainWindow& w = open_shown();
    w.go(ui::PAGE_HELP);
    w.project->entries.push_back(entry("ok", 10, 8.1, "6500"));
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_CLOSING);
    EXPECT_EQ(w.nav->currentRow(), nav_row(w, ui::PAGE_BELEGE));
    // The month had only an empty folder, so its file comes from the save before the closing page.
    EXPECT_TRUE(QFileInfo::exists(w.project->state_file()));
    EXPECT_EQ(s(w.closing->title->text()), "Buchungsvorschlag Februar 2026");
    belvaro::testing::click(w.closing->findChild<QPushButton*>(QStringLiteral("ClosingBack")));
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
}

// Ctrl+E while a value of a closed month is still being typed: the closing
// page reads the month with the value and says it changed since its closing.
TEST_F(Window, OpenClosingTakesOverTheValueBeingTypedFirst) {
    // The value is typed once in the detail field and once in a table cell, whose editor is
    // another widget.
    for (const bool in_cell : {false, true}) {
        make_workspace(QStringLiteral("nord"));
        ClientPtr nord = make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
        ProjectPtr feb = nord->open_period(2026, 2);
        feb->entries = {entry("ok", 10, 8.1, "6500")};
        feb->save();
        // Closes the month by hand: the closing gets the stamp of the save just made, and the
        // second save stores it without a new one. Equal stamps make the month closed and
        // unchanged.
        feb->closed_at = feb->updated_at;
        feb->save_without_touch();
        MainWindow& w = open_shown();
        ASSERT_TRUE(w.project && w.project->is_closed());
        ui::BelegePage* page = w.belege;
        const QModelIndex note = page->proxy->index(0, ui::COL_NOTE);
        QTableView* table = on_belege<QTableView>(w, "BelegeTable");
        table->setCurrentIndex(note);
        QWidget* typing = on_belege<QLineEdit>(w, "f_note");
        if (in_cell) {
            table->setFocus();
            // F2 opens the cell's editor, and the typing goes to that widget instead of the detail
            // field.
            QTest::keyClick(table, Qt::Key_F2);
            typing = table->indexWidget(note);
            ASSERT_TRUE(typing);
        }
        typing->setFocus();
        QTest::keyClicks(typing, QStringLiteral("Retour"));
        // No Return or change of field comes first, so the shortcut itself has to bring the typed
        // text into the month before the closing page reads it.
        QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
        ASSERT_EQ(w.pages->currentIndex(), ui::PAGE_CLOSING) << in_cell;
        EXPECT_TRUE(Project::load(w.project->state_file())->changed_since_close()) << in_cell;
        EXPECT_TRUE(read_all(w.project->state_file()).contains("\"note\": \"Retour\"")) << in_cell;
        EXPECT_TRUE(w.closing->state->text().contains(
            QStringLiteral("Seit dem Abschluss geändert – bitte Ausgabe neu erzeugen.")))
            << in_cell << " " << s(w.closing->state->text());
        // The next round writes the same month again, which a window still open could save over.
        window.reset();
    }
}

// A working folder moved elsewhere (a new computer, a restored backup): its
// closed month opens there unchanged since its closing and stays so on every
// way it is saved.
TEST_F(Window, AClosedMonthOfAMovedWorkingFolderStaysClosed) {
    // The folder is built under another name and then renamed to this one, so the files have seen
    // a different path from the one they are opened under.
    const QString moved_to = root;
    root = tmp.path() + QStringLiteral("/vorher");
    make_workspace(QStringLiteral("nord"));
    ClientPtr nord = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-01"});
    ProjectPtr feb = nord->open_period(2026, 2);
    feb->entries = {entry("ok", 10, 8.1, "6500")};
    feb->save();
    feb->closed_at = feb->updated_at;
    feb->save_without_touch();
    const QString stamp = feb->updated_at;
    ASSERT_TRUE(QDir().rename(root, moved_to));
    root = moved_to;
    get_config().workspace_dir = root;
    get_config().save();
    // A day later, so a save that renews the stamp gives another value; with the clock of the
    // first save it might go unnoticed.
    g_today = g_today.addDays(1);

    MainWindow& w = open_shown();
    ASSERT_TRUE(w.project && w.project->is_closed());
    const QString file = w.project->state_file();
    // The month must use the new place, not a path from the time before the move.
    ASSERT_TRUE(file.startsWith(root)) << s(file);
    const QString changed = QStringLiteral("Seit dem Abschluss geändert");
    // Checks the file and the label on the page, since a changed stamp in the file and a wrong
    // notice on the page are separate failures.
    const auto unchanged = [&](const char* after) {
        EXPECT_EQ(s(Project::load(file)->updated_at), s(stamp)) << after;
        const QLabel* label = on_belege<QLabel>(w, "CloseLabel");
        EXPECT_FALSE(label->text().contains(changed)) << after << ": " << s(label->text());
    };
    unchanged("opening");
    w.belege->save();  // what the autosave runs
    unchanged("the autosave");
    w.save_all();
    unchanged("an explicit save");
    belvaro::testing::click(on_belege<QPushButton>(w, "CloseMonth"));
    ASSERT_EQ(w.pages->currentIndex(), ui::PAGE_CLOSING);
    EXPECT_FALSE(w.closing->state->text().contains(changed)) << s(w.closing->state->text());
    unchanged("the closing page");
    belvaro::testing::click(w.closing->findChild<QPushButton*>(QStringLiteral("ClosingBack")));
    // Leaving a month saves it, which must not count as a change.
    w.period_picker->set_period(2026, 1);
    unchanged("a switch to another month");
    w.period_picker->set_period(2026, 2);
    unchanged("the switch back");
    EXPECT_TRUE(w.close());
    unchanged("the window's close");
    EXPECT_TRUE(Project::load(file)->is_closed());
}

TEST_F(Window, KeysActOnlyWhenTheWindowIsReady) {
    // On the setup page no key acts, not even F1.
    {
        MainWindow& w = open_shown();
        ASSERT_EQ(w.root_stack->currentIndex(), 0);
        QTest::keyClick(&w, Qt::Key_F1);
        EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
    }
    // A folder without clients: F1 opens the help, the others do nothing.
    make_workspace();
    {
        MainWindow& w = open_shown();
        ASSERT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);
        // Ctrl+O would set `dialog_page`, Ctrl+3 change the page and Ctrl+S write files and say so
        // in the status bar; the checks below look for these traces.
        const QByteArray before = read_all(config_file());
        QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);
        EXPECT_EQ(dialog_page, -2);
        EXPECT_EQ(read_all(config_file()), before);
        EXPECT_FALSE(w.statusBar()->currentMessage().contains(QStringLiteral("Gespeichert")));
        QTest::keyClick(&w, Qt::Key_F1);
        EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_HELP);
    }
    // With a client: Ctrl+F from the settings, Ctrl+O from the closing view.
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    MainWindow& w = open_shown();
    QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);
    // Filled while the settings are shown, so Ctrl+F has to change the page, focus the field and
    // select the old text, which the next typing then replaces.
    belvaro::testing::type_into(on_belege<QLineEdit>(w, "BelegeSearch"), QStringLiteral("Migros"));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
    EXPECT_TRUE(on_belege<QLineEdit>(w, "BelegeSearch")->hasFocus());
    EXPECT_EQ(s(on_belege<QLineEdit>(w, "BelegeSearch")->selectedText()), "Migros");
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_CLOSING);
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialog_page, ui::PAGE_BELEGE);
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_HELP);
    QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
}

// ---- Drops ------------------------------------------------------------------------

class Drops : public Window {
protected:
    // Sends a built drag-enter (and, when asked, a drop) to `target`.
    bool drag(QWidget* target, const QList<QUrl>& urls, bool drop) {
        // Events only point to the data, which therefore has to outlive both of them.
        QMimeData data;
        if (!urls.isEmpty()) data.setUrls(urls);
        else data.setText(QStringLiteral("nur Text"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        const bool accepted = enter.isAccepted();
        // As in a real drag, a drop follows only where the entering was accepted.
        if (drop && accepted) {
            QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &ev);
        }
        return accepted;
    }
    bool highlighted() const { return window->belege->drop_hint->property("active").toBool(); }
};

TEST_F(Drops, AreRefusedWithoutAMonthAndWithoutALocalFile) {
    make_workspace();
    MainWindow& w = open();
    const QUrl pdf = QUrl::fromLocalFile(tmp.path() + QStringLiteral("/a.pdf"));
    // Without a client there is no month to receive files; the refusal must also leave page and
    // highlight alone.
    EXPECT_FALSE(drag(&w, {pdf}, false));
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_SETTINGS);
    EXPECT_FALSE(highlighted());

    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    MainWindow& m = open();
    m.go(ui::PAGE_HELP);
    EXPECT_FALSE(drag(&m, {QUrl(QStringLiteral("https://example.ch/beleg.pdf"))}, false));
    EXPECT_FALSE(drag(&m, {}, false));  // plain text
    EXPECT_EQ(m.pages->currentIndex(), ui::PAGE_HELP);
    EXPECT_FALSE(highlighted());
}

TEST_F(Drops, TakeOnlyLocalFilesAndFolders) {
    make_workspace();
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"));
    MainWindow& w = open();
    const QString pdf = tmp.path() + QStringLiteral("/a.pdf");
    const QString folder = tmp.path() + QStringLiteral("/stapel");
    w.go(ui::PAGE_SETTINGS);
    // One local file among the addresses is enough. Entering alone already brings up the receipts
    // page and the highlight.
    EXPECT_TRUE(drag(&w, {QUrl(QStringLiteral("https://example.ch/x")), QUrl::fromLocalFile(pdf)}, false));
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);
    EXPECT_TRUE(highlighted());
    QDragLeaveEvent leave;
    // Leaving takes back the highlight but not the page.
    QApplication::sendEvent(&w, &leave);
    EXPECT_FALSE(highlighted());
    EXPECT_EQ(w.pages->currentIndex(), ui::PAGE_BELEGE);

    EXPECT_TRUE(drag(&w, {QUrl(QStringLiteral("https://example.ch/x")), QUrl::fromLocalFile(pdf)}, true));
    EXPECT_FALSE(highlighted());
    const auto queued = [&w] {
        QStringList paths;
        for (const auto& p : w.belege->model->pending()) paths << p->path;
        return paths;
    };
    EXPECT_EQ(queued(), QStringList{pdf});
    // Over the search field too, which would take the paths as text.
    ASSERT_TRUE(write_file(folder + QStringLiteral("/b.pdf"), "%PDF"));
    // A line edit accepts dropped addresses as text by itself, so the window has to take the event
    // before the field does. The folder yields the PDF inside it, queued behind the first.
    EXPECT_TRUE(drag(on_belege<QLineEdit>(w, "BelegeSearch"), {QUrl::fromLocalFile(folder)}, true));
    EXPECT_EQ(queued(), (QStringList{pdf, folder + QStringLiteral("/b.pdf")}));
    EXPECT_TRUE(on_belege<QLineEdit>(w, "BelegeSearch")->text().isEmpty());
}

// ---- Notices, saving, closing -------------------------------------------------------

TEST_F(Window, StartupAndDamagedFileNotesComeInTwoBoxesEachOnce) {
    make_workspace(QStringLiteral("nord"));
    ClientPtr nord = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    // The newest month restored from its backup at start-up.
    ProjectPtr feb = nord->open_period(2026, 2);
    feb->entries.push_back(entry("ok", 1));
    // The first save has nothing to back up; the second keeps the first as the backup, which is
    // what the window falls back on once the file is broken.
    feb->save();
    feb->save();  // now a backup exists
    ASSERT_TRUE(write_file(feb->state_file(), "{kaputt"));
    // Two damaged employee files.
    for (const char* id : {"anna", "bruno"})
        ASSERT_TRUE(write_file(nord->employees_dir() + QStringLiteral("/%1/mitarbeiter.json").arg(QString::fromUtf8(id)), "["));
    get_config().load_warning = QStringLiteral("config.defekt-1.json");

    MainWindow& w = open();
    EXPECT_TRUE(warnings.isEmpty());  // hidden while built
    w.show();
    w.show_startup_warnings();
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(s(warnings[0].section(QLatin1Char('|'), 0, 0)), "Belvaro");
    EXPECT_EQ(s(warnings[0].section(QLatin1Char('|'), 1)),
              "Die Einstellungsdatei war beschädigt und wurde beiseitegelegt: config.defekt-1.json");
    const QStringList notes = warnings[1].section(QLatin1Char('|'), 1).split(QStringLiteral("\n\n"));
    // The month's note comes first, then the employees', with bruno before anna.
    ASSERT_EQ(notes.size(), 3);
    EXPECT_TRUE(notes[0].startsWith(QString::fromUtf8("Die Monatsdatei war beschädigt. Die letzte Sicherung wurde geladen;")));
    EXPECT_TRUE(notes[1].endsWith(QStringLiteral("bruno/mitarbeiter.json"))) << s(notes[1]);
    EXPECT_TRUE(notes[2].endsWith(QStringLiteral("anna/mitarbeiter.json"))) << s(notes[2]);
    EXPECT_TRUE(w.project->load_warning.isEmpty());

    // A month without backup opened later: its note at once.
    ASSERT_TRUE(write_file(nord->period_dir(2025, 12) + QStringLiteral("/.spesen_projekt.json"), "{kaputt"));
    // The window is visible now, so the note does not wait for a start-up call.
    w.period_picker->set_period(2025, 12);
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_TRUE(warnings[2].contains(QString::fromUtf8("ohne Sicherung"))) << s(warnings[2]);
    w.period_picker->set_period(2026, 2);
    EXPECT_EQ(warnings.size(), 3);
}

TEST_F(Window, SaveAllCommitsTheTypedValueAndWritesMonthClientAndSettings) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    MainWindow& w = open_shown();
    w.project->entries.push_back(entry("ok", 10, 8.1, "6500"));
    reopen_month(w);
    ProjectPtr month = w.project;
    auto* field = new QLineEdit(w.belege);
    QObject::connect(field, &QLineEdit::editingFinished, [month, field] { month->entries[0]->note = field->text(); });
    field->show();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Apero"));
    // Changed in memory only, and the settings file is deleted, so what the files hold afterwards
    // comes from this one save.
    w.client->contra_account = QStringLiteral("2000");
    QFile::remove(config_file());
    w.save_all();
    EXPECT_TRUE(read_all(month->state_file()).contains("\"note\": \"Apero\""));
    EXPECT_TRUE(read_all(w.client->file()).contains("\"contra_account\": \"2000\""));
    EXPECT_TRUE(QFileInfo::exists(config_file()));
    EXPECT_EQ(s(w.statusBar()->currentMessage()), "✓ Gespeichert");
    // A status bar hides its ordinary widgets under a message and keeps permanent ones, so the
    // total stays while the count gives way.
    EXPECT_TRUE(w.s_total->isVisible());
    EXPECT_FALSE(w.s_count->isVisible());
}

TEST_F(Window, AMonthThatCannotBeWrittenIsToldAndSavingGoesOn) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    MainWindow& w = open();
    w.project->entries.push_back(entry("ok", 10));
    // A folder with content blocks the temporary file the month is written to first, so the save
    // fails before the month file is reached.
    ASSERT_TRUE(QDir().mkpath(w.project->state_file() + QStringLiteral(".tmp/blocker")));
    QFile::remove(config_file());
    w.save_all();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Belege|Speichern fehlgeschlagen: "))) << s(warnings[0]);
    EXPECT_TRUE(QFileInfo::exists(config_file()));
    // The confirmation is left out as soon as one part fails, though the remaining parts are still
    // saved.
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty()) << s(w.statusBar()->currentMessage());
    EXPECT_TRUE(criticals.isEmpty());
    // Once the month can be written the save is confirmed.
    ASSERT_TRUE(QDir(w.project->state_file() + QStringLiteral(".tmp")).removeRecursively());
    w.save_all();
    EXPECT_EQ(s(w.statusBar()->currentMessage()), "✓ Gespeichert");
    EXPECT_EQ(warnings.size(), 1);
}

TEST_F(Window, AVersionASaveCouldNotPutInPlaceIsKeptAndNamedAtTheNextStartOnce) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    QString state, kept;
    QByteArray old_bytes, kept_bytes;
    {
        MainWindow& w = open_shown();
        w.project->entries.push_back(entry("ok", 10));
        w.save_all();
        state = w.project->state_file();
        // The last version that did get saved, with one receipt; it is put back below to play the
        // mended file.
        old_bytes = read_all(state);
        // The month file cannot be replaced: a folder stands in its place.
        ASSERT_TRUE(QFile::remove(state));
        // The folder has content, so no file can be renamed over it, while the file written beside
        // it goes through. That version stays under a name made from the fixed clock.
        ASSERT_TRUE(QDir().mkpath(state + QStringLiteral("/sperre")));
        w.project->entries.push_back(entry("ok", 20));
        w.save_all();
        kept = QFileInfo(state).absolutePath() + QStringLiteral("/.spesen_projekt.ungespeichert-20260415-100000.json");
        kept_bytes = read_all(kept);
        EXPECT_TRUE(kept_bytes.contains("\"brutto\": 20.0")) << kept_bytes.toStdString();
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].endsWith(QDir::toNativeSeparators(kept))) << s(warnings[0]);
        QStringList questions;
        // Closing tries to save once more and fails, so it asks whether to close all the same.
        const ui::QuestionBoxFn old_question = ui::set_question_box([&](QWidget*, const QString&, const QString& text) {
            questions << text;
            return true;
        });
        w.close();
        ui::set_question_box(old_question);
        EXPECT_EQ(questions.size(), 1);
    }
    // Mended: the next start opens the month as its file holds it and names
    // where the version that could not be saved lies, among its notes.
    ASSERT_TRUE(QDir(state).removeRecursively());
    ASSERT_TRUE(write_file(state, old_bytes));
    warnings.clear();
    {
        MainWindow& w = open();
        w.show();
        w.show_startup_warnings();
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(s(warnings[0].section(QLatin1Char('|'), 1)),
                  "Eine Fassung dieses Monats konnte nicht gespeichert werden; sie liegt hier: " +
                      s(QDir::toNativeSeparators(kept)));
        // The kept version with two receipts is only named, not loaded.
        EXPECT_EQ(w.project->entries.size(), 1u);
        EXPECT_TRUE(w.project->load_warning.isEmpty());
        // Opening the month again names it no more.
        w.period_picker->set_period(2026, 1);
        w.period_picker->set_period(2026, 2);
        EXPECT_EQ(warnings.size(), 1);
        // The next save leaves it in place.
        w.project->entries.push_back(entry("ok", 30));
        w.save_all();
        EXPECT_TRUE(read_all(state).contains("\"brutto\": 30.0"));
        // A save that succeeds neither removes nor rewrites the version kept earlier.
        EXPECT_EQ(read_all(kept), kept_bytes);
        w.close();
    }
    // Nor does a later start.
    warnings.clear();
    // A new window reads the month afresh, so the silence shows that the telling is remembered
    // from one start to the next.
    MainWindow& w = open();
    w.show();
    w.show_startup_warnings();
    EXPECT_TRUE(warnings.isEmpty()) << s(warnings.join(QStringLiteral(" / ")));
    EXPECT_EQ(read_all(kept), kept_bytes);
}

TEST_F(Window, TheReceiptsPagesNotesShowInTheStatusLine) {
    make_workspace(QStringLiteral("nord"));
    ClientPtr nord = make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    // A receipt whose doubted date is confirmed in the detail form goes to its month.
    ProjectPtr feb = nord->open_period(2026, 2);
    // Dated October but lying in February, and under review for both the month and the doubtful
    // reading.
    EntryPtr oct = entry("review", 10);
    oct->source_filename = QStringLiteral("oct.pdf");
    oct->date_iso = QStringLiteral("2026-10-28");
    oct->review_reasons = {QStringLiteral("Datum 28.10.2026 ausserhalb 02/2026"),
                           QStringLiteral("Texterkennung unsicher: Datum 28.10.2026 – bitte prüfen")};
    feb->entries = {oct};
    feb->save();
    MainWindow& w = open_shown();
    ASSERT_EQ(w.project->entries.size(), 1u);
    ASSERT_TRUE(belvaro::testing::click_row(w.belege, w.project->entries[0]));
    QLineEdit* date = on_belege<QLineEdit>(w, "f_date");
    ASSERT_TRUE(date);
    // Typing the same date again confirms it, which settles the doubt; the receipt then moves to
    // October.
    type_over(date, QStringLiteral("28.10.2026"));
    ASSERT_TRUE(belvaro::testing::wait_until([&] { return !w.statusBar()->currentMessage().isEmpty(); }));
    EXPECT_EQ(s(w.statusBar()->currentMessage()), "oct.pdf abgelegt in Oktober 2026");
}

TEST_F(Window, ClosingStoresTheGeometryThatTheNextWindowRestores) {
    make_workspace();
    {
        MainWindow& w = open_shown();
        // Differs from the 1440 × 880 of a window without stored geometry, so the size found later
        // can only be the restored one.
        w.resize(1200, 760);
        w.close();
    }
    const QString stored = get_config().window_geometry;
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(QByteArray::fromBase64(stored.toLatin1()).isEmpty());
    EXPECT_TRUE(read_all(config_file()).contains(stored.toLatin1()));
    EXPECT_EQ(open().size(), QSize(1200, 760));

    // Text that is no geometry leaves the window at its first size.
    get_config().window_geometry = QStringLiteral("keine Geometrie");
    EXPECT_EQ(open().size(), QSize(1440, 880));
}

TEST_F(Window, ASettingsFileThatCannotBeWrittenAtClosingIsReportedAndTheWindowCloses) {
    make_workspace();
    MainWindow& w = open_shown();
    ASSERT_TRUE(QDir().mkpath(config_file() + QStringLiteral(".tmp/blocker")));
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(criticals.size(), 1);
}

TEST_F(Window, AMonthThatCannotBeSavedAtClosingIsGivenUpOnlyOnYes) {
    make_workspace(QStringLiteral("nord"));
    make_client(QStringLiteral("nord"), QStringLiteral("Nord"), {"2026-02"});
    MainWindow& w = open_shown();
    w.project->entries.push_back(entry("ok", 10));
    // A file waiting to be read (no reader runs in this test).
    w.belege->reading->start_worker_hook = [] {};
    const QString waiting = tmp.path() + QStringLiteral("/wartet.pdf");
    ASSERT_TRUE(write_file(waiting, "%PDF"));
    w.belege->import_paths({waiting});
    ASSERT_EQ(w.belege->model->pending().size(), 1u);
    // The month's state file is blocked by a folder.
    ASSERT_TRUE(QDir().mkpath(w.project->state_file() + QStringLiteral("/sperre")));
    QStringList questions;
    bool answer = false;
    // `answer` is captured by reference, so the same box says no at the first closing and yes at
    // the second.
    const ui::QuestionBoxFn old_question = ui::set_question_box([&](QWidget*, const QString& title, const QString& text) {
        questions << title + QStringLiteral("|") + text;
        return answer;
    });
    // Deleted so that its return shows how far closing got: the settings are written only after
    // the month is saved or given up.
    QFile::remove(config_file());
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(s(questions[0]), "Belvaro|Der Monat konnte nicht gespeichert werden. Trotzdem schliessen?");
    EXPECT_FALSE(QFileInfo::exists(config_file()));  // the later steps were skipped
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Belege|"))) << s(warnings[0]);
    // The window stays and keeps the waiting file in its table and queue.
    ASSERT_EQ(w.belege->model->pending().size(), 1u);
    EXPECT_EQ(s(w.belege->model->pending()[0]->path), s(waiting));
    EXPECT_FALSE(on_belege<QProgressBar>(w, "ReadProgress")->isHidden()) << "the run goes on";

    answer = true;
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(config_file()));
    EXPECT_TRUE(w.belege->model->pending().empty()) << "the waiting file left the table and the queue";
    EXPECT_TRUE(on_belege<QProgressBar>(w, "ReadProgress")->isHidden()) << "the run ended";
    // The fixture does not put the question box back, and this one refers to variables of the
    // test.
    ui::set_question_box(old_question);
}

// The real program over prepared data: it shows its window and stores the
// first client by name.
TEST(WindowProcess, TheProgramShowsItsWindowAndStoresTheFirstClient) {
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/belvaro");
    ASSERT_TRUE(QFileInfo(exe).isExecutable());
    // The program runs in another process, which the fixture's paths, clock and boxes do not
    // reach; what the test prepares gets there through files and environment.
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/arbeit");
    const QString data = tmp.path() + QStringLiteral("/data/ORVANT/Belvaro");
    ASSERT_TRUE(write_file(root + QStringLiteral("/kanzlei.json"), R"({"firm_name": "T"})"));
    ASSERT_TRUE(write_file(root + QStringLiteral("/kunden/z1/kunde.json"), R"({"id": "z1", "name": "Zeta"})"));
    // "alpha" comes first by name although "z1" comes first by id, so the stored id must be "z2".
    ASSERT_TRUE(write_file(root + QStringLiteral("/kunden/z2/kunde.json"), R"({"id": "z2", "name": "alpha"})"));
    ASSERT_TRUE(write_file(data + QStringLiteral("/config.json"),
                           QStringLiteral(R"({"workspace_dir": "%1", "last_client": ""})").arg(root).toUtf8()));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home and data folder point into the temporary folder, which keeps the user's own settings
    // and log out of play.
    env.insert(QStringLiteral("HOME"), tmp.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(exe, {});
    ASSERT_TRUE(p.waitForStarted());
    const QString log = data + QStringLiteral("/Logs/belvaro.log");
    bool shown = false;
    // Up to 200 waits of 100 ms, about 20 seconds; it ends earlier once the line is in the log or
    // the program has stopped.
    for (int i = 0; i < 200 && !shown && p.state() == QProcess::Running; ++i) {
        p.waitForFinished(100);
        shown = read_all(log).contains("INFO belvaro: Hauptfenster angezeigt");
    }
    p.terminate();
    // Five seconds to end by itself, then by force; the last wait makes sure the process is gone
    // before its settings are read and `p` is destroyed.
    if (!p.waitForFinished(5000)) p.kill();
    p.waitForFinished();
    EXPECT_TRUE(shown) << s(QString::fromUtf8(read_all(log)));
    EXPECT_TRUE(read_all(data + QStringLiteral("/config.json")).contains("\"last_client\": \"z2\""));
}

}  // namespace
