// The window as a user sees it on a real X server, at its default size and
// in each interface language: the program is started as it starts for the
// user (language, theme, window) over a working folder with a month holding
// every receipt status, and every page and tab is visited — the setup card,
// the receipts page during and after a reading run, the closing page, each
// settings rubric with its tabs, the help. Each view is saved as a screenshot
// (BELVARO_LOOK_SHOTS, else "look-shots" beside the test program) for a
// person to look at, and inspected for cut texts, widgets lying over each
// other and characters no font draws. The standard buttons of the program's
// message boxes and dialogs speak the interface language.
#include "app.h"
#include "config.h"
#include "files.h"
#include "i18n.h"
#include "logging.h"
#include "look_inspect.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "processor.h"
#include "project.h"
#include "receipt_pages.h"
#include "ui/belege_model.h"
#include "ui/belege_page.h"
#include "ui/text_fit.h"
#include "ui/boxes.h"
#include "ui/main_window.h"
#include "ui/pages/settings_page.h"
#include "ui/settings_hub.h"
#include "ui/style.h"
#include "workspace/client.h"
#include "workspace/workspace.h"
#include "xcb_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <set>

namespace belvaro::xcbtest {
namespace {

std::string s(const QString& t) { return t.toStdString(); }

LocalTime april_morning() { return {QDate(2026, 4, 15), QTime(9, 30)}; }

// Spins the event loop until `done` holds or the time is up.
template <typename Pred>
bool wait_for(Pred done, int limit_ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// Lets layouts, style polish and paints settle.
void settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

// The reading seam: a receipt made from the file name, dated by it ("-feb"
// in the name: February, "-YYYY-MM": that month, either marked for another
// month as reading marks it; else March); files named in `hold` wait until
// released.
struct Reader {
    std::mutex m;
    std::condition_variable cv;
    std::set<QString> hold;

    EntryPtr read(const QString& path) {
        const QString name = QFileInfo(path).fileName();
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return !hold.count(name); });
        }
        auto e = std::make_shared<ReceiptEntry>(path);
        e->source_filename = name;
        e->vendor = QStringLiteral("Papeterie Zingg");
        e->brutto = 38.9;
        e->mwst_rate = 8.1;
        static const QRegularExpression dated(QStringLiteral("-(\\d{4}-\\d{2})\\.pdf$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpressionMatch month = dated.match(name);
        const bool february = name.contains(QStringLiteral("-feb"));
        e->date_iso = month.hasMatch() ? month.captured(1) + QStringLiteral("-12")
                      : february       ? QStringLiteral("2026-02-12")
                                       : QStringLiteral("2026-03-12");
        e->status = month.hasMatch() || february ? QString(Status::OTHER_MONTH) : QString(Status::OK);
        e->account = QStringLiteral("6500");
        return e;
    }
    void release() {
        {
            const std::lock_guard lock(m);
            hold.clear();
        }
        cv.notify_all();
    }
};

// Copies a folder shipped beside the test program into the sandboxed
// installation, sub-folders included.
void copy_tree(const QString& from, const QString& to) {
    ASSERT_TRUE(QDir().mkpath(to)) << s(to);
    const QDir src(from);
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir()) {
            copy_tree(fi.filePath(), target);
        } else if (!QFileInfo::exists(target)) {
            ASSERT_TRUE(QFile::copy(fi.filePath(), target)) << s(target);
        }
    }
}

// What the program finds beside itself: logo, images of the style sheet,
// chart templates, manual.
void install_shipped(const QString& bin) {
    for (const char* shipped : {"assets", "ui", "vorlagen", "docs"}) {
        const QString from = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(shipped);
        if (QFileInfo(from).isDir()) copy_tree(from, bin + QLatin1Char('/') + QLatin1String(shipped));
    }
}

// The texts of the standard buttons, as shown (without the shortcut mark).
QStringList button_texts(const QWidget* dialog) {
    QStringList out;
    for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        QString t = b->text();
        t.remove(QLatin1Char('&'));
        if (!t.isEmpty()) out << t;
    }
    out.sort();
    return out;
}

