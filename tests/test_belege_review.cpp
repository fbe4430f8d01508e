// The review actions of the shown receipts page over months of a temporary
// working folder: the context menu, status and account actions, taking
// receipts into the month, removal, card fees, the next open receipt and the
// closing bar.
#include "ui/belege_page.h"

#include "app.h"
#include "belege_driving.h"
#include "belege_fixture.h"
#include "config.h"
#include "files.h"
#include "i18n.h"
#include "money.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "processor.h"
#include "report/booking.h"
#include "theme_scope.h"
#include "view_typing.h"
#include "ui/amount_dialog.h"
#include "ui/belege_model.h"
#include "ui/boxes.h"
#include "ui/pdf_view.h"
#include "ui/text_fit.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace belvaro::ui {
namespace {

// gtest prints std::string readably and not QString, so comparisons go through this. toStdString()
// yields UTF-8, which is why umlauts and dashes match the literals in the tests.
std::string s(const QString& t) { return t.toStdString(); }

// A file that cannot be opened gives an empty array, the same as an empty file. The tests compare
// two readings byte for byte to prove that an action wrote nothing, so equal contents count, not
// time stamps.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDate g_day(2026, 11, 20);
// Shared by the tests of this program and set back to 0 in SetUp, so that a test's time stamps do
// not depend on which tests ran before it.
int g_second = 0;
// Each reading is one second later than the one before: 09:00:00, 09:00:01, 09:00:02. Two saves in
// a row thus get different stamps without waiting, which the comparison of a month's last change
// with its closing needs. QTime wraps at midnight, so the order holds for the first 54000 readings
// of a test.
LocalTime stepping_clock() { return {g_day, QTime(9, 0).addSecs(g_second++)}; }

// One call of the amount dialog hook, with the arguments the page passed. The defaults of -1
// differ from the values the tests expect, so a field left unfilled would show up in a comparison.
struct AmountAsk {
    QString title, label;
    double value = -1, minimum = -1, maximum = -1;
    int decimals = -1;
};

// Shows a real page over a temporary company and swaps the modal boxes for lambdas that record
// their text and answer from `answer` and `amount`. Tests act through clicks, keys and menus, then
// compare the objects in memory with the month file. The lambdas capture the fixture, so they must
// be taken out again before it is destroyed.
class Review : public ::testing::Test {
protected:
    // The order matters: paths are redirected into the temporary folder before the configuration
    // is reset and the company is created, and the hooks and the clock are in place before the
    // page exists. Showing comes last, because simulated clicks need widgets that are laid out and
    // visible.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        reset_paths_for_tests(belvaro::testing::installed_environment(tmp.path() + QStringLiteral("/prog")));
        reset_config_for_tests();
        g_second = 0;
        set_clock_for_tests(stepping_clock);
        // Title and text are joined with a bar, so one string comparison covers both. A test that
        // wants the text alone cuts at the first bar.
        old_warning = set_warning_box([this](QWidget*, const QString& t, const QString& x) { boxes << t + "|" + x; });
        old_question = set_question_box([this](QWidget*, const QString& t, const QString& x) {
            questions << t + "|" + x;
            // Read when the question is asked, not when the hook is set, so a test can refuse
            // first and agree later by changing the member in between.
            return answer;
        });
        old_amount = set_amount_dialog([this](QWidget*, const QString& t, const QString& l, double v, double lo,
                                              double hi, int dec) -> std::optional<double> {
            // Recorded before answering, so a cancelled dialog counts as asked too. An empty
            // `amount` plays the user's cancel.
            asks.push_back({t, l, v, lo, hi, dec});
            return amount;
        });
        old_critical = set_critical_box([this](const QString&, const QString& x) { criticals << x; });
        company = belvaro::testing::belege_company(tmp.path() + QStringLiteral("/kunden/acme"));
        // Gives the fee category an account of its own. The card fee tests expect 6840 from this
        // mapping unless the company books everything to a single account.
        company->category_map.set(QString::fromUtf8(FEE_CATEGORY), QStringLiteral("6840"));
        page = std::make_unique<BelegePage>();
        // An empty hook in place of the worker's start: rows added as pending stay pending for as
        // long as the test needs them. The import test sets it back to null to have its file
        // really read.
        page->reading->start_worker_hook = [] {};
        // The widgets are looked up by object name and belong to the page. These pointers are
        // valid until the page is reset in TearDown; renaming an object in the page breaks the
        // lookup here, not the compilation.
        table = find<QTableView>("BelegeTable");
        search = find<QLineEdit>("BelegeSearch");
        d_file = find<ElidedLabel>("DetailTitle");
        b_next_open = find<QPushButton>("NextOpen");
        f_date = find<QLineEdit>("f_date");
        f_vendor = find<QLineEdit>("f_vendor");
        f_gross = find<QLineEdit>("f_gross");
        f_note = find<QLineEdit>("f_note");
        close_bar = find<QFrame>("CloseBar");
        close_label = find<QLabel>("CloseLabel");
        b_close = find<QPushButton>("CloseMonth");
        preview = find<PdfPreview>("BelegePreview");
        // A fixed size makes the scrolling tests predictable: at this height their 40 rows do not
        // fit, which they assert before relying on it.
        page->resize(1400, 800);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override {
        // The page goes first, while the hooks and the stepping clock are still installed, so
        // nothing it does while being destroyed can open a real box. After that the old hooks are
        // put back, since the lambdas point into this fixture.
        page.reset();
        set_warning_box(old_warning);
        set_question_box(old_question);
        set_amount_dialog(old_amount);
        set_critical_box(old_critical);
        set_clock_for_tests(nullptr);
        belvaro::testing::restore_sandbox();
    }

    // The page's widget named `name`.
    template <class W>
    W* find(const char* name) const {
        W* w = belvaro::testing::named<W>(page.get(), QString::fromLatin1(name));
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void. The
        // failure names the missing widget, and the null pointer goes back to the caller.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The defaults describe one and the same purchase: Migros, 20.00, 5 November 2026. Two
    // receipts made with them are therefore twins for the plausibility check, and tests that want
    // none vary vendor or date. A null date is passed for a receipt without one.
    static EntryPtr receipt(const QString& name, const char* status, const QString& account = {},
                            const char* date = "2026-11-05", const QString& vendor = QStringLiteral("Migros")) {
        auto e = belvaro::testing::belege_entry(name, vendor, 20.0, date, QString::fromLatin1(status));
        e->account = account;
        // The hash follows from the name, so different names mean different content. The filing
        // tests use this: "hash-oct.pdf" placed in October makes that month hold the same file as
        // oct.pdf.
        e->file_hash = QStringLiteral("hash-") + name;
        return e;
    }
    // November 2026 of `owner`, saved with the receipts, opened on the page.
    ProjectPtr open(std::vector<EntryPtr> entries, std::shared_ptr<PeriodOwner> owner = nullptr) {
        if (!owner) owner = company;
        // The month is opened, filled, saved and opened again, so the page works on what the file
        // holds, and anything the file loses shows up in the tests. The pointers passed in are not
        // the page's objects to rely on: tests fetch receipts afresh with entry().
        ProjectPtr p = owner->open_period(2026, 11);
        p->entries = std::move(entries);
        if (!p->entries.empty()) p->save();
        p = owner->open_period(2026, 11);
        page->set_project(p, owner);
        return p;
    }
    // The month with a receipt in every status, an ok one without account
    // and a card fee.
    ProjectPtr every_status() {
        // Eight entries whose order the tests count on: ok.pdf at index 0, review.pdf at index 1
        // and the fee at the end. Inserting one in front or changing the number breaks their
        // indices and row counts.
        auto review = receipt(QStringLiteral("review.pdf"), "review", QStringLiteral("6640"));
        review->review_reasons = {QStringLiteral("Datum prüfen")};
        return open({receipt(QStringLiteral("ok.pdf"), "ok", QStringLiteral("6640")), review,
                     receipt(QStringLiteral("other.pdf"), "other_month"), receipt(QStringLiteral("ex.pdf"), "excluded"),
                     receipt(QStringLiteral("dup.pdf"), "duplicate"), receipt(QStringLiteral("cross.pdf"), "cross_month_dupe"),
                     receipt(QStringLiteral("noacct.pdf"), "ok"), fee_of(QStringLiteral("ok.pdf"))});
    }
    // The fee has the file name of its receipt and is told apart by its kind and by linked_to.
    // Lookups by file name alone would hit either of the two.
    static EntryPtr fee_of(const QString& name) {
        auto fee = receipt(name, "ok", QStringLiteral("6840"));
        fee->vendor = QStringLiteral("Kartengebühr Migros");
        fee->kind = QStringLiteral("fee");
        fee->linked_to = name;
        return fee;
    }
    // The row is put straight into the model, without an import, and bound to the month shown. Its
    // PDF need not exist, because no worker starts to read it.
    PendingPtr add_pending() {
        auto item = std::make_shared<Pending>(QStringLiteral("000001"), tmp.path() + QStringLiteral("/neu.pdf"));
        item->project = page->project;
        page->model->add_pending({item});
        return item;
    }
    EntryPtr entry(const QString& name) const {
        // Skips entries with a kind, since a card fee shares its receipt's file name. Null means
        // that the receipt has left the month, which the removal tests check for.
        for (const EntryPtr& e : page->project->entries)
            if (e->source_filename == name && e->kind.isEmpty()) return e;
        return nullptr;
    }
    // Goes from the object to the model's row and on to the row of the sorted and filtered view. A
    // receipt that was removed, or that the filter hides, gives an invalid index, which tests read
    // as "no longer in the table".
    QModelIndex view_index(const RowObject& o) const {
        const int row = o.entry ? page->model->row_of(o.entry) : page->model->row_of(o.pending);
        return page->proxy->mapFromSource(page->model->index(row, 0));
    }
    // Clicks the first row, then the others with Ctrl held.
    void select(const std::vector<RowObject>& rows) {
        if (rows.empty()) table->clearSelection();
        // The first click is a plain one and so replaces the old selection; the following ones add
        // to it with Ctrl. The last row clicked ends up current.
        Qt::KeyboardModifiers held = Qt::NoModifier;
        for (const RowObject& o : rows) {
            click_at(view_index(o), held);
            held = Qt::ControlModifier;
        }
    }
    void click_at(const QModelIndex& row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QModelIndex cell = row.siblingAtColumn(COL_VENDOR);
        // The row is scrolled into view first, because the rectangle of a row outside the viewport
        // lies where a click would miss it. Tests about scrolling therefore read the scroll bar
        // after this click, not before.
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, table->visualRect(cell).center());
    }
    void select_entries(const std::vector<EntryPtr>& entries) {
        std::vector<RowObject> rows;
        for (const EntryPtr& e : entries) rows.push_back({e, nullptr});
        select(rows);
    }
    // A plain click, so the row becomes current and the sole selected one, as it would for a user.
    void make_current(const RowObject& o) { click_at(view_index(o)); }
    static void settle_events() { belvaro::testing::settle_events(); }
    static void type_into(QLineEdit* field, const QString& text) { belvaro::testing::type_into(field, text); }
    // Through the cell's editor, opened with the edit key.
    bool type_cell(const EntryPtr& e, int col, const QString& text) {
        return belvaro::testing::edit_cell(table, view_index({e, nullptr}).siblingAtColumn(col), text);
    }
    // The receipt of `file` as the month file holds it after a save.
    EntryPtr stored_as(const QString& file) {
        // Saves first, so edits still waiting for the autosave are in the file, then reads a
        // separate copy from disk. The result is thus independent of the page's objects; null
        // means that no entry of that file name was stored.
        EXPECT_TRUE(page->save());
        const ProjectPtr month = on_disk();
        for (const EntryPtr& e : month->entries)
            if (e->source_filename == file) return e;
        return nullptr;
    }
    // How often the closing books the receipt of `file`.
    int booked_of(const QString& file) {
        int n = 0;
        // Adds one for each numbered entry with this file name, so 0 means not booked and 2 would
        // mean booked twice. It reads the file without saving: after an edit, a save such as the
        // one in stored_as() has to come first.
        for (const auto& numbered : report::numbered_ok_entries(*on_disk())) n += numbered.second->source_filename == file;
        return n;
    }
    // The stored month as its file holds it now.
    ProjectPtr on_disk() const { return Project::load(page->project->state_file()); }
    // November, closed, with one OK receipt a.pdf, shown on the page.
    void show_closed_month_of_one_receipt() {
        // Saving stamps the last change, and that stamp is taken over as the closing time. The
        // second save must leave the stamp alone: an ordinary one would move it a second past the
        // closing, and the month would already count as changed when the test begins.
        ProjectPtr p = company->open_period(2026, 11);
        p->entries = {receipt(QStringLiteral("a.pdf"), "ok", QStringLiteral("6640"))};
        p->save();
        p->closed_at = p->updated_at;
        p->save_without_touch();
        page->set_project(company->open_period(2026, 11), company);
    }
    static QStringList texts(const QMenu* menu) {
        QStringList out;
        // Separators become "-", so a single list comparison checks their places along with the
        // texts and the order. A submenu appears by its title; its entries are read separately.
        for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // The entry ending in `text`, also in a submenu.
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (QMenu* sub = a->menu()) {
                if (QAction* found = action(sub, text)) return found;
            } else if (a->text().endsWith(text)) {
                return a;
            }
        }
        return nullptr;
    }
    // The context menu opened on the table, its entry clicked.
    void run_menu_entry(const QString& text) {
        // A failed ASSERT leaves this helper, not the test that called it. The test goes on, and
        // its later expectations may fail as a consequence.
        ASSERT_TRUE(belvaro::testing::run_context_entry(page.get(), text)) << s(text);
    }
    // The texts of the context menu opened on the table; empty when none opened.
    QStringList menu_texts(const QString& submenu = {}) {
        // The list is filled while the menu is open, since the actions are read from the live
        // menu. If no submenu has the title asked for, the texts of the main menu stay in the
        // list, so a wrong title fails the comparison.
        QStringList out;
        belvaro::testing::with_context_menu(page.get(), [&](QMenu* menu) {
            out = texts(menu);
            if (submenu.isEmpty()) return;
            for (const QAction* a : menu->actions())
                if (a->text() == submenu && a->menu()) out = texts(a->menu());
        });
        return out;
    }
    RowObject current() const { return belvaro::testing::current_row(page.get()); }
    // The status button of the detail pane for `status`.
    QPushButton* status_button(const char* status) const {
        // The object name is put together from the status value, so "ok" finds SetStatus_ok. A
        // status without a button fails here with its name, and null goes back to the caller.
        auto* button = page->findChild<QPushButton*>(QStringLiteral("SetStatus_") + QString::fromLatin1(status));
        EXPECT_NE(button, nullptr) << status;
        return button;
    }
    void remove_selected() { belvaro::testing::press_delete(page.get()); }