class Look : public XcbTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        XcbTest::SetUp();
        if (IsSkipped()) return;
        lang = QString::fromLatin1(GetParam());
        ASSERT_TRUE(tmp.isValid());
        // The style sheet is made once and names its images in the sandbox's
        // installation; this test's own installation finds the rest.
        install_shipped(exe_dir());
        ui::STYLESHEET();
        reset_paths_for_tests(belvaro::testing::installed_environment(tmp.path()));
        install_shipped(exe_dir());
        reset_config_for_tests();
        set_clock_for_tests(april_morning);
        shots = qEnvironmentVariable("BELVARO_LOOK_SHOTS");
        if (shots.isEmpty()) shots = QCoreApplication::applicationDirPath() + QStringLiteral("/look-shots");
        ASSERT_TRUE(QDir().mkpath(shots)) << s(shots);
        root = tmp.path() + QStringLiteral("/arbeit");
        // The program's own boxes are kept aside for the check of their
        // buttons; in the walk no box blocks.
        real_question = ui::set_question_box([this](QWidget*, const QString& title, const QString& text) {
            boxes << title + QStringLiteral("|") + text;
            return false;
        });
        real_warning = ui::set_warning_box(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + QStringLiteral("|") + text; });
        real_amount = ui::set_amount_dialog(
            [](QWidget*, const QString&, const QString&, double, double, double, int) { return std::nullopt; });
        old_info = ui::set_information_box(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + QStringLiteral("|") + text; });
        old_files = ui::set_open_files_dialog([](QWidget*, const QString&, const QString&) { return QStringList(); });
        old_file = ui::set_open_file_dialog([](QWidget*, const QString&, const QString&, bool) { return QString(); });
        old_folder = ui::set_folder_dialog([](QWidget*, const QString&, const QString&) { return QString(); });
    }
    void TearDown() override {
        if (IsSkipped() && lang.isEmpty()) return;
        reader.release();
        stop_logging();
        ui::set_question_box(real_question);
        ui::set_warning_box(real_warning);
        ui::set_amount_dialog(real_amount);
        ui::set_information_box(old_info);
        ui::set_open_files_dialog(old_files);
        ui::set_open_file_dialog(old_file);
        ui::set_folder_dialog(old_folder);
        set_clock_for_tests(nullptr);
        set_language(QStringLiteral("de"));
        belvaro::testing::restore_sandbox();
    }

    // A practice with one company and its March: a receipt of every status.
    void make_working_folder() {
        Workspace ws = Workspace::open(root);
        ws.firm_name = QStringLiteral("Treuhand Muster");
        ws.save();
        company = std::make_shared<Client>();
        company->id = QStringLiteral("acme");
        company->name = QStringLiteral("Acme AG");
        company->folder = root + QStringLiteral("/kunden/acme");
        company->accounts = {{QStringLiteral("6500"), QStringLiteral("Büromaterial")},
                             {QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                             {QStringLiteral("5820"), QStringLiteral("Verpflegung")}};
        company->category_map.set(QStringLiteral("Reise"), QStringLiteral("6640"));
        company->fx_rates.set(QStringLiteral("EUR"), 0.95);
        company->save();
        ProjectPtr march = company->open_period(2026, 3, ui::period_label(2026, 3));
        struct Row {
            const char* file;
            const char* vendor;
            double gross;
            const char* status;
        };
        const Row rows[] = {
            {"migros.pdf", "Migros Bern", 45.8, "ok"},
            {"adler.pdf", "Hotel Adler", 312.0, "review"},
            {"kiosk.pdf", "Kiosk Bahnhof", 4.2, "excluded"},
            {"coop.pdf", "Coop City", 18.35, "cross_month_dupe"},
            {"sbb.pdf", "SBB", 56.0, "other_month"},
            {"migros-2.pdf", "Migros Bern", 45.8, "duplicate"},
        };
        for (const Row& r : rows) {
            const QString path = tmp.path() + QStringLiteral("/scan/") + QString::fromLatin1(r.file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            fixtures::write_pages_pdf(path, {QString::fromUtf8(r.vendor) + QStringLiteral("\nTotal CHF 1.00")});
            auto e = std::make_shared<ReceiptEntry>(path);
            e->source_filename = QString::fromLatin1(r.file);
            e->vendor = QString::fromUtf8(r.vendor);
            e->brutto = r.gross;
            e->date_iso = QStringLiteral("2026-03-09");
            e->mwst_rate = 8.1;
            e->status = QString::fromLatin1(r.status);
            e->account = QStringLiteral("6500");
            e->category = QStringLiteral("Büro");
            march->entries.push_back(e);
        }
        march->entries[1]->category = QStringLiteral("Übernachtung");
        march->entries[1]->currency = QStringLiteral("EUR");
        march->entries[1]->fx_rate = 0.95;
        march->entries[1]->review_reasons = {QStringLiteral("Datum prüfen")};
        march->save();
        get_config().workspace_dir = root;
        get_config().last_client = company->id;
    }

    // Starts the program as the user does and walks it in `walk`.
    void start(const std::function<void(ui::MainWindow&)>& walk) {
        get_config().language = lang;
        get_config().save();
        StartupHooks hooks;
        hooks.make_application = [](int&, char**) { return std::shared_ptr<QApplication>(qApp, [](QApplication*) {}); };
        hooks.before_event_loop = [&](ui::MainWindow& w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
            settle();
            EXPECT_EQ(w.size(), QSize(1440, 880));
            walk(w);
            QTimer::singleShot(0, &w, [&w] { w.close(); });
        };
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { qApp->exit(7); });
        guard.start(120000);
        int argc = 1;
        char name[] = "belvaro";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(run(argc, argv, hooks), 0);
    }

    // Saves the view and notes what is wrong with it.
    void look(ui::MainWindow& w, const QString& view) {
        settle();
        const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(shots, lang).arg(++shot_no, 2, 10, QLatin1Char('0')).arg(view);
        EXPECT_TRUE(w.grab().save(file)) << s(file);
        LookRules rules;
        rules.fixed_columns = [](const QWidget* table) {
            return table->objectName() == QStringLiteral("BelegeTable") ? QList<int>{ui::COL_STATUS} : QList<int>{};
        };
        for (const QString& f : inspect_window(&w, rules)) faults << view + QStringLiteral(": ") + f;
    }

    void walk_settings(ui::MainWindow& w) {
        w.go(ui::PAGE_SETTINGS);
        for (int row = 0; row < w.hub->list->count(); ++row) {
            w.hub->list->setCurrentRow(row);
            settle();
            QWidget* page = w.hub->stack->currentWidget();
            const QString rubric = page->objectName().isEmpty() ? QString::number(row) : page->objectName();
            bool tabbed = false;
            for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
                if (!tabs->isVisibleTo(&w)) continue;
                tabbed = true;
                for (int t = 0; t < tabs->count(); ++t) {
                    tabs->setCurrentIndex(t);
                    look(w, QStringLiteral("settings-%1-%2").arg(rubric).arg(t));
                }
            }
            if (!tabbed) look(w, QStringLiteral("settings-") + rubric);
        }
    }

    // Runs a real box or dialog of the program and reads its buttons.
    template <typename Show>
    QStringList buttons_of(Show show) {
        QStringList seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = button_texts(dialog);
            dialog->grab().save(QStringLiteral("%1/%2-%3-box.png").arg(shots, lang).arg(++shot_no, 2, 10, QLatin1Char('0')));
            dialog->reject();
        });
        poll.start(20);
        show();
        return seen;
    }

    QString lang;
    QTemporaryDir tmp;
    QString root, shots;
    int shot_no = 0;
    ClientPtr company;
    Reader reader;
    QStringList faults, boxes;
    ui::QuestionBoxFn real_question;
    ui::WarningBoxFn real_warning;
    ui::AmountFn real_amount;
    ui::InformationBoxFn old_info;
    ui::OpenFilesFn old_files;
    ui::OpenFileFn old_file;
    ui::FolderDialogFn old_folder;
};