    // Declared first, so destroyed last: members go in reverse order, and the folder is still
    // there while the company and the page are being destroyed.
    QTemporaryDir tmp;
    ClientPtr company;
    std::unique_ptr<BelegePage> page;
    QStringList boxes, questions, criticals;
    std::vector<AmountAsk> asks;
    // The defaults are the harmless answers: questions are refused and the amount dialog is
    // cancelled unless a test says otherwise.
    bool answer = false;
    std::optional<double> amount;
    WarningBoxFn old_warning;
    QuestionBoxFn old_question;
    AmountFn old_amount;
    CriticalBoxFn old_critical;
    QTableView* table = nullptr;
    QLineEdit* search = nullptr;
    ElidedLabel* d_file = nullptr;
    QPushButton* b_next_open = nullptr;
    QLineEdit* f_date = nullptr;
    QLineEdit* f_vendor = nullptr;
    QLineEdit* f_gross = nullptr;
    QLineEdit* f_note = nullptr;
    QFrame* close_bar = nullptr;
    QLabel* close_label = nullptr;
    QPushButton* b_close = nullptr;
    PdfPreview* preview = nullptr;
};

// ---- Context menu ------------------------------------------------------------------

TEST_F(Review, MenuForOneReceiptInOrder) {
    every_status();
    select_entries({entry(QStringLiteral("ok.pdf"))});
    // The full list, with symbols, separators and order. A new menu entry has to be added here,
    // and the count of 11 in the next test changes with it.
    const QStringList expected{QStringLiteral("✓  Als OK markieren"),
                               QStringLiteral("⚠  Zur Prüfung"),
                               QStringLiteral("📅  In diesen Monat übernehmen"),
                               QStringLiteral("↗  In anderen Monat verschieben"),
                               QStringLiteral("💳  Kartengebühr hinzufügen…"),
                               QStringLiteral("-"),
                               QStringLiteral("Konto"),
                               QStringLiteral("-"),
                               QStringLiteral("✕  Ausschliessen (Storno/Privat)"),
                               QStringLiteral("✕  Als Duplikat markieren"),
                               QStringLiteral("-"),
                               QStringLiteral("Aus dem Monat entfernen")};
    EXPECT_EQ(menu_texts(), expected);
    // The menu is opened a second time, now for the submenu: the entry without account comes
    // first, then the company's accounts with number and name.
    EXPECT_EQ(menu_texts(QStringLiteral("Konto")),
              (QStringList{QStringLiteral("(kein Konto)"), QStringLiteral("6640 Reisespesen"),
                           QStringLiteral("6500 Büromaterial")}));
}

// A fee belongs to exactly one receipt and cannot itself carry one. Both selections must therefore
// open the same menu without that entry.
TEST_F(Review, NoFeeEntryForTwoReceiptsOrAFee) {
    every_status();
    const auto fee = page->project->entries.back();
    for (const std::vector<EntryPtr>& selection :
         {std::vector<EntryPtr>{entry(QStringLiteral("ok.pdf")), entry(QStringLiteral("review.pdf"))},
          std::vector<EntryPtr>{fee}}) {
        select_entries(selection);
        const QStringList shown = menu_texts();
        // Without this check a menu that did not open would pass the next expectation, because an
        // empty list contains nothing.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_FALSE(shown.join('|').contains(QStringLiteral("Kartengebühr hinzufügen…")));
        // The single receipt's menu has 12 lines, separators included; the fee entry is the one
        // that is gone, so the separators stay as they were.
        EXPECT_EQ(shown.size(), 11);
    }
}

TEST_F(Review, PendingRowsAloneOpenNoMenuAndDeleteDoesNothing) {
    every_status();
    const PendingPtr item = add_pending();
    select({{nullptr, item}});
    EXPECT_TRUE(belvaro::testing::selected_entries(page.get()).empty());
    EXPECT_FALSE(belvaro::testing::with_context_menu(page.get(), [](QMenu*) {})) << "no menu opens";
    // Shows that the key did reach the action. Otherwise the missing question could just as well
    // come from a key press that got lost.
    QSignalSpy removal(page->findChild<QAction*>(QStringLiteral("DeleteReceipts")), &QAction::triggered);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(removal.count(), 1);
    EXPECT_TRUE(questions.isEmpty());
    // Eight entries and the pending row: none was removed.
    EXPECT_EQ(page->model->rowCount(), 9);
}

TEST_F(Review, MixedSelectionCountsOnlyReceipts) {
    every_status();
    const PendingPtr item = add_pending();
    // Three rows are selected, the pending one in between. The question counts and lists two,
    // because a pending row is not yet a receipt of the month.
    select({{entry(QStringLiteral("ok.pdf")), nullptr}, {nullptr, item}, {entry(QStringLiteral("ex.pdf")), nullptr}});
    run_menu_entry(QStringLiteral("Aus dem Monat entfernen"));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(s(questions[0]),
              "Entfernen|2 Beleg(e) entfernen? Die Original-PDFs bleiben unverändert.\n\n"
              "Migros · 05.11.2026 · CHF 20.00\nMigros · 05.11.2026 · CHF 20.00");
}

// ---- Status actions ------------------------------------------------------------------

TEST_F(Review, StatusActionsOfTheMenu) {
    // `reasons_kept` stands for two things at once: true means that the review reasons stay and
    // the receipt is not marked as edited by the user, false means the opposite of both.
    struct Case {
        const char* entry;
        const char* status;
        bool reasons_kept;
    };
    for (const Case& c : {Case{"Als OK markieren", "ok", false}, Case{"Zur Prüfung", "review", true},
                          Case{"In anderen Monat verschieben", "other_month", true},
                          Case{"Ausschliessen (Storno/Privat)", "excluded", true},
                          Case{"Als Duplikat markieren", "duplicate", true}}) {
        // The month is built anew for each action, so no case starts from the status that the one
        // before it set.
        every_status();
        // The second receipt shows that the action reaches the whole selection, not just the
        // current row.
        const EntryPtr e = entry(QStringLiteral("review.pdf")), other = entry(QStringLiteral("cross.pdf"));
        // Cleared in memory after opening, so that a later true can come from the action alone.
        e->user_edited = false;
        select_entries({e, other});
        run_menu_entry(QString::fromUtf8(c.entry));
        EXPECT_EQ(s(e->status), c.status) << c.entry;
        EXPECT_EQ(s(other->status), c.status) << c.entry;
        // Only "OK" settles the VAT doubts; the other statuses leave them.
        EXPECT_EQ(e->user_edited, !c.reasons_kept) << c.entry;
        EXPECT_EQ(e->review_reasons.isEmpty(), !c.reasons_kept) << c.entry;
        // Written at once, not by the autosave.
        const ProjectPtr stored = on_disk();
        EXPECT_EQ(s(stored->entries[1]->status), c.status) << c.entry;
        EXPECT_EQ(stored->entries[1]->review_reasons.isEmpty(), !c.reasons_kept) << c.entry;
        EXPECT_EQ(s(stored->entries[0]->status), "ok") << c.entry;  // not selected
    }
}

// Status actions and removals leave every warning as it is; the next edit,
// of any receipt, gives every receipt of the month the warnings it has
// against the month as it stands then, also a twin of one whose status or
// presence changed in between.
TEST_F(Review, AnEditAfterStatusActionsAndRemovalsRenewsTheWarningsOfEveryReceipt) {
    // One course of steps between two edits. `changes` says whether the second edit must bring
    // other warnings than the first did, so a test run in which nothing happens cannot pass for a
    // sequence that should change something.
    struct Sequence {
        const char* name;
        bool changes;  // a warning differs from the one before the steps
        std::function<void()> steps;
    };
    // Looks the receipt up each time by name, since every sequence opens the month anew and older
    // pointers would belong to the previous one.
    const auto act_on = [this](const char* file, const char* menu_entry) {
        select_entries({entry(QString::fromLatin1(file))});
        run_menu_entry(QString::fromUtf8(menu_entry));
    };
    const Sequence sequences[] = {
        {"a marked a duplicate", true, [&] { act_on("a.pdf", "Als Duplikat markieren"); }},
        {"a excluded", true, [&] { act_on("a.pdf", "Ausschliessen (Storno/Privat)"); }},
        {"a a duplicate, then ok again", false,
         [&] {
             act_on("a.pdf", "Als Duplikat markieren");
             act_on("a.pdf", "Als OK markieren");
         }},
        {"b removed", true,
         [&] {
             answer = true;
             select_entries({entry(QStringLiteral("b.pdf"))});
             remove_selected();
         }},
        {"a third twin added, b marked a duplicate", true,
         [&] {
             page->model->append_entry(receipt(QStringLiteral("d.pdf"), "ok", QStringLiteral("6640")));
             act_on("b.pdf", "Als Duplikat markieren");
         }},
        // Last: the settings stay changed for the rest of the test.
        {"the high-amount threshold lowered in the settings", true, [] { get_config().warn_brutto_high = 10.0; }},
    };
    // "file: warning | warning" a line per receipt, in the month's order.
    const auto listed = [](const std::vector<EntryPtr>& entries, bool recompute) {
        std::string out;
        for (const EntryPtr& e : entries) {
            const QStringList w = recompute ? processor::plausibility_warnings(*e, entries) : e->warnings;
            out += s(e->source_filename + QStringLiteral(": ") + w.join(QStringLiteral(" | "))) + "\n";
        }
        return out;
    };
    const auto all_warnings = [&] { return listed(page->project->entries, false); };
    const auto recomputed = [&] { return listed(page->project->entries, true); };
    for (const Sequence& seq : sequences) {
        // a and b are twins (same vendor, day and gross), c is another receipt.
        open({receipt(QStringLiteral("a.pdf"), "ok", QStringLiteral("6640")),
              receipt(QStringLiteral("b.pdf"), "ok", QStringLiteral("6640")),
              receipt(QStringLiteral("c.pdf"), "ok", QStringLiteral("6640"), "2026-11-05", QStringLiteral("Coop"))});
        // The edit is made on c, which has no twin, and in the note. New warnings on a and b can
        // then come only from the renewal of the whole month, not from the edit itself.
        const auto edit_c = [this](const QString& note) {
            const EntryPtr c = entry(QStringLiteral("c.pdf"));
            ASSERT_TRUE(type_cell(c, COL_NOTE, note));
        };
        edit_c(QStringLiteral("vorher"));
        // The starting point must be up to date, and b must have its twin warning. Without one,
        // the comparisons after the steps would hold even if no warning were ever renewed.
        ASSERT_EQ(all_warnings(), recomputed()) << seq.name;
        ASSERT_FALSE(entry(QStringLiteral("b.pdf"))->warnings.isEmpty()) << seq.name;

        // Keyed by the object, because steps may remove receipts and add others. The loop below
        // visits those still in the month and skips d.pdf, which was not there before.
        std::map<const ReceiptEntry*, QStringList> before;
        for (const EntryPtr& e : page->project->entries) before[e.get()] = e->warnings;
        const std::string listed_before = all_warnings();
        seq.steps();
        for (const EntryPtr& e : page->project->entries) {
            if (before.count(e.get())) {
                EXPECT_EQ(e->warnings, before[e.get()]) << seq.name << ": " << s(e->source_filename) << " untouched";
            }
        }

        edit_c(QStringLiteral("nachher"));
        EXPECT_EQ(all_warnings(), recomputed()) << seq.name;
        // Marking a as a duplicate and then as ok again ends where it began, so that sequence
        // expects the same text. The others take a twin away, add one or lower the threshold below
        // the gross of 20.00.
        EXPECT_EQ(all_warnings() != listed_before, seq.changes) << seq.name << "\n" << all_warnings();
        ASSERT_TRUE(page->save());
        EXPECT_EQ(listed(on_disk()->entries, false), all_warnings()) << seq.name;
    }
}

// Many receipts of few vendors, days and amounts, changed at random by status
// actions, removals, new receipts and cell edits: after every edit each
// receipt's warnings are those a judgement against the whole month gives.
TEST_F(Review, WarningsAfterEveryEditOfARandomSequenceAreThoseOfTheWholeMonth) {
    // "Migros" and "MIGROS" differ in case alone, and the first three amounts differ by a cent or
    // two. Many pairs thus lie close to being twins, where renewing the warnings of just the
    // edited receipt would leave wrong ones behind.
    const char* const vendors[] = {"Migros", "MIGROS", "Coop"};
    const char* const days[] = {"2026-11-05", "2026-11-06"};
    const char* const grosses[] = {"20.00", "20.01", "20.02", "600"};
    const char* const menu[] = {"Als Duplikat markieren", "Ausschliessen (Storno/Privat)", "Als OK markieren",
                                "Zur Prüfung"};
    std::vector<EntryPtr> start;
    // Two days and three vendors give six combinations, so the twelve receipts form six pairs from
    // the start: r0 and r6 are both Migros on 5 November.
    for (int i = 0; i < 12; ++i)
        start.push_back(receipt(QStringLiteral("r%1.pdf").arg(i), "ok", QStringLiteral("6640"), days[i % 2],
                                QString::fromLatin1(vendors[i % 3])));
    open(start);
    answer = true;
    // A fixed seed makes the sequence the same on every run, so the step number in a failure is
    // enough to repeat it. The product wraps at 32 bits, as a linear congruential generator needs,
    // and the upper half is used because the low bits of such a generator repeat after a few
    // values.
    quint32 state = 7;
    const auto next = [&state](quint32 n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    int made = 12, edits = 0;
    for (int step = 0; step < 300; ++step) {
        // A reference to the page's own list, so removals and additions show at once. The receipt
        // picked from it is held by a copy of its pointer and outlives its own removal.
        std::vector<EntryPtr>& list = page->project->entries;
        const EntryPtr e = list.empty() ? nullptr : list[next(quint32(list.size()))];
        // Values 0 to 2 change the month without an edit, 3 to 5 are cell edits. About half of the
        // 300 steps therefore end in a check.
        switch (next(6)) {
        case 0:
            if (!e) break;
            select_entries({e});
            run_menu_entry(QString::fromUtf8(menu[next(4)]));
            break;
        case 1:
            // Below six receipts nothing is removed, so the month does not run empty and twins
            // remain likely.
            if (!e || list.size() < 6) break;
            select_entries({e});
            remove_selected();
            break;
        case 2:
            // The counter goes on from 12, so a new receipt does not reuse the name of a removed
            // one, and the lookup by file name stays unambiguous.
            page->model->append_entry(receipt(QStringLiteral("r%1.pdf").arg(made++), "ok", QStringLiteral("6640"),
                                              days[next(2)], QString::fromLatin1(vendors[next(3)])));
            break;
        default: {
            if (!e) break;
            // Vendor, gross and date can make or end a twin pair, while the note cannot. An edit
            // of the note must still bring up to date what earlier steps left behind.
            const int column = std::array{COL_VENDOR, COL_GROSS, COL_DATE, COL_NOTE}[next(4)];
            const QString value = column == COL_VENDOR ? QString::fromLatin1(vendors[next(3)])
                                  : column == COL_GROSS ? QString::fromLatin1(grosses[next(4)])
                                  : column == COL_DATE  ? QStringLiteral("%1.11.2026").arg(5 + next(2))
                                                        : QStringLiteral("Notiz %1").arg(step);
            ASSERT_TRUE(type_cell(e, column, value)) << step;
            ++edits;
            // Checked after edits and not after the other steps: status actions, removals and
            // additions may leave warnings behind until the next edit.
            for (const EntryPtr& x : list)
                ASSERT_EQ(x->warnings, processor::plausibility_warnings(*x, list))
                    << "step " << step << ": " << s(x->source_filename);
        }
        }
    }
    // Guards against a sequence that hardly edits, in which the checks inside the loop would prove
    // little.
    EXPECT_GT(edits, 100);
}

TEST_F(Review, RemovalAskedFirstAndLeavesPdfsAndUnselectedFee) {
    every_status();
    const QString pdf = tmp.path() + QStringLiteral("/ok.pdf");
    // Opening the temporary QFile for writing creates the empty PDF, and the object closes it at
    // the end of the statement.
    ASSERT_TRUE(QFile(pdf).open(QIODevice::WriteOnly));
    entry(QStringLiteral("ok.pdf"))->source_path = pdf;
    // Brings the file in line with the path just set, so that the bytes read next are a fair
    // reference for the refused removal.
    page->save();
    const QByteArray before = read_all(page->project->state_file());
    select_entries({entry(QStringLiteral("ok.pdf")), entry(QStringLiteral("dup.pdf"))});

    answer = false;
    remove_selected();
    EXPECT_EQ(page->project->entries.size(), 8u);
    // A refused removal must not even save: a save would write a new time of change, and the bytes
    // would differ.
    EXPECT_EQ(read_all(page->project->state_file()), before);

    answer = true;
    remove_selected();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(page->model->rowCount(), 6);
    EXPECT_FALSE(entry(QStringLiteral("ok.pdf")));
    EXPECT_FALSE(entry(QStringLiteral("dup.pdf")));
    const ProjectPtr stored = on_disk();
    ASSERT_EQ(stored->entries.size(), 6u);
    // The fee was not selected and therefore stays, although it still names the removed ok.pdf. A
    // removal follows the selection and does not reach for linked entries.
    EXPECT_EQ(s(stored->entries.back()->kind), "fee");
    EXPECT_EQ(s(stored->entries.back()->linked_to), "ok.pdf");
    EXPECT_TRUE(QFile::exists(pdf));
}

// The removal question names the receipts it removes, one a line in table
// order (vendor, date, currency and gross), the first five and how many
// more, in the interface language.
TEST_F(Review, TheRemovalQuestionNamesWhatItRemoves) {
    // Seven receipts on seven days, so that sorting by date gives one clear order and more than
    // five can be selected.
    std::vector<EntryPtr> list;
    for (int i = 1; i <= 7; ++i)
        list.push_back(receipt(QStringLiteral("r%1.pdf").arg(i), "review", {},
                               QStringLiteral("2026-11-0%1").arg(i).toLatin1().constData(),
                               QStringLiteral("Vendor %1").arg(i)));
    // The newest receipt tests currency and thousands separator, giving EUR 1'234.50. The second
    // one has neither date, vendor nor gross, and each of the three must appear as a dash.
    list[6]->currency = QStringLiteral("EUR");
    list[6]->brutto = 1234.5;
    list[1]->date_iso.reset();
    list[1]->vendor.clear();
    list[1]->brutto = 0.0;
    open(list);
    // The undated one first, then the newest.
    table->sortByColumn(COL_DATE, Qt::DescendingOrder);
    // Each question is refused, so the same seven receipts serve for every case.
    answer = false;
    struct Case {
        const char* lang;
        int selected;
        const char* question;
    } cases[] = {
        {"de", 2,
         "2 Beleg(e) entfernen? Die Original-PDFs bleiben unverändert.\n\n"
         "— · — · —\nVendor 7 · 07.11.2026 · EUR 1'234.50"},
        {"de", 7,
         "7 Beleg(e) entfernen? Die Original-PDFs bleiben unverändert.\n\n"
         "— · — · —\nVendor 7 · 07.11.2026 · EUR 1'234.50\nVendor 6 · 06.11.2026 · CHF 20.00\n"
         "Vendor 5 · 05.11.2026 · CHF 20.00\nVendor 4 · 04.11.2026 · CHF 20.00\n… und 2 weitere"},
        {"en", 6,
         "Remove 6 receipt(s)? The original PDFs stay untouched.\n\n"
         "— · — · —\nVendor 7 · 07.11.2026 · EUR 1'234.50\nVendor 6 · 06.11.2026 · CHF 20.00\n"
         "Vendor 5 · 05.11.2026 · CHF 20.00\nVendor 4 · 04.11.2026 · CHF 20.00\n… and 1 more"},
    };
    // The language is global. It is kept here and set back after the loop, so that later tests
    // find the one they expect.
    const QString language = get_language();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        set_language(QString::fromLatin1(c.lang));
        questions.clear();
        std::vector<RowObject> rows;
        // Rows are taken by their place in the view before the first click. With seven selected,
        // the dash line and the vendors 7 to 4 are named, which leaves r3 and r1 as the two more.
        for (int r = 0; r < c.selected; ++r) rows.push_back(belvaro::testing::row_object(table, r));
        select(rows);
        remove_selected();
        ASSERT_EQ(questions.size(), 1);
        // Everything after the first bar, so the title, which is translated as well, is left out
        // of the comparison.
        EXPECT_EQ(s(questions[0].section(QLatin1Char('|'), 1)), c.question);
    }
    set_language(language);
    EXPECT_EQ(page->project->entries.size(), 7u);
}

// Ctrl+Down moves the current row and the selection with it: the highlight,
// the pane and the removal name the same receipt.
TEST_F(Review, CtrlDownMovesTheSelectionWithTheCurrentRow) {
    // Same status, ascending dates: a, b and c stand in this order, so one step down from a is b.
    open({receipt(QStringLiteral("a.pdf"), "review", {}, "2026-11-01", QStringLiteral("Anna")),
          receipt(QStringLiteral("b.pdf"), "review", {}, "2026-11-02", QStringLiteral("Berta")),
          receipt(QStringLiteral("c.pdf"), "review", {}, "2026-11-03", QStringLiteral("Cäsar"))});
    const EntryPtr a = entry(QStringLiteral("a.pdf")), b = entry(QStringLiteral("b.pdf"));
    make_current({a, nullptr});
    page->activateWindow();
    // Keyboard focus needs an active window; without waiting for it the key press could go
    // nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    table->setFocus();
    // In a Qt view with extended selection Ctrl and an arrow key normally move the current cell
    // and leave the selection behind. Delete would then remove a while the pane shows b, and this
    // is what the checks below rule out.
    QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(current().entry, b);
    const std::vector<EntryPtr> selected = belvaro::testing::selected_entries(page.get());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(s(selected.front()->source_filename), "b.pdf");
    EXPECT_EQ(s(d_file->full_text()), "b.pdf");

    answer = true;
    remove_selected();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(s(questions[0]),
              "Entfernen|1 Beleg(e) entfernen? Die Original-PDFs bleiben unverändert.\n\nBerta · 02.11.2026 · CHF 20.00");
    EXPECT_TRUE(entry(QStringLiteral("a.pdf")));
    EXPECT_FALSE(entry(QStringLiteral("b.pdf")));
}