TEST_P(Look, TheSetupCardShowsItsTextsWholeAndDrawn) {
    start([&](ui::MainWindow& w) {
        ASSERT_EQ(w.root_stack->currentIndex(), 0);
        look(w, QStringLiteral("setup"));
    });
    EXPECT_TRUE(faults.isEmpty()) << s(faults.join(QLatin1Char('\n')));
}

TEST_P(Look, EveryPageAndTabShowsItsTextsWholeAndDrawn) {
    make_working_folder();
    start([&](ui::MainWindow& w) {
        ASSERT_EQ(w.root_stack->currentIndex(), 1);
        ASSERT_TRUE(w.project);
        ASSERT_EQ(w.project->entries.size(), 6u);
        ui::BelegePage* page = w.belege;
        page->show_next_open();
        look(w, QStringLiteral("belege"));

        // The drop-down list of a VAT cell opens as wide as its widest rate.
        const QModelIndex vat = page->proxy->index(0, ui::COL_VAT);
        page->table->setCurrentIndex(vat);
        page->table->edit(vat);
        auto* editor = page->table->findChild<QComboBox*>(QStringLiteral("ComboEditor"));
        ASSERT_TRUE(editor);
        ASSERT_TRUE(wait_for([&] { return editor->view()->isVisible(); }));
        settle();
        editor->view()->window()->grab().save(
            QStringLiteral("%1/%2-%3-belege-vat-list.png").arg(shots, lang).arg(++shot_no, 2, 10, QLatin1Char('0')));
        const int widest = editor->view()->sizeHintForColumn(0);
        if (widest > editor->view()->viewport()->width())
            faults << QStringLiteral("belege: the VAT list is %1 px wide, its widest item needs %2")
                          .arg(editor->view()->viewport()->width())
                          .arg(widest);
        editor->hidePopup();
        QTest::keyClick(editor, Qt::Key_Escape);
        settle();

        // A run: one file being read, one waiting, then one receipt of
        // February filed there.
        const QString a = tmp.path() + QStringLiteral("/neu/zingg.pdf");
        const QString b = tmp.path() + QStringLiteral("/neu/zingg-feb.pdf");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(a).absolutePath()));
        fixtures::write_pages_pdf(a, {QStringLiteral("Zingg")});
        fixtures::write_pages_pdf(b, {QStringLiteral("Zingg")});
        reader.hold = {QStringLiteral("zingg.pdf")};
        page->reader = [this](const QString& path, processor::TargetMonth, const DupeMap&, const QString&) {
            return reader.read(path);
        };
        page->import_paths({a, b});
        ASSERT_TRUE(wait_for([&] { return page->model->pending().size() == 2u &&
                                          page->model->pending().front()->state == ui::PENDING_READING; }));
        ASSERT_TRUE(page->progress->isVisible());
        look(w, QStringLiteral("belege-run"));
        reader.release();
        ASSERT_TRUE(wait_for([&] { return !page->_running; }));
        ASSERT_TRUE(page->progress_label->isVisible());
        look(w, QStringLiteral("belege-done"));

        w.open_closing();
        ASSERT_EQ(w.pages->currentIndex(), ui::PAGE_CLOSING);
        look(w, QStringLiteral("closing"));
        walk_settings(w);
        w.go(ui::PAGE_HELP);
        look(w, QStringLiteral("help"));
    });
    EXPECT_TRUE(faults.isEmpty()) << s(faults.join(QLatin1Char('\n')));
}