// A receipt that leaves a scrolled table (removed with Delete or from the
// menu, hidden by the status filter after a status change or by a change of
// the filter) gives its row to the receipt that follows it: that one becomes
// current, alone selected and shown in the pane, the view does not scroll
// and the rows above stay. At the end of the list the one above.
TEST_F(Review, TheReceiptThatTakesALeavingOnesRowBecomesCurrent) {
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const auto object_at = [&](int row) { return belvaro::testing::row_object(table, row).entry; };
    // `leave` makes the clicked receipt disappear from the view, by whatever way the case is
    // about. The checks after it are shared.
    struct Case {
        const char* name;
        std::function<void()> leave;
        bool at_end = false;
    };
    const std::vector<Case> cases{
        {"delete", [&] { remove_selected(); }},
        {"menu", [&] { run_menu_entry(QStringLiteral("Aus dem Monat entfernen")); }},
        {"delete at the end", [&] { remove_selected(); }, true},
        {"status under the filter",
         [&] {
             ASSERT_TRUE(belvaro::testing::choose_data(belvaro::testing::named<QComboBox>(page.get(),
                                                                                         QStringLiteral("StatusFilter")),
                                                       QStringLiteral("review")));
             run_menu_entry(QStringLiteral("Als OK markieren"));
         }},
        {"filter", [&] {
             // The status is set behind the page's back while the filter still shows everything,
             // so the row stays. It then disappears through the change of the filter alone, unlike
             // in the case before, where the filter is set first.
             current().entry->status = QStringLiteral("ok");
             page->model->refresh_row(current().entry);
             ASSERT_TRUE(belvaro::testing::choose_data(belvaro::testing::named<QComboBox>(page.get(),
                                                                                         QStringLiteral("StatusFilter")),
                                                       QStringLiteral("review")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EntryPtr> list;
        // The day is 1 + i * 27 / 39 in whole numbers: 1 for r00, 14 for r20, 28 for r39. The
        // dates never go down, so sorting by date keeps the order of the list, though some
        // neighbours share a day.
        for (int i = 0; i < 40; ++i)
            list.push_back(receipt(QStringLiteral("r%1.pdf").arg(i, 2, 10, QLatin1Char('0')), "review", {},
                                   QStringLiteral("2026-11-%1").arg(1 + i * 27 / 39, 2, 10, QLatin1Char('0'))
                                       .toLatin1()
                                       .constData()));
        open(list);
        // Undoes the filter that a case before may have left on "review"; otherwise the next list
        // would start out filtered.
        belvaro::testing::named<QComboBox>(page.get(), QStringLiteral("StatusFilter"))->setCurrentIndex(0);
        table->sortByColumn(COL_DATE, Qt::AscendingOrder);
        // Lets the table lay out its new rows, so that the scroll bar has its range before the
        // test scrolls.
        QApplication::processEvents();
        QScrollBar* bar = table->verticalScrollBar();
        const int row = c.at_end ? 39 : 20;
        table->scrollTo(page->proxy->index(row, 0),
                        c.at_end ? QAbstractItemView::PositionAtBottom : QAbstractItemView::PositionAtCenter);
        ASSERT_GT(bar->value(), 0) << "the table must be scrolled";
        const EntryPtr leaving = object_at(row);
        click_at(page->proxy->index(row, 0));
        ASSERT_EQ(current().entry, leaving);
        // Read after the click, which may itself have scrolled. From here on the view must stay
        // still.
        const int value = bar->value();
        const int y = table->visualRect(page->proxy->index(row, 0)).center().y();
        const EntryPtr above = object_at(row - 1);
        const int above_top = table->visualRect(page->proxy->index(row - 1, 0)).top();
        // Noted before the receipt leaves, as its row number means another receipt afterwards.
        // With r20 leaving, the successor is r21; with r39 at the end there is none, so it is r38.
        const EntryPtr next = c.at_end ? above : object_at(row + 1);

        answer = true;
        c.leave();
        settle_events();
        EXPECT_FALSE(view_index({leaving, nullptr}).isValid()) << "it left the table";
        const auto name = [](const EntryPtr& e) { return e ? s(e->source_filename) : std::string("none"); };
        EXPECT_EQ(name(current().entry), name(next));
        const std::vector<EntryPtr> selected = belvaro::testing::selected_entries(page.get());
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(name(selected.front()), name(next));
        // Current row, selection and pane are checked one by one, since a key such as Delete acts
        // on the selection while the user reads the pane.
        EXPECT_EQ(s(d_file->full_text()), name(next));
        if (c.at_end) {
            // At the end the list gets shorter than the scroll position allows, so the view has to
            // move. Only the visibility of the current row is asked for here.
            EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(table->currentIndex())));
        } else {
            EXPECT_EQ(bar->value(), value) << "the view does not scroll";
            // Looks up what now stands at the old height. A kept scroll value alone would not show
            // that the successor took the row.
            EXPECT_EQ(name(object_at(table->indexAt(QPoint(5, y)).row())), name(next)) << "in the row it left";
            EXPECT_EQ(table->visualRect(view_index({above, nullptr})).top(), above_top) << "the rows above stay";
        }
    }
}

// A status change or a date edit that gives the current receipt another
// sort place (out of view) leaves the rows in view where they are: the one
// that followed it takes its row, the rows above stay, and the changed
// receipt stays current and in the pane.
TEST_F(Review, AReceiptsNewSortPlaceLeavesTheRowsInViewWhereTheyAre) {
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const auto object_at = [&](int row) { return belvaro::testing::row_object(table, row).entry; };
    struct Case {
        const char* name;
        std::function<void(const EntryPtr&)> change;
    };
    const std::vector<Case> cases{
        {"status from the menu", [&](const EntryPtr&) { run_menu_entry(QStringLiteral("In anderen Monat verschieben")); }},
        {"date in the pane", [&](const EntryPtr&) { type_into(f_date, QStringLiteral("30.11.2026")); }},
        {"first date in the pane", [&](const EntryPtr&) { type_into(f_date, QStringLiteral("01.11.2026")); }},
        {"date in the cell",
         [&](const EntryPtr& e) { ASSERT_TRUE(type_cell(e, COL_DATE, QStringLiteral("01.11.2026"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EntryPtr> list;
        // The days run from 2 (r00) through 15 (r20) to 28 (r39). The edits to the 1st and the
        // 30th therefore send r20 in front of or behind all the others, well out of view.
        for (int i = 0; i < 40; ++i)
            list.push_back(receipt(QStringLiteral("r%1.pdf").arg(i, 2, 10, QLatin1Char('0')), "review",
                                   QStringLiteral("6640"),
                                   QStringLiteral("2026-11-%1").arg(2 + i * 26 / 39, 2, 10, QLatin1Char('0'))
                                       .toLatin1()
                                       .constData()));
        open(list);
        QApplication::processEvents();
        QScrollBar* bar = table->verticalScrollBar();
        const int row = 20;
        table->scrollTo(page->proxy->index(row, 0), QAbstractItemView::PositionAtCenter);
        ASSERT_GT(bar->value(), 0) << "the table must be scrolled";
        const EntryPtr changed = object_at(row);
        click_at(page->proxy->index(row, 0));
        std::vector<std::pair<EntryPtr, int>> tops;  // the rows in view and where they stand
        // Keeps the top edge of each visible row except the one that will move, tied to the
        // receipt and not to the row number, which changes with the move.
        for (int r = 0; r < page->proxy->rowCount(); ++r) {
            const QRect rect = table->visualRect(page->proxy->index(r, 0));
            if (r != row && rect.intersects(table->viewport()->rect())) tops.emplace_back(object_at(r), rect.top());
        }
        const int pitch = table->rowHeight(row);

        c.change(changed);
        settle_events();
        const QModelIndex now = view_index({changed, nullptr});
        ASSERT_TRUE(now.isValid());
        EXPECT_FALSE(table->viewport()->rect().intersects(table->visualRect(now))) << "it went out of view";
        EXPECT_EQ(s(current().entry ? current().entry->source_filename : QStringLiteral("none")),
                  s(changed->source_filename));
        EXPECT_EQ(s(d_file->full_text()), s(changed->source_filename));
        for (const auto& [x, top] : tops)
            EXPECT_EQ(table->visualRect(view_index({x, nullptr})).top(),
                      x->source_filename > changed->source_filename ? top - pitch : top)
                << s(x->source_filename);
    }
}

// Ctrl+Tab leaves the table for the pane's first field, Ctrl+Shift+Tab
// goes back; without a receipt shown Ctrl+Tab goes on in the focus chain.
TEST_F(Review, CtrlTabLeavesTheTableForThePaneAndBack) {
    open({receipt(QStringLiteral("a.pdf"), "review"), receipt(QStringLiteral("b.pdf"), "review")});
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    make_current({entry(QStringLiteral("a.pdf")), nullptr});
    table->setFocus();
    // By default Tab moves a Qt table to another cell, so the index is compared to show that the
    // shortcut did not do that as well.
    const QModelIndex before = table->currentIndex();
    QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(f_date->hasFocus());
    EXPECT_EQ(table->currentIndex(), before) << "no other cell";
    QTest::keyClick(f_date, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(table->hasFocus());
    // From a field further down the pane as well.
    f_note->setFocus();
    QTest::keyClick(f_note, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(table->hasFocus());
    EXPECT_EQ(current().entry, entry(QStringLiteral("a.pdf")));

    // Takes away both selection and current row, so the pane has no receipt and its first field is
    // no goal for the shortcut. The focus must still leave the table, or a keyboard user would be
    // stuck in it.
    table->selectionModel()->clear();
    table->setCurrentIndex(QModelIndex());
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(table->hasFocus());
    EXPECT_FALSE(f_date->hasFocus());
}

// ---- Accounts ------------------------------------------------------------------------

TEST_F(Review, AccountOfAnEmployeesReceiptsIsLearnedByTheCompany) {
    // The company file has to exist before the employee is created under it and before the test
    // deletes it again.
    company->save();
    const EmployeePtr worker = company->create_employee(QStringLiteral("Anna Muster"));
    const QByteArray worker_file = read_all(worker->file());
    open({receipt(QStringLiteral("a.pdf"), "ok", {}, "2026-11-05", QStringLiteral("Hotel Sonne")),
          receipt(QStringLiteral("b.pdf"), "review", {}, "2026-11-06", QStringLiteral("Hotel Sonne"))},
         worker);
    // With the file gone, its presence afterwards proves that the menu action wrote the company,
    // not an earlier save.
    QFile::remove(company->file());
    select_entries({entry(QStringLiteral("a.pdf")), entry(QStringLiteral("b.pdf"))});
    run_menu_entry(QStringLiteral("6500 Büromaterial"));
    EXPECT_EQ(s(company->vendor_map.value(QStringLiteral("Hotel Sonne"))), "6500");
    EXPECT_EQ(company->vendor_map.size(), 2u);  // Hotel Adler and Hotel Sonne
    const ClientPtr stored = Client::load(company->folder);
    EXPECT_EQ(s(stored->vendor_map.value(QStringLiteral("Hotel Sonne"))), "6500");
    // The month belongs to the employee, yet the learned vendor goes to the company. The
    // employee's own file must keep its bytes.
    EXPECT_EQ(read_all(worker->file()), worker_file);
    EXPECT_EQ(s(on_disk()->entries[1]->account), "6500");
    EXPECT_TRUE(criticals.isEmpty());
}

TEST_F(Review, NoAccountAndPlaceholderVendorsLearnNothingButSave) {
    struct Case {
        const char* vendor;
        const char* account;
    };
    // The first case has a real vendor but takes the account away; the others give an account to a
    // placeholder or an empty vendor. In none of them is there a pair of vendor and account worth
    // remembering.
    for (const Case& c : {Case{"Migros", ""}, Case{"(Fehler)", "6500"}, Case{"Unbekannt", "6500"},
                          Case{"", "6500"}}) {
        // Starts with 6640, so that both the emptied account and 6500 differ from what was there
        // before.
        open({receipt(QStringLiteral("a.pdf"), "ok", QStringLiteral("6640"), "2026-11-05", QString::fromUtf8(c.vendor))});
        QFile::remove(company->file());
        select_entries({entry(QStringLiteral("a.pdf"))});
        run_menu_entry(*c.account ? QString::fromUtf8(c.account) + QStringLiteral(" Büromaterial")
                                  : QStringLiteral("(kein Konto)"));
        EXPECT_EQ(s(entry(QStringLiteral("a.pdf"))->account), c.account) << c.vendor;
        EXPECT_EQ(company->vendor_map.size(), 1u) << c.vendor;  // only Hotel Adler
        // The file deleted above is back: the action saves the company even when nothing was
        // learned.
        EXPECT_TRUE(QFile::exists(company->file())) << c.vendor;
    }
}

TEST_F(Review, BlockedCompanyFileIsReportedOnceAndTheMonthSaved) {
    open({receipt(QStringLiteral("a.pdf"), "ok"), receipt(QStringLiteral("b.pdf"), "ok")});
    QFile::remove(company->file());
    // A folder with the name of the file makes the write fail on each platform without touching
    // permissions.
    ASSERT_TRUE(QDir().mkpath(company->file()));  // a folder where the file must go
    select_entries({entry(QStringLiteral("a.pdf")), entry(QStringLiteral("b.pdf"))});
    run_menu_entry(QStringLiteral("6640 Reisespesen"));
    // Two receipts learn their vendor in this action, but the company is saved once for the
    // selection, so one message appears.
    EXPECT_EQ(criticals.size(), 1);
    const ProjectPtr stored = on_disk();
    // The failed company file must not stop the month from being saved, and the learned account
    // stays in memory for a later attempt.
    EXPECT_EQ(s(stored->entries[0]->account), "6640");
    EXPECT_EQ(s(stored->entries[1]->account), "6640");
    EXPECT_EQ(s(company->vendor_map.value(QStringLiteral("Migros"))), "6640");
    EXPECT_EQ(s(close_label->text()), "✓ Alle Belege geprüft – bereit zum Abschluss.");
}

// ---- Taking receipts into the month ----------------------------------------------------

TEST_F(Review, TakingInNotesOnlyReceiptsDatedElsewhereOnce) {
    // One receipt dated outside the month, one without a date and one inside it. Only the first
    // can get the note, since the other two have no date that contradicts November.
    open({receipt(QStringLiteral("oct.pdf"), "other_month", {}, "2026-10-28T18:05"),
          receipt(QStringLiteral("none.pdf"), "review", {}, nullptr),
          receipt(QStringLiteral("nov.pdf"), "excluded", {}, "2026-11-03")});
    entry(QStringLiteral("oct.pdf"))->review_reasons = {QStringLiteral("Datum ausserhalb")};
    // The second round takes in receipts that are already in. The list of exactly one warning
    // below shows that the note is not added again.
    for (int i = 0; i < 2; ++i) {
        select_entries(page->project->entries);
        run_menu_entry(QStringLiteral("In diesen Monat übernehmen"));
    }
    const ProjectPtr stored = on_disk();
    for (const EntryPtr& e : stored->entries) {
        EXPECT_EQ(s(e->status), "ok") << s(e->source_filename);
        EXPECT_FALSE(e->user_edited);  // taking it in settles no VAT doubt
    }
    EXPECT_EQ(stored->entries[0]->warnings,
              QStringList{QStringLiteral("Datum 28.10.2026 ausserhalb 11/2026 — manuell aufgenommen")});
    EXPECT_EQ(stored->entries[0]->review_reasons, QStringList{QStringLiteral("Datum ausserhalb")});
    EXPECT_TRUE(stored->entries[1]->warnings.isEmpty());
    EXPECT_TRUE(stored->entries[2]->warnings.isEmpty());
}

// A receipt taken in stays taken in through edits of its other fields and
// of other receipts: ok, booked and with its note, in the month file too.
// A new date ends the decision, and the status line says so.
TEST_F(Review, ATakenInReceiptStaysUntilItsDateIsEdited) {
    const QString note = QStringLiteral("Datum 28.10.2026 ausserhalb 11/2026 — manuell aufgenommen");
    auto oct = receipt(QStringLiteral("oct.pdf"), "other_month", QStringLiteral("6640"), "2026-10-28");
    // The stored reason says the same as the date itself. Taking the receipt in must clear it, as
    // the loop below expects no reasons after an edit.
    oct->review_reasons = {QStringLiteral("Datum 28.10.2026 ausserhalb 11/2026")};
    open({oct, receipt(QStringLiteral("nov.pdf"), "ok", QStringLiteral("6640"))});
    const EntryPtr taken = entry(QStringLiteral("oct.pdf"));
    QSignalSpy messages(page.get(), &BelegePage::message);
    // The click afterwards makes the receipt current for certain, so the pane's fields used by the
    // following edits belong to it.
    const auto take_in = [&] {
        select_entries({taken});
        run_menu_entry(QStringLiteral("In diesen Monat übernehmen"));
        make_current({taken, nullptr});
    };
    const auto type = &Review::type_into;
    const auto cell = [&](const EntryPtr& e, int col, const QString& text) { ASSERT_TRUE(type_cell(e, col, text)); };
    // As the month file holds it, after the autosave.
    const auto stored = [&] { return stored_as(QStringLiteral("oct.pdf")); };
    const auto booked = [&] { return booked_of(QStringLiteral("oct.pdf")); };

    take_in();
    // Fields of the pane and cells of the table take different ways to the same edit. The last one
    // changes the other receipt, which renews the warnings of the whole month and must not drop
    // the note here.
    const std::vector<std::function<void()>> edits = {
        [&] { type(f_vendor, QStringLiteral("Coop Pronto")); },
        [&] { type(f_note, QStringLiteral("Znüni")); },
        [&] { cell(taken, COL_CAT, QStringLiteral("Übernachtung")); },
        [&] { type(f_gross, QStringLiteral("21.50")); },
        [&] { cell(entry(QStringLiteral("nov.pdf")), COL_VENDOR, QStringLiteral("Migros Bahnhof")); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        edits[i]();
        // Saves and reads from disk after each edit, so the decision is checked where a later
        // session would find it.
        const EntryPtr e = stored();
        ASSERT_TRUE(e);
        EXPECT_EQ(s(e->status), "ok");
        EXPECT_TRUE(e->review_reasons.isEmpty());
        EXPECT_EQ(e->warnings, QStringList{note});
        EXPECT_EQ(booked(), 1);
    }
    EXPECT_EQ(s(stored()->vendor), "Coop Pronto");
    EXPECT_DOUBLE_EQ(stored()->brutto, 21.5);
    // None of these edits ended the decision, so the status line had nothing to say. The message
    // count below starts from zero because of this.
    EXPECT_TRUE(messages.isEmpty());

    // Into the month: a plain receipt of November (chosen again: the edit of
    // nov.pdf's cell made that row current).
    make_current({taken, nullptr});
    type(f_date, QStringLiteral("05.11.2026"));
    EXPECT_EQ(s(stored()->status), "ok");
    EXPECT_TRUE(stored()->warnings.isEmpty());
    // Taking the message out of the spy empties it again, so the next check sees new messages
    // alone.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(s(messages.takeFirst().at(0).toString()),
              "Neues Datum: oct.pdf ist nicht mehr manuell aufgenommen, sondern ein Beleg dieses Monats");
    // Out of it again: another month's receipt, as any receipt dated there.
    type(f_date, QStringLiteral("28.10.2026"));
    EXPECT_EQ(s(stored()->status), "other_month");
    EXPECT_TRUE(messages.isEmpty()) << "it was no longer taken in";

    // Taken in again and dated into another month: «Anderer Monat» again, said.
    take_in();
    EXPECT_EQ(booked(), 1);
    // Typed without leading zeros; the reason below shows it normalized to 03.09.2026.
    cell(taken, COL_DATE, QStringLiteral("3.9.2026"));
    EXPECT_EQ(s(stored()->status), "other_month");
    EXPECT_EQ(stored()->review_reasons, QStringList{"Datum 03.09.2026 ausserhalb 11/2026"});
    EXPECT_TRUE(stored()->warnings.isEmpty());
    EXPECT_EQ(booked(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(s(messages.takeFirst().at(0).toString()),
              "Neues Datum: oct.pdf ist nicht mehr manuell aufgenommen und wieder «Anderer Monat»");
    // The receipt has no doubt about its date among its reasons, and only such a doubt makes a
    // date edit move a receipt into another month's file.
    EXPECT_FALSE(QFileInfo::exists(company->period_state_file(2026, 9))) << "a date not in doubt files nothing";

    // «✓ OK» on a receipt of another month takes it in as well.
    make_current({taken, nullptr});
    // No other receipt is open, so the pane does not move on after the click and the vendor typed
    // next still goes to this receipt. The edit makes the month's warnings be worked out again,
    // which the note has to survive.
    belvaro::testing::click(status_button("ok"));
    type(f_vendor, QStringLiteral("Coop"));
    EXPECT_EQ(s(stored()->status), "ok");
    EXPECT_EQ(stored()->warnings, QStringList{"Datum 03.09.2026 ausserhalb 11/2026 — manuell aufgenommen"});
}

// A month file of an earlier build: a receipt made ok in the month though
// dated outside it, its note dropped by a later recomputation. It reads as
// taken in and gets its note back at its next edit.
TEST_F(Review, AnOkReceiptDatedElsewhereInAnEarlierFileReadsAsTakenIn) {
    // The status is ok and the date lies in October, but no warning is stored. The status together
    // with the date has to be enough to recognise the decision.
    open({receipt(QStringLiteral("oct.pdf"), "ok", QStringLiteral("6640"), "2026-10-28")});
    make_current({entry(QStringLiteral("oct.pdf")), nullptr});
    type_into(f_note, QStringLiteral("nachgetragen"));
    ASSERT_TRUE(page->save());
    const EntryPtr e = on_disk()->entries.at(0);
    EXPECT_EQ(s(e->status), "ok");
    EXPECT_EQ(e->warnings, QStringList{"Datum 28.10.2026 ausserhalb 11/2026 — manuell aufgenommen"});
}

// A doubted date confirmed or corrected in the date field or cell files the
// receipt into its month as reading would have: that month is written with
// it, then this month without it. A closed month, or one holding the same
// file, keeps it here with a reason naming that month. «✓ OK» files nothing.
TEST_F(Review, AConfirmedDoubtedDateFilesTheReceiptIntoItsMonth) {
    const QString doubt = QStringLiteral("Texterkennung unsicher: Datum 28.10.2026 – bitte prüfen");
    // Builds a new object for each case, because opening and editing change it. The second reason,
    // about text recognition, is what makes a date edit file the receipt.
    const auto doubted = [&] {
        auto e = receipt(QStringLiteral("oct.pdf"), "review", {}, "2026-10-28");
        e->category = QStringLiteral("Reise");
        e->review_reasons = {QStringLiteral("Datum 28.10.2026 ausserhalb 11/2026"), doubt};
        return e;
    };
    const QString october = company->period_state_file(2026, 10);
    // Prepares October with one receipt. `hash` decides whether it is the same file as oct.pdf,
    // `status` shows that even an excluded copy counts, and `closed` closes the month without a
    // new time of change.
    const auto october_with = [&](const char* hash, const char* status, bool closed) {
        ProjectPtr p = company->open_period(2026, 10, QStringLiteral("Oktober 2026"));
        auto there = receipt(QStringLiteral("alt.pdf"), status, QStringLiteral("6640"), "2026-10-02");
        there->file_hash = QString::fromLatin1(hash);
        p->entries = {there};
        p->save();
        if (closed) {
            p->closed_at = p->updated_at;
            p->save_without_touch();
        }
    };
    // The expected reason decides which branch of checks runs: an empty one means filed, any other
    // text is the message and the last review reason of a receipt that stays.
    struct Case {
        const char* name;
        std::function<void()> october;  // as it stands before
        bool by_cell;
        const char* typed;
        const char* reason;  // the one that keeps it here, "" when it is filed
    };
    const std::vector<Case> cases = {
        {"confirmed in the field, new month", [] {}, false, "28.10.2026", ""},
        {"corrected in the cell", [&] { october_with("other", "ok", false); }, true, "27.10.2026", ""},
        {"closed", [&] { october_with("other", "ok", true); }, false, "28.10.2026",
         "Oktober 2026 ist abgeschlossen – nicht automatisch verschoben"},
        {"same content there", [&] { october_with("hash-oct.pdf", "ok", false); }, false, "28.10.2026",
         "Oktober 2026 enthält diesen Beleg schon – nicht automatisch verschoben"},
        {"same content excluded there", [&] { october_with("hash-oct.pdf", "excluded", false); }, true,
         "28.10.2026", "Oktober 2026 enthält diesen Beleg schon – nicht automatisch verschoben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // October is removed before each case, as the case before may have filed a receipt into
        // it.
        QDir(company->period_dir(2026, 10)).removeRecursively();
        c.october();
        // Empty when the case prepares no October. The cases that keep the receipt here compare
        // against it to show that October was not written.
        const QByteArray october_before = read_all(october);
        open({doubted(), receipt(QStringLiteral("nov.pdf"), "ok", QStringLiteral("6640"))});
        const EntryPtr e = entry(QStringLiteral("oct.pdf"));
        make_current({e, nullptr});
        QSignalSpy messages(page.get(), &BelegePage::message);
        if (c.by_cell) {
            ASSERT_TRUE(belvaro::testing::commit_cell(table, view_index({e, nullptr}).siblingAtColumn(COL_DATE),
                                                      QString::fromLatin1(c.typed)));
        } else {
            // Select all and type over it, as a user would. The confirmed date is the one already
            // shown, so the test also covers an entry that changes no character.
            f_date->selectAll();
            QTest::keyClicks(f_date, QString::fromLatin1(c.typed));
            QTest::keyClick(f_date, Qt::Key_Return);
        }
        // Filed once the edit is through.
        EXPECT_TRUE(messages.isEmpty());
        // The edit itself queues the filing and returns. Only when the event loop runs is the
        // receipt moved, so the editor is closed by the time its row disappears.
        settle_events();
        ASSERT_EQ(messages.size(), 1);
        const QString message = messages.at(0).at(0).toString();
        const ProjectPtr november = on_disk();
        if (*c.reason == '\0') {
            EXPECT_EQ(s(message), "oct.pdf abgelegt in Oktober 2026");
            ASSERT_EQ(november->entries.size(), 1u);
            EXPECT_EQ(s(november->entries[0]->source_filename), "nov.pdf");
            // Gone from the model as well as from the file; a row left behind would let the next
            // save write the receipt into November again.
            EXPECT_EQ(page->model->row_of(e), -1);
            const ProjectPtr filed = Project::load(october);
            ASSERT_FALSE(filed->entries.empty());
            // New receipts are appended, so the filed one comes last, behind alt.pdf where October
            // already had one.
            const EntryPtr there = filed->entries.back();
            EXPECT_EQ(s(there->source_filename), "oct.pdf");
            EXPECT_EQ(s(there->status), "ok");
            EXPECT_TRUE(there->review_reasons.isEmpty());
            EXPECT_EQ(s(there->date_iso.value_or(QString())), std::string(c.typed) == "28.10.2026" ? "2026-10-28" : "2026-10-27");
            EXPECT_EQ(s(there->account), "6640") << "the owner's account for the target month";
        } else {
            EXPECT_EQ(s(message), "oct.pdf bleibt in diesem Monat: " + std::string(c.reason));
            EXPECT_EQ(read_all(october), october_before);
            ASSERT_EQ(november->entries.size(), 2u);
            const EntryPtr kept = november->entries[0];
            EXPECT_EQ(s(kept->status), "other_month");
            // The doubt is settled by the confirmed date and disappears. The reason about the
            // month stays, followed by the one that explains why the receipt was not moved.
            EXPECT_EQ(kept->review_reasons,
                      QStringList({"Datum 28.10.2026 ausserhalb 11/2026", QString::fromUtf8(c.reason)}));
            EXPECT_EQ(page->model->row_of(e), 0);
        }
    }

    // The account it has in this month, chosen or given, goes with it.
    QDir(company->period_dir(2026, 10)).removeRecursively();
    open({doubted()});
    // Set in memory after opening. In the loop above the receipt had no account and got 6640 for
    // October; here it has 6500, which must not be replaced.
    entry(QStringLiteral("oct.pdf"))->account = QStringLiteral("6500");
    make_current({entry(QStringLiteral("oct.pdf")), nullptr});
    f_date->selectAll();
    QTest::keyClicks(f_date, QStringLiteral("28.10.2026"));
    QTest::keyClick(f_date, Qt::Key_Return);
    settle_events();
    ASSERT_FALSE(Project::load(october)->entries.empty());
    EXPECT_EQ(s(Project::load(october)->entries.back()->account), "6500");

    // «✓ OK» confirms the receipt in this month and files nothing.
    QDir(company->period_dir(2026, 10)).removeRecursively();
    open({doubted()});
    make_current({entry(QStringLiteral("oct.pdf")), nullptr});
    belvaro::testing::click(status_button("ok"));
    EXPECT_EQ(s(on_disk()->entries.at(0)->status), "ok");
    // No October file at all: the button settles the status in this month and leaves the place of
    // the receipt alone.
    EXPECT_FALSE(QFileInfo::exists(october));
}

// A doubted date typed into the date cell (through the table's own editor)
// or into the pane's date field files the receipt once the editor is closed:
// no warning from view or model, the row now at its place is current,
// selected and shown in pane and preview, the table has the focus, and the
// digits and Return typed next change no receipt.
TEST_F(Review, ADoubtedDateTypedFilesTheReceiptOnceTheEditIsThrough) {
    const auto doubted = [&] {
        auto e = receipt(QStringLiteral("oct.pdf"), "review", QStringLiteral("6640"), "2026-10-28");
        e->review_reasons = {QStringLiteral("Datum 28.10.2026 ausserhalb 11/2026"),
                             QStringLiteral("Texterkennung unsicher: Datum 28.10.2026 – bitte prüfen")};
        return e;
    };
    // From the row in the view through the proxy to the model's object, so the rows are named in
    // the order in which the user sees them.
    const auto object_at = [&](int row) {
        return page->model->row_object(page->proxy->mapToSource(page->proxy->index(row, 0)).row()).entry;
    };
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    for (bool by_cell : {true, false}) {
        SCOPED_TRACE(by_cell ? "date cell" : "date field");
        QDir(company->period_dir(2026, 10)).removeRecursively();
        // With equal status the date decides, so the receipt of 28 October stands first, before 2
        // and 9 November. Once it is filed, a.pdf takes its row.
        open({receipt(QStringLiteral("a.pdf"), "review", QStringLiteral("6640"), "2026-11-02"), doubted(),
              receipt(QStringLiteral("c.pdf"), "review", QStringLiteral("6640"), "2026-11-09")});
        const EntryPtr e = entry(QStringLiteral("oct.pdf"));
        const int row = view_index({e, nullptr}).row();
        const int rows = page->proxy->rowCount();
        // The neighbour is fixed before the edit: the one below, or the one above if the receipt
        // stands last.
        const EntryPtr next = object_at(row + 1 < rows ? row + 1 : row - 1);
        // Collects Qt's own messages from here on. A view that commits or closes an editor whose
        // row is already gone would report it there and in no other visible way.
        belvaro::testing::QtWarnings warnings;
        if (by_cell) {
            ASSERT_TRUE(belvaro::testing::type_into_cell(table, page->proxy->index(row, COL_DATE),
                                                         QStringLiteral("28.10.2026")));
        } else {
            make_current({e, nullptr});
            f_date->setFocus();
            f_date->selectAll();
            QTest::keyClicks(f_date, QStringLiteral("28.10.2026"));
            QTest::keyClick(f_date, Qt::Key_Return);
        }
        settle_events();
        EXPECT_EQ(page->model->row_of(e), -1);
        ASSERT_TRUE(QFileInfo::exists(company->period_state_file(2026, 10)));
        EXPECT_EQ(on_disk()->entries.size(), 2u);

        const QModelIndex current = table->currentIndex();
        ASSERT_TRUE(current.isValid());
        // The row number stays the same unless the list became too short for it; then it is the
        // last row.
        EXPECT_EQ(current.row(), std::min(row, page->proxy->rowCount() - 1));
        EXPECT_EQ(object_at(current.row()), next);
        EXPECT_TRUE(table->selectionModel()->isRowSelected(current.row(), QModelIndex()));
        EXPECT_EQ(belvaro::testing::current_entry(page.get()), next);
        EXPECT_EQ(s(d_file->full_text()), s(next->source_filename));
        EXPECT_EQ(preview->path, std::optional<QString>(next->source_path));
        // Turns the ISO date around by position: "2026-11-02" gives 02, 11 and 2026 and so
        // 02.11.2026, the form the pane shows.
        EXPECT_EQ(s(f_date->text()), s(next->date_iso->mid(8, 2) + "." + next->date_iso->mid(5, 2) + "." +
                                             next->date_iso->left(4)));
        EXPECT_EQ(QApplication::focusWidget(), table);

        // Copies the receipts themselves and not their pointers. With pointers, a change in place
        // would alter both sides of the comparison and go unnoticed.
        std::vector<ReceiptEntry> before;
        for (const EntryPtr& x : page->project->entries) before.push_back(*x);
        // A user who types fast may go on typing after the receipt has left. The table has the
        // focus, and these keys would otherwise open an editor on the receipt that moved up and
        // overwrite one of its values.
        QTest::keyClicks(table, QStringLiteral("12"));
        QTest::keyClick(table, Qt::Key_Return);
        settle_events();
        EXPECT_FALSE(table->indexWidget(table->currentIndex())) << "no editor opened";
        ASSERT_EQ(page->project->entries.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(*page->project->entries[i] == before[i]) << i;
        EXPECT_EQ(belvaro::testing::current_entry(page.get()), next);
        EXPECT_TRUE(warnings.seen.isEmpty()) << s(warnings.seen.join(QStringLiteral("\n")));

        if (by_cell) {
            // Once the user moves, typing edits again.
            QTest::keyClick(table, Qt::Key_Up);
            QTest::keyClick(table, Qt::Key_Down);
            QTest::keyClicks(table, QStringLiteral("1"));
            EXPECT_TRUE(table->indexWidget(table->currentIndex()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle_events();
        }
    }
}

// A receipt filed by a doubted date typed into its date cell in the middle
// of a scrolled table: the view does not scroll, the row that took its place
// stands under the pointer, every row below moved up by one row and the rows
// above stay. At the end of the list, where nothing can move up, the row
// above becomes current and stays in view.
TEST_F(Review, AReceiptFiledFromAScrolledTableMovesOnlyTheRowsBelowIt) {
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const auto object_at = [&](int row) {
        return page->model->row_object(page->proxy->mapToSource(page->proxy->index(row, 0)).row()).entry;
    };
    // Two places: 20 in the middle, where rows follow, and 39 at the end, where none does.
    for (const int doubted_at : {20, 39}) {
        SCOPED_TRACE(doubted_at);
        QDir(company->period_dir(2026, 10)).removeRecursively();
        std::vector<EntryPtr> list;
        // By status and date, as the table sorts at first: the rows in list
        // order, the doubted receipt (28.10.) at its place, which it leaves
        // in the sort as soon as its date is confirmed.
        for (int i = 0; i < 40; ++i) {
            const bool october = doubted_at == 39 || i < 20;
            // For place 20 the rows r00 to r19 are dated 1 to 20 October, r21 is 2 November, and
            // r20 is set to 28 October below, so it fits between them. For place 39 all dates lie
            // in October and rise to the 27th at r38, in front of the 28th.
            const int day = doubted_at == 39 ? 1 + i * 27 / 39 : october ? 1 + i : i - 19;
            const QByteArray date =
                QStringLiteral("2026-%1-%2").arg(october ? 10 : 11).arg(day, 2, 10, QLatin1Char('0')).toLatin1();
            const QString name = QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'));
            list.push_back(receipt(name + QStringLiteral(".pdf"), "review", QStringLiteral("6640"), date.constData(),
                                   QStringLiteral("Vendor ") + name));
        }
        // A reference into the local list. open() takes its list by value, so the vector here
        // keeps its elements and the name can still be read afterwards.
        EntryPtr& doubted = list[size_t(doubted_at)];
        doubted->date_iso = QStringLiteral("2026-10-28");
        doubted->review_reasons = {QStringLiteral("Texterkennung unsicher: Datum 28.10.2026 – bitte prüfen")};
        open(list);
        const EntryPtr e = entry(doubted->source_filename);
        QTableView* t = table;
        QScrollBar* bar = t->verticalScrollBar();
        const int row = view_index({e, nullptr}).row();
        QApplication::processEvents();  // the table laid out
        t->scrollTo(page->proxy->index(row, 0), doubted_at == 39 ? QAbstractItemView::PositionAtBottom
                                                                 : QAbstractItemView::PositionAtCenter);
        ASSERT_GT(bar->value(), 0) << "the table must be scrolled";
        const int value = bar->value();
        const int pitch = t->rowHeight(row);
        const int y = t->visualRect(page->proxy->index(row, COL_DATE)).center().y();
        // Positions before the edit, each tied to its receipt. The doubted one is left out because
        // it has no position afterwards.
        std::vector<std::pair<EntryPtr, int>> tops;  // the rows in view and where they stand
        for (int r = 0; r < page->proxy->rowCount(); ++r) {
            const QRect rect = t->visualRect(page->proxy->index(r, 0));
            if (r != row && rect.intersects(t->viewport()->rect())) tops.emplace_back(object_at(r), rect.top());
        }

        ASSERT_TRUE(belvaro::testing::type_into_cell(t, page->proxy->index(row, COL_DATE), QStringLiteral("28.10.2026")));
        settle_events();
        ASSERT_EQ(page->model->row_of(e), -1) << "filed into October";
        const auto top_of = [&](const EntryPtr& x) { return t->visualRect(view_index({x, nullptr})).top(); };
        if (doubted_at == 20) {
            EXPECT_EQ(bar->value(), value) << "the view does not scroll";
            // Looks at the height where the edited cell was. With r20 filed, r21 must stand there,
            // so the pointer rests on the receipt that is now current.
            const EntryPtr under = object_at(t->indexAt(QPoint(5, y)).row());
            EXPECT_EQ(s(under->source_filename), "r21.pdf");
            EXPECT_EQ(current().entry, under);
            for (const auto& [x, top] : tops)
                EXPECT_EQ(top_of(x), x->source_filename > e->source_filename ? top - pitch : top) << s(x->source_filename);
        } else {
            // The last row left: the rows above moved down by one, the one
            // above it is current and in view.
            EXPECT_EQ(s(current().entry->source_filename), "r38.pdf");
            // With one row fewer the view can no longer scroll as far. It stays at the bottom, so
            // what was visible moves down by one row height and fills the gap.
            for (const auto& [x, top] : tops) EXPECT_EQ(top_of(x), top + pitch) << s(x->source_filename);
            EXPECT_TRUE(t->viewport()->rect().contains(t->visualRect(t->currentIndex())));
        }
    }
}

// The queued filing does nothing for a month switched meanwhile, or for a
// receipt no longer in it.
TEST_F(Review, AFilingQueuedForAnotherMonthOrAReceiptGoneDoesNothing) {
    const QString october = company->period_state_file(2026, 10);
    for (bool switched : {true, false}) {
        SCOPED_TRACE(switched ? "month switched" : "receipt removed");
        auto e = receipt(QStringLiteral("oct.pdf"), "review", {}, "2026-10-28");
        e->review_reasons = {QStringLiteral("Texterkennung unsicher: Datum 28.10.2026 – bitte prüfen")};
        open({e, receipt(QStringLiteral("nov.pdf"), "ok", QStringLiteral("6640"))});
        const EntryPtr shown = entry(QStringLiteral("oct.pdf"));
        make_current({shown, nullptr});
        // Commits the cell without running the event loop, so the filing is queued but not carried
        // out. The lines that follow change the ground under it.
        ASSERT_TRUE(belvaro::testing::commit_cell(table, view_index({shown, nullptr}).siblingAtColumn(COL_DATE),
                                                  QStringLiteral("28.10.2026")));
        // Either the page shows December when the filing's turn comes, or November no longer holds
        // the receipt. In both cases it would act on something the user has already left behind.
        if (switched)
            page->set_project(company->open_period(2026, 12), company);
        else
            page->model->remove_entries({shown});
        settle_events();
        EXPECT_FALSE(QFileInfo::exists(october));
        if (switched) {
            ProjectPtr november = company->open_period(2026, 11);
            // The receipt is still in November's file: switching months saved the edit there, and
            // the dropped filing took nothing away.
            ASSERT_EQ(november->entries.size(), 2u);
            EXPECT_EQ(s(november->entries[0]->source_filename), "oct.pdf");
        }
    }
}

// A receipt taken in with a reason of each kind stays ok and booked through
// edits of vendor, note, category and account, a save, a reopen of the
// month and a language switch; an edit of its gross decides it anew, and
// when it then leaves «OK» the status line says so.
TEST_F(Review, AReceiptTakenInWithItsReasonsStaysOk) {
    // `reason` prepares the receipt with one kind of doubt, and `after_gross` is the status
    // expected once its gross is edited, which is the edit that ends the protection.
    struct Case {
        const char* name;
        const char* date;
        std::function<void(ReceiptEntry&)> reason;
        const char* after_gross;  // status after the gross is edited
    };
    const std::vector<Case> cases = {
        {"OCR doubt", "2026-10-28",
         [](ReceiptEntry& e) { e.review_reasons = {QStringLiteral("Texterkennung unsicher: Brutto 20.00 – bitte prüfen")}; }, "ok"},
        {"estimated VAT rate", "2026-11-05",
         [](ReceiptEntry& e) {
             e.mwst_rate = 2.6;
             e.vat_source = QStringLiteral("vendor");
             e.review_reasons = {QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen")};
         },
         "ok"},
        {"missing rate", "2026-10-28",
         [](ReceiptEntry& e) {
             // A foreign currency for which the rate still has to be entered. A new gross does not
             // supply it, so this case is the one that falls back to review.
             e.currency = QStringLiteral("EUR");
             e.mwst_rate = 0.0;
             e.review_reasons = {QStringLiteral("Kurs für EUR eintragen")};
         },
         "review"},
        {"contradiction", "2026-11-05",
         [](ReceiptEntry& e) { e.review_reasons = {QStringLiteral("Beleg widerspricht sich: Brutto 20.00 – bitte prüfen")}; },
         "ok"},
    };
    const auto type = &Review::type_into;
    const auto cell = [&](const EntryPtr& e, int col, const QString& text) { ASSERT_TRUE(type_cell(e, col, text)); };
    const auto stored = [&] { return stored_as(QStringLiteral("x.pdf")); };
    const auto booked = [&] { return booked_of(QStringLiteral("x.pdf")); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto x = receipt(QStringLiteral("x.pdf"), "review", QStringLiteral("6640"), c.date);
        c.reason(*x);
        // Receipts dated in October start as another month's, with the matching reason in front.
        // The reason under test stays last, which is where it is read from below.
        if (QString::fromLatin1(c.date).startsWith(QStringLiteral("2026-10"))) {
            x->status = QStringLiteral("other_month");
            x->review_reasons.prepend(QStringLiteral("Datum 28.10.2026 ausserhalb 11/2026"));
        }
        const QString reason = x->review_reasons.last();
        open({x, receipt(QStringLiteral("nov.pdf"), "ok", QStringLiteral("6640"))});
        const EntryPtr taken = entry(QStringLiteral("x.pdf"));
        select_entries({taken});
        run_menu_entry(QStringLiteral("In diesen Monat übernehmen"));
        make_current({taken, nullptr});
        QSignalSpy messages(page.get(), &BelegePage::message);
        // The edits run in this order and build on each other. The reopening replaces the page's
        // objects, so the edits after it go through the pane's current receipt and no longer
        // through `taken`.
        const std::vector<std::function<void()>> edits = {
            [&] { type(f_vendor, QStringLiteral("Coop Pronto")); },
            [&] { type(f_note, QStringLiteral("Znüni")); },
            [&] { cell(taken, COL_CAT, QStringLiteral("Übernachtung")); },
            [&] { cell(taken, COL_ACCOUNT, QStringLiteral("6500")); },
            [&] { cell(taken, COL_VENDOR, QString()); },
            [&] {  // reopened
                ASSERT_TRUE(page->save());
                page->set_project(company->open_period(2026, 11), company);
                make_current({entry(QStringLiteral("x.pdf")), nullptr});
                type(f_vendor, QStringLiteral("Coop"));
            },
            [&] {
                // The reasons are stored as German text. An edit made in English must still
                // recognise them, or the receipt would be judged anew; German is set again at once
                // for the later comparisons.
                set_language(QStringLiteral("en"));
                type(f_note, QStringLiteral("in English"));
                set_language(QStringLiteral("de"));
            },
        };
        for (size_t i = 0; i < edits.size(); ++i) {
            SCOPED_TRACE(i);
            edits[i]();
            settle_events();
            const EntryPtr e = stored();
            ASSERT_TRUE(e);
            EXPECT_EQ(s(e->status), "ok");
            // Taking in a receipt keeps this kind of reason, in contrast to the one about the
            // month: it stays readable although the receipt is booked.
            EXPECT_TRUE(e->review_reasons.contains(reason)) << s(e->review_reasons.join(QStringLiteral(" | ")));
            EXPECT_EQ(booked(), 1);
        }
        EXPECT_TRUE(messages.isEmpty());
        type(f_gross, QStringLiteral("21.50"));
        EXPECT_EQ(s(stored()->status), c.after_gross);
        // A status line message is due when the receipt leaves "OK" and not otherwise, so the two
        // outcomes are checked separately. Leaving "OK" also takes the receipt out of the booked
        // entries.
        if (std::string(c.after_gross) == "ok") {
            EXPECT_TRUE(messages.isEmpty());
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(s(messages.at(0).at(0).toString()), "x.pdf ist nicht mehr «OK»: Kurs für EUR eintragen");
            EXPECT_EQ(booked(), 0);
        }
    }
}

// ---- Card fee --------------------------------------------------------------------------

TEST_F(Review, CardFeeFields) {
    ProjectPtr p = open({receipt(QStringLiteral("hotel.pdf"), "review", {}, "2026-11-04T19:30",
                                 QStringLiteral("Hotel Adler ")),
                         receipt(QStringLiteral("blank.pdf"), "ok", QStringLiteral("6640"), nullptr, QString())});
    // The empty vendor of the second case has to give the bare word without a blank at its end.
    struct Case {
        const char* file;
        double typed;
        const char* vendor;
    };
    for (const Case& c : {Case{"hotel.pdf", 12.5, "Kartengebühr Hotel Adler"}, Case{"blank.pdf", 0.35, "Kartengebühr"}}) {
        const EntryPtr r = entry(QString::fromUtf8(c.file));
        make_current({r, nullptr});
        amount = c.typed;
        page->add_card_fee();
        const EntryPtr fee = page->project->entries.back();
        ASSERT_EQ(s(fee->kind), "fee") << c.file;
        // The new fee becomes current, so the next round has to choose its receipt again before it
        // asks for a fee.
        EXPECT_EQ(current().entry, fee) << c.file;
        // Source, hash, file name and date come from the receipt, since both stand on the same
        // paper. linked_to holds the file name as well and marks which receipt the fee belongs to.
        EXPECT_EQ(fee->source_path, r->source_path);
        EXPECT_EQ(fee->file_hash, r->file_hash);
        EXPECT_EQ(fee->source_filename, r->source_filename);
        EXPECT_EQ(fee->linked_to, r->source_filename);
        EXPECT_EQ(fee->date_iso, r->date_iso);
        EXPECT_EQ(s(fee->vendor), c.vendor);
        EXPECT_EQ(fee->brutto, round2(c.typed));
        EXPECT_EQ(fee->mwst_rate, 0.0);
        // A fee is booked without VAT: the rate is 0 and there are no splits, even where the
        // receipt has them.
        EXPECT_TRUE(fee->splits.empty());
        EXPECT_EQ(s(fee->category), FEE_CATEGORY);
        EXPECT_EQ(s(fee->account), "6840");
        EXPECT_EQ(s(fee->currency), "");
        EXPECT_EQ(fee->fx_rate, 1.0);
        EXPECT_EQ(s(fee->vat_source), "text");
        EXPECT_EQ(s(fee->status), "ok");
        // Counts as decided by the user, who typed the amount himself, and so it starts as ok
        // without reasons or warnings.
        EXPECT_TRUE(fee->user_edited);
        EXPECT_TRUE(fee->review_reasons.isEmpty());
        EXPECT_TRUE(fee->warnings.isEmpty());
    }
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(s(asks[0].title), "Kartengebühr hinzufügen…");
    EXPECT_EQ(s(asks[0].label), "Gebühr in CHF (ohne MWST):");
    // The value offered, 0.00, lies below the minimum of 0.01. Accepting the dialog without typing
    // can thus not book an empty fee.
    EXPECT_EQ(asks[0].value, 0.0);
    EXPECT_EQ(asks[0].minimum, 0.01);
    EXPECT_EQ(asks[0].maximum, 100000.0);
    EXPECT_EQ(asks[0].decimals, 2);
    EXPECT_EQ(entry(QStringLiteral("hotel.pdf"))->status, QStringLiteral("review"));  // the receipt stays as it was
    // Two receipts and two fees are in the file without a save by the test, so adding a fee writes
    // the month.
    EXPECT_EQ(on_disk()->entries.size(), 4u);
}

// The fee dialog reads the typed text as the gross field does; what it
// cannot take it refuses in itself and stays open, the text as typed.
TEST_F(Review, CardFeeDialogBooksWhatIsTyped) {
    open({receipt(QStringLiteral("hotel.pdf"), "ok", QStringLiteral("6640"))});
    const QString bounds = QStringLiteral("Nur Beträge von 0.01 bis 100'000.00 – nicht übernommen");
    const QString no_number = QStringLiteral("Keine gültige Zahl – nicht übernommen");
    // `booked` and `refusal` exclude each other: an empty `booked` means that the dialog stays
    // open and shows the refusal.
    struct Case {
        const char* typed;
        bool enter;  // else OK clicked
        int steps;   // clicks of the step buttons after typing
        std::optional<double> booked;
        QString refusal;
    };
    // A comma and a point both serve as decimal sign, and the apostrophe separates thousands.
    // "1,234.50" uses both signs and is refused instead of being guessed at. One step after "2,50"
    // gives 3.5, which shows that the typed text is taken over before the step.
    const Case cases[] = {
        {"2,50", false, 0, 2.5, {}},
        {"2.50", true, 0, 2.5, {}},
        {"1'234,50", false, 0, 1234.5, {}},
        {" 0,01 ", true, 0, 0.01, {}},
        {"100000", false, 0, 100000.0, {}},
        {"2,50", false, 1, 3.5, {}},
        {"2,555", false, 0, std::nullopt, QStringLiteral("Höchstens 2 Nachkommastellen – nicht übernommen")},
        {"2.555", true, 0, std::nullopt, QStringLiteral("Höchstens 2 Nachkommastellen – nicht übernommen")},
        {"0", true, 0, std::nullopt, bounds},
        {"100000.01", false, 0, std::nullopt, bounds},
        {"-5", false, 0, std::nullopt, bounds},
        {"abc", true, 0, std::nullopt, no_number},
        {"1,234.50", false, 0, std::nullopt, no_number},
        {"", false, 0, std::nullopt, no_number},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        QString refusal, left;
        bool stayed_open = false;
        // Replaces the fixture's hook with one that drives the real dialog. TearDown puts back the
        // hook from before SetUp, so nothing has to be restored here.
        set_amount_dialog([&](QWidget* parent, const QString& title, const QString& label, double value, double lo,
                              double hi, int decimals) -> std::optional<double> {
            AmountDialog dialog(parent, title, label, value, lo, hi, decimals);
            // Shown and not executed: exec() would block in its own event loop, while here the
            // test has to type and look at the dialog itself.
            dialog.show();
            auto* edit = dialog.box()->findChild<QLineEdit*>();
            edit->selectAll();
            // Clears the field first, so the case with empty text really leaves it empty, and the
            // other texts do not mix with the value offered.
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, typed);
            if (c.steps) dialog.box()->stepBy(c.steps);
            if (c.enter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mouseClick(dialog.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            // Visibility, refusal and text are read before reject(), which closes the dialog in
            // either case.
            stayed_open = dialog.isVisible();
            refusal = dialog.refusal()->isVisible() ? dialog.refusal()->text() : QString();
            left = edit->text();
            dialog.reject();
            // Asked after the reject: an amount accepted before is still returned, a refused one
            // is not, so the page books exactly what was accepted.
            return dialog.amount();
        });
        make_current({entry(QStringLiteral("hotel.pdf")), nullptr});
        const size_t before = page->project->entries.size();
        page->add_card_fee();
        EXPECT_EQ(s(refusal), s(c.refusal));
        EXPECT_EQ(stayed_open, !c.booked);
        if (!c.booked) {
            EXPECT_EQ(s(left), s(typed)) << "the refused text stays as typed";
            EXPECT_EQ(page->project->entries.size(), before);
            continue;
        }
        ASSERT_EQ(page->project->entries.size(), before + 1);
        EXPECT_EQ(page->project->entries.back()->brutto, *c.booked);
    }
}

TEST_F(Review, CardFeeAccountAndCurrencyByOwner) {
    struct Case {
        bool owner;
        const char* single;
        const char* base;
        const char* label;
        const char* account;
    };
    // With a single account the fee goes to 6000 although the category is mapped to 6840. Without
    // an owner there is no mapping at all, so the account stays empty and the label falls back to
    // CHF.
    for (const Case& c : {Case{true, "6000", "EUR", "Gebühr in EUR (ohne MWST):", "6000"},
                          Case{false, "", "", "Gebühr in CHF (ohne MWST):", ""}}) {
        company->single_account = QString::fromUtf8(c.single);
        company->base_currency = QString::fromUtf8(c.base);
        open({receipt(QStringLiteral("a.pdf"), "ok")});
        // Taken away after opening, because the month has to be opened through an owner. The page
        // is then left with a month alone.
        if (!c.owner) page->client.reset();
        make_current({entry(QStringLiteral("a.pdf")), nullptr});
        asks.clear();
        amount = 2.0;
        page->add_card_fee();
        ASSERT_EQ(asks.size(), 1u);
        EXPECT_EQ(s(asks[0].label), c.label);
        EXPECT_EQ(s(page->project->entries.back()->account), c.account);
    }
}

TEST_F(Review, CardFeeChangesNothingWithoutAReceiptOrAnAmount) {
    every_status();
    const PendingPtr item = add_pending();
    const QByteArray before = read_all(page->project->state_file());
    struct Case {
        const char* what;
        RowObject row;
        std::optional<double> typed;
    };
    // An amount is ready for the fee and the pending row. If the page did ask there, an entry
    // would be booked and the count of eight would be wrong.
    for (const Case& c : {Case{"cancelled", {entry(QStringLiteral("ok.pdf")), nullptr}, std::nullopt},
                          Case{"fee", {page->project->entries.back(), nullptr}, 3.0},
                          Case{"pending", {nullptr, item}, 3.0}}) {
        make_current(c.row);
        amount = c.typed;
        page->add_card_fee();
        EXPECT_EQ(page->project->entries.size(), 8u) << c.what;
        EXPECT_EQ(read_all(page->project->state_file()), before) << c.what;
    }
    EXPECT_EQ(asks.size(), 1u);  // only the cancelled one was asked
}

// ---- Next open receipt -------------------------------------------------------------------

TEST_F(Review, StatusButtonMovesOnToTheNextOpenReceipt) {
    open({receipt(QStringLiteral("a.pdf"), "review"), receipt(QStringLiteral("done.pdf"), "ok", QStringLiteral("6640")),
          receipt(QStringLiteral("b.pdf"), "review"), receipt(QStringLiteral("c.pdf"), "review")});
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QPushButton* ok_button = status_button("ok");

    const EntryPtr a = entry(QStringLiteral("a.pdf")), b = entry(QStringLiteral("b.pdf")),
                   c = entry(QStringLiteral("c.pdf"));
    // The account lets "OK" settle b. Without one a receipt counts as open even when its status is
    // ok, which is the next part of the test.
    b->account = QStringLiteral("6640");
    make_current({b, nullptr});
    belvaro::testing::click(ok_button);
    EXPECT_EQ(current().entry, a);
    // The focus goes to the table, so the keyboard acts on the receipt moved to and not on the
    // button again.
    EXPECT_TRUE(table->hasFocus());

    // Still open after "OK" (no account): on behind it, wrapping round.
    b->account.clear();
    b->status = QStringLiteral("review");
    make_current({b, nullptr});
    belvaro::testing::click(ok_button);
    EXPECT_EQ(current().entry, c);
    belvaro::testing::click(ok_button);
    EXPECT_EQ(current().entry, a);

    // Nothing open: the current row and the focus stay.
    for (const EntryPtr& e : page->project->entries) {
        e->status = QStringLiteral("ok");
        e->account = QStringLiteral("6640");
    }
    make_current({c, nullptr});
    search->setFocus();
    ok_button->click();  // a click that leaves the focus where it was (a mouse press gives it to the button)
    EXPECT_EQ(current().entry, c);
    EXPECT_TRUE(search->hasFocus());
}

// One click, one receipt. The second press of a double-click on «✓ OK»
// lands on the receipt the pane moved on to and changes nothing; a click
// later than the double-click time is a click of its own; a press on any
// status button right after the move does nothing, unless the user chose a
// row since. A click acts on the receipt shown when its button was pressed.
TEST_F(Review, ADoubleClickOnAStatusButtonSettlesOneReceipt) {
    // Each receipt has an account, so a single "OK" settles it and the pane moves on. One letter
    // in the stored text then stands for one click that took effect.
    open({receipt(QStringLiteral("a.pdf"), "review", QStringLiteral("6640")),
          receipt(QStringLiteral("b.pdf"), "review", QStringLiteral("6640")),
          receipt(QStringLiteral("c.pdf"), "review", QStringLiteral("6640")),
          receipt(QStringLiteral("d.pdf"), "review", QStringLiteral("6640")),
          receipt(QStringLiteral("e.pdf"), "review", QStringLiteral("6640"))});
    QWidget* ok = status_button("ok");
    QWidget* exclude = status_button("excluded");
    const quint64 gap = quint64(QApplication::doubleClickInterval());
    // The simulated second press comes 90 ms after the first and has to fall within the
    // double-click time.
    ASSERT_GT(gap, 100u);
    // Mouse events as the window system gives them, at `time` (ms).
    const auto send = [](QWidget* w, QEvent::Type type, quint64 time) {
        const QPoint at = w->rect().center();
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        e.setTimestamp(time);
        QApplication::sendEvent(w, &e);
    };
    const auto click = [&](QWidget* w, quint64 time) {
        send(w, QEvent::MouseButtonPress, time);
        send(w, QEvent::MouseButtonRelease, time + 20);
    };
    const auto double_click = [&](QWidget* w, quint64 time) {
        click(w, time);
        // Sends the plain press and the double-click event at the same moment, so neither of the
        // two may reach the next receipt.
        send(w, QEvent::MouseButtonPress, time + 90);
        send(w, QEvent::MouseButtonDblClick, time + 90);
        send(w, QEvent::MouseButtonRelease, time + 110);
    };
    // The stored status of each receipt, in list order.
    const auto stored = [&] {
        // One character a receipt: "o" for ok, "x" for excluded, a dot for the rest. "o...." thus
        // reads as a settled and b to e untouched.
        std::string out;
        const ProjectPtr month = on_disk();
        for (const EntryPtr& x : month->entries) out += x->status == Status::OK ? 'o' : x->status == Status::EXCLUDED ? 'x' : '.';
        return out;
    };
    const auto a = entry(QStringLiteral("a.pdf")), b = entry(QStringLiteral("b.pdf")), c = entry(QStringLiteral("c.pdf")),
               d = entry(QStringLiteral("d.pdf")), e = entry(QStringLiteral("e.pdf"));
    make_current({a, nullptr});
    double_click(ok, 10000);
    EXPECT_EQ(stored(), "o....");
    EXPECT_EQ(current().entry, b);
    EXPECT_EQ(s(b->status), "review");

    // Two clicks further apart than the double-click time: two receipts.
    click(ok, 20000);
    // The first click is released at 20020, and that is when the pane moves on. The second press
    // comes one millisecond after the double-click time counted from there, so it counts as a
    // click of its own and settles c after b.
    click(ok, 20000 + 20 + gap + 1);
    EXPECT_EQ(stored(), "ooo..");
    EXPECT_EQ(current().entry, d);

    // Another status button pressed right after the move does nothing; once
    // the time is over it acts.
    click(ok, 30000);
    EXPECT_EQ(stored(), "oooo.");
    ASSERT_EQ(current().entry, e);
    // Half the double-click time after the move, and on another button. The user cannot have read
    // the new receipt yet, so e must not be excluded.
    click(exclude, 30000 + 20 + gap / 2);
    EXPECT_EQ(stored(), "oooo.");
    EXPECT_EQ(current().entry, e);

    // A row chosen right after the move: the next click acts at once.
    a->status = QStringLiteral("review");
    b->status = QStringLiteral("review");
    make_current({a, nullptr});
    click(ok, 40000);
    ASSERT_EQ(current().entry, b);
    make_current({e, nullptr});
    // Just 20 ms after the move, well within the time. It still acts, because the user picked e
    // himself in the meantime.
    click(exclude, 40000 + 40);
    EXPECT_EQ(stored(), "o.oox");
    EXPECT_EQ(current().entry, b);

    // The pane changes between press and release: the click acts on the
    // receipt shown at the press.
    send(ok, QEvent::MouseButtonPress, 50000);
    make_current({d, nullptr});
    send(ok, QEvent::MouseButtonRelease, 50020);
    EXPECT_EQ(stored(), "oooox");
    EXPECT_EQ(current().entry, d);
}

TEST_F(Review, ReviewButtonKeepsTheCurrentReceipt) {
    // b has no account and so would count as open either way. The pane stays on it, because
    // sending a receipt to review does not finish it.
    open({receipt(QStringLiteral("a.pdf"), "review"), receipt(QStringLiteral("b.pdf"), "ok")});
    make_current({entry(QStringLiteral("b.pdf")), nullptr});
    belvaro::testing::click(status_button("review"));
    EXPECT_EQ(current().entry, entry(QStringLiteral("b.pdf")));
    EXPECT_EQ(s(on_disk()->entries[1]->status), "review");
}

TEST_F(Review, StatusButtonsWithoutACurrentReceiptChangeNothing) {
    every_status();
    const PendingPtr item = add_pending();
    const QByteArray before = read_all(page->project->state_file());
    for (const bool pending_current : {false, true}) {
        if (pending_current)
            make_current({nullptr, item});
        else
            table->setCurrentIndex(QModelIndex());
        // Clicks each of the four buttons for both situations. The file's bytes show that none of
        // them wrote anything, not even an unchanged month.
        for (const char* status : {"ok", "review", "excluded", "other_month"})
            belvaro::testing::click(status_button(status));
        EXPECT_EQ(read_all(page->project->state_file()), before) << pending_current;
        EXPECT_EQ(s(entry(QStringLiteral("review.pdf"))->status), "review") << pending_current;
    }
}

// ---- Closing bar ---------------------------------------------------------------------------

TEST_F(Review, CloseBarFollowsTheMonth) {
    // The theme is pinned for the duration of the test, because the colours compared below are
    // those of the light one.
    const belvaro::testing::ScopedLightTheme theme;
    struct Case {
        const char* what;
        // "ok-" is shorthand within this test for an ok receipt without account. It is translated
        // below and does not reach a receipt as a status.
        std::vector<const char*> statuses;  // each an ok receipt with account unless said otherwise
        bool pending;
        const char* closed_at;
        bool touched_after_close;
        const char* text;  // nullptr: hidden
        const char* state;
        bool next_shown;
        const char* button;
        bool enabled;
        const char* background;
    };
    const char* close = "Monat abschliessen →";
    // In the open case the receipt in review and the ok one without account make the 2 of the
    // text. Excluded, duplicate and other month's receipts do not hold up the closing. A month
    // with nothing but pending rows has no bar.
    const std::vector<Case> cases{
        {"pending", {"ok"}, true, "", false, "Belege werden noch gelesen …", "busy", false, close, false, "#F6F6F8"},
        {"open", {"ok", "review", "ok-"}, false, "", false,
         "Noch 2 Beleg(e) zu prüfen, bevor der Monat abgeschlossen werden kann.", "open", true, close, true, "#F6F6F8"},
        {"changed", {"ok"}, false, "2026-11-02T10:00:00", true,
         "Seit dem Abschluss geändert – Ausgabe bitte neu erzeugen.", "open", false, close, true, "#F6F6F8"},
        {"closed", {"ok"}, false, "2026-11-02T10:00:00", false, "✓ Monat abgeschlossen am 02.11.2026.", "done", false,
         "Abschluss ansehen →", true, "#EAF6EC"},
        {"ready", {"ok", "ok"}, false, "", false, "✓ Alle Belege geprüft – bereit zum Abschluss.", "ready", false, close,
         true, "#EAF6EC"},
        {"excluded", {"excluded", "duplicate", "other_month"}, false, "", false,
         "✓ Alle Belege geprüft – bereit zum Abschluss.", "ready", false, close, true, "#EAF6EC"},
        {"only pending", {}, true, "", false, nullptr, "", false, close, true, ""},
    };
    for (const Case& c : cases) {
        std::vector<EntryPtr> entries;
        int i = 0;
        for (const char* st : c.statuses) {
            const bool no_account = std::string_view(st) == "ok-";
            entries.push_back(receipt(QStringLiteral("r%1.pdf").arg(i++), no_account ? "ok" : st,
                                      no_account ? QString() : QStringLiteral("6640")));
        }
        ProjectPtr p = company->open_period(2026, 11);
        // The month is filled but not saved, since saving would overwrite the time of change set
        // two lines below.
        p->entries = entries;
        p->closed_at = QString::fromLatin1(c.closed_at);
        // The closing is on 2 November at 10:00: a change on the 3rd lies after it and makes the
        // month "changed", one on the 1st lies before it and leaves it closed.
        p->updated_at = c.touched_after_close ? QStringLiteral("2026-11-03T08:00:00") : QStringLiteral("2026-11-01T08:00:00");
        page->set_project(p, company);
        if (c.pending) add_pending();
        // Called by hand, because the pending row is put into the model behind the page's back.
        page->update_close_bar();
        if (!c.text) {
            EXPECT_FALSE(close_bar->isVisible()) << c.what;
            continue;
        }
        ASSERT_TRUE(close_bar->isVisible()) << c.what;
        EXPECT_EQ(s(close_label->text()), c.text) << c.what;
        EXPECT_EQ(s(close_bar->property("state").toString()), c.state) << c.what;
        EXPECT_EQ(b_next_open->isVisible(), c.next_shown) << c.what;
        EXPECT_EQ(s(b_close->text()), c.button) << c.what;
        EXPECT_EQ(b_close->isEnabled(), c.enabled) << c.what;
        const QImage shot = close_bar->grab().toImage();
        // One pixel at half the width, close to the lower edge, away from the text. It shows the
        // background as painted, so a style rule that does not take effect is noticed even when
        // the state property is right.
        EXPECT_EQ(s(shot.pixelColor(shot.width() / 2, shot.height() - 3).name(QColor::HexRgb).toUpper()),
                  c.background)
            << c.what;
    }
}

TEST_F(Review, CloseBarIsBusyWhileAnImportIsRead) {
    open({receipt(QStringLiteral("a.pdf"), "ok", QStringLiteral("6640"))});
    const QString pdf = tmp.path() + QStringLiteral("/neu.pdf");
    ASSERT_TRUE(QFile(pdf).open(QIODevice::WriteOnly));
    // The run's reader gives its receipt once it is let through.
    auto let_through = std::make_shared<std::atomic<bool>>(false);
    const EntryPtr read = receipt(QStringLiteral("neu.pdf"), "ok", QStringLiteral("6640"));
    // Takes out the empty hook from SetUp, so that the import starts its worker and the reader
    // given here runs.
    page->reading->start_worker_hook = nullptr;
    page->reading->reader = [let_through, read](const QString&, processor::TargetMonth, const DupeMap&, const QString&) {
        while (!*let_through) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return read;
    };
    page->import_paths({pdf});
    // The reader is still held back, so the row is certain to be pending while the bar is looked
    // at; no timing is involved.
    ASSERT_EQ(page->model->pending().size(), 1u);
    EXPECT_EQ(s(close_bar->property("state").toString()), "busy");
    EXPECT_FALSE(b_close->isEnabled());

    *let_through = true;
    // The result comes back from another thread, so the test has to wait for it. The bar is then
    // checked without a call to update it, which the page has to do on its own.
    ASSERT_TRUE(belvaro::testing::wait_until([&] { return page->model->pending().empty(); }));
    EXPECT_NE(s(close_bar->property("state").toString()), "busy");
    EXPECT_TRUE(b_close->isEnabled());
}

TEST_F(Review, StatusActionOnAClosedMonthShowsItChanged) {
    show_closed_month_of_one_receipt();
    EXPECT_EQ(s(close_bar->property("state").toString()), "done");
    select_entries({entry(QStringLiteral("a.pdf"))});
    // The receipt is already ok. Setting the same status again still writes the month and so
    // counts as a change after the closing.
    run_menu_entry(QStringLiteral("Als OK markieren"));
    EXPECT_EQ(s(close_label->text()), "Seit dem Abschluss geändert – Ausgabe bitte neu erzeugen.");
    EXPECT_TRUE(on_disk()->changed_since_close());
}

TEST_F(Review, AnEditOfAClosedMonthShowsItChangedAtOnce) {
    show_closed_month_of_one_receipt();
    ASSERT_EQ(s(close_bar->property("state").toString()), "done");
    // No save by the test follows. The label and the month file must both show the change right
    // after the edit, without waiting for the autosave.
    ASSERT_TRUE(type_cell(entry(QStringLiteral("a.pdf")), COL_NOTE, QStringLiteral("nachher")));
    EXPECT_EQ(s(close_label->text()), "Seit dem Abschluss geändert – Ausgabe bitte neu erzeugen.");
    EXPECT_TRUE(on_disk()->changed_since_close());
    EXPECT_EQ(s(on_disk()->entries.at(0)->note), "nachher");
}

}  // namespace
}  // namespace belvaro::ui