// The top bar keeps its height through a reading run whose end text names
// many months: the table stays where it was (the month has more than three
// rows, so the drop hint stays hidden), and the end text is shown on one
// line, whole or shortened with its whole text as the tooltip.
TEST_P(Look, TheTableStaysInPlaceThroughAReadingRun) {
    make_working_folder();
    start([&](ui::MainWindow& w) {
        ui::BelegePage* page = w.belege;
        ASSERT_GT(page->model->rowCount(), 3);
        const auto table_top = [&] { return page->table->mapTo(&w, QPoint(0, 0)).y(); };
        settle();
        const int before = table_top();
        QStringList files;
        for (const char* month : {"2022-09", "2023-01", "2024-05", "2025-11", "2026-01", "2026-02"}) {
            files << tmp.path() + QStringLiteral("/viele/zingg-") + QLatin1String(month) + QStringLiteral(".pdf");
            ASSERT_TRUE(QDir().mkpath(QFileInfo(files.back()).absolutePath()));
            fixtures::write_pages_pdf(files.back(), {QStringLiteral("Zingg")});
        }
        reader.hold = {QFileInfo(files.front()).fileName()};
        page->reader = [this](const QString& path, processor::TargetMonth, const DupeMap&, const QString&) {
            return reader.read(path);
        };
        page->import_paths(files);
        ASSERT_TRUE(wait_for([&] { return !page->model->pending().empty() &&
                                          page->model->pending().front()->state == ui::PENDING_READING; }));
        settle();
        EXPECT_TRUE(page->progress->isVisible());
        EXPECT_EQ(table_top(), before) << "while reading";
        reader.release();
        ASSERT_TRUE(wait_for([&] { return !page->_running; }));
        settle();
        EXPECT_EQ(table_top(), before) << "after the run";
        ASSERT_TRUE(page->progress_label->isVisible());
        const QString whole = page->progress_label->full_text();
        EXPECT_TRUE(whole.contains(QStringLiteral("2022")) && whole.contains(QStringLiteral("2026"))) << s(whole);
        const QString shown = page->progress_label->text();
        if (shown != whole) {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << s(shown);
            EXPECT_EQ(s(page->progress_label->toolTip()), s(whole));
        }
        look(w, QStringLiteral("belege-many-months"));
        page->progress_label->hide();  // as the end text's timer hides it
        settle();
        EXPECT_EQ(table_top(), before) << "after the end text";
    });
    EXPECT_TRUE(faults.isEmpty()) << s(faults.join(QLatin1Char('\n')));
}

TEST_P(Look, StandardButtonsOfBoxesAndDialogsSpeakTheInterfaceLanguage) {
    struct Expected {
        const char* lang;
        QStringList yes_no, ok, ok_cancel;
    };
    const Expected table[] = {
        {"de", {"Ja", "Nein"}, {"OK"}, {"Abbrechen", "OK"}},
        {"en", {"No", "Yes"}, {"OK"}, {"Cancel", "OK"}},
    };
    start([&](ui::MainWindow& w) {
        for (const Expected& e : table) {
            if (lang != QLatin1String(e.lang)) continue;
            EXPECT_EQ(buttons_of([&] { real_question(&w, QStringLiteral("?"), QStringLiteral("Frage")); }), e.yes_no);
            EXPECT_EQ(buttons_of([&] { real_warning(&w, QStringLiteral("!"), QStringLiteral("Warnung")); }), e.ok);
            EXPECT_EQ(buttons_of([&] { real_amount(&w, QStringLiteral("#"), QStringLiteral("Betrag"), 1, 0, 10, 2); }),
                      e.ok_cancel);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, Look, ::testing::Values("de", "en"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace belvaro::xcbtest
