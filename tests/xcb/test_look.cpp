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
#include "ui/pdf_view.h"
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
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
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
        old_files = ui::set_open_files_dialog(
            [](QWidget*, const QString&, const QString&, const QString&) { return QStringList(); });
        old_file = ui::set_open_file_dialog(
            [](QWidget*, const QString&, const QString&, bool, const QString&) { return QString(); });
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

    // Imports one receipt dated in each month ("YYYY-MM") and returns while
    // the first is being read (it waits until the reader is released).
    void read_dated(ui::BelegePage* page, std::initializer_list<const char*> months) {
        QStringList files;
        for (const char* month : months) {
            files << tmp.path() + QStringLiteral("/datiert/zingg-") + QLatin1String(month) + QStringLiteral(".pdf");
            ASSERT_TRUE(QDir().mkpath(QFileInfo(files.back()).absolutePath()));
            fixtures::write_pages_pdf(files.back(), {QStringLiteral("Zingg")});
        }
        reader.hold = {QFileInfo(files.front()).fileName()};
        page->reading->reader = [this](const QString& path, processor::TargetMonth, const DupeMap&, const QString&) {
            return reader.read(path);
        };
        page->import_paths(files);
        ASSERT_TRUE(wait_for([&] { return !page->model->pending().empty() &&
                                          page->model->pending().front()->state == ui::PENDING_READING; }));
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
        page->reading->reader = [this](const QString& path, processor::TargetMonth, const DupeMap&, const QString&) {
            return reader.read(path);
        };
        page->import_paths({a, b});
        ASSERT_TRUE(wait_for([&] { return page->model->pending().size() == 2u &&
                                          page->model->pending().front()->state == ui::PENDING_READING; }));
        ASSERT_TRUE(page->progress->isVisible());
        look(w, QStringLiteral("belege-run"));
        reader.release();
        ASSERT_TRUE(wait_for([&] { return !page->reading->_running; }));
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
        ASSERT_NO_FATAL_FAILURE(read_dated(page, {"2022-09", "2023-01", "2024-05", "2025-11", "2026-01", "2026-02"}));
        settle();
        EXPECT_TRUE(page->progress->isVisible());
        EXPECT_EQ(table_top(), before) << "while reading";
        reader.release();
        ASSERT_TRUE(wait_for([&] { return !page->reading->_running; }));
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

// The reading run's texts have a line of their own, as wide as the page: the
// estimate and an end text naming three months show whole, and the table
// stays where it was before, while and after they show.
TEST_P(Look, TheReadingRunsTextsShowWholeAndTheTableStaysInPlace) {
    make_working_folder();
    start([&](ui::MainWindow& w) {
        ui::BelegePage* page = w.belege;
        const auto table_top = [&] { return page->table->mapTo(&w, QPoint(0, 0)).y(); };
        const auto whole = [&](const char* what) {
            ui::ElidedLabel* label = page->progress_label;
            EXPECT_TRUE(label->isVisible()) << what;
            EXPECT_EQ(s(label->text()), s(label->full_text())) << what;
            EXPECT_TRUE(label->toolTip().isEmpty()) << what;
            const int need = QFontMetrics(label->font()).horizontalAdvance(label->full_text());
            EXPECT_LE(need, label->contentsRect().width()) << what;
        };
        settle();
        const int before = table_top();

        // A run of 48 files, 12 read in 13.4 s: about 40 s left.
        page->reading->_total = 48;
        page->reading->_done = 12;
        page->reading->_started = 0.0;
        page->reading->clock = [] { return 13.4; };
        page->progress->show();
        page->progress_label->show();
        page->_update_progress();
        settle();
        EXPECT_EQ(s(page->progress_label->full_text()),
                  lang == QLatin1String("de") ? "12 / 48 gelesen – noch ca. 40 s" : "12 / 48 read – about 40 s left");
        whole("estimate");
        EXPECT_EQ(table_top(), before) << "while the estimate shows";
        look(w, QStringLiteral("belege-estimate"));
        page->reading->clock = nullptr;
        page->reading->_total = page->reading->_done = 0;
        page->progress->hide();
        page->progress_label->hide();

        // Three receipts, each filed into another month.
        ASSERT_NO_FATAL_FAILURE(read_dated(page, {"2026-08", "2026-09", "2026-11"}));
        settle();
        whole("progress");
        EXPECT_EQ(table_top(), before) << "while reading";
        reader.release();
        ASSERT_TRUE(wait_for([&] { return !page->reading->_running; }));
        settle();
        EXPECT_EQ(s(page->progress_label->full_text()),
                  lang == QLatin1String("de")
                      ? "3 Belege gelesen – Belege aus anderen Monaten verteilt: 1 nach August 2026, 1 nach "
                        "September 2026, 1 nach November 2026"
                      : "3 receipts read – Receipts from other months filed: 1 to August 2026, 1 to September "
                        "2026, 1 to November 2026");
        whole("end text");
        EXPECT_EQ(table_top(), before) << "while the end text shows";
        look(w, QStringLiteral("belege-three-months"));
    });
    EXPECT_TRUE(faults.isEmpty()) << s(faults.join(QLatin1Char('\n')));
}

// A file name of the closing page stays on one line; where its column is too
// narrow for it, it ends with "…" and its tooltip is the whole name.
TEST_P(Look, TheClosingPageShowsALongFileNameOnOneLine) {
    make_working_folder();
    company->accounts.push_back({QStringLiteral("6700"), QStringLiteral("Übriger Betriebsaufwand")});
    company->save();
    {
        ProjectPtr march = company->open_period(2026, 3, ui::period_label(2026, 3));
        march->entries[0]->account = QStringLiteral("6700");
        march->save();
    }
    start([&](ui::MainWindow& w) {
        w.open_closing();
        ASSERT_EQ(w.pages->currentIndex(), ui::PAGE_CLOSING);
        settle();
        auto* table = w.findChild<QTableWidget*>(QStringLiteral("ClosingTable"));
        ASSERT_TRUE(table);
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 6) && table->item(r, 6)->text().startsWith(QStringLiteral("6700_"))) row = r;
        ASSERT_GE(row, 0);
        const QString name = table->item(row, 6)->text();
        EXPECT_EQ(s(name), "6700_Übriger-Betriebsaufwand_2026-03.pdf");
        const QFontMetrics fm(table->font());
        const QRect cell = table->visualRect(table->model()->index(row, 6));
        QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(table->viewport(), &help);
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        if (fm.horizontalAdvance(name) + 12 > table->columnWidth(6))
            EXPECT_EQ(s(tip), s(name)) << "shortened, whole in the tooltip";
        else
            EXPECT_EQ(s(tip), "") << "whole";
        look(w, QStringLiteral("closing-long-name"));
        QToolTip::hideText();
    });
    EXPECT_TRUE(faults.isEmpty()) << s(faults.join(QLatin1Char('\n')));
}

// The preview's buttons stay where they are from one receipt to the next,
// for a short file name, one of 40 characters and a longer one, and after a
// month switch; the name is shortened at its end where the row lacks room,
// with the whole name as its tooltip, and the table keeps its width.
TEST_P(Look, ThePreviewsButtonsStayPutForFileNamesOfAnyLength) {
    make_working_folder();
    const QStringList names{QStringLiteral("a.pdf"), QStringLiteral("2026-03-14_Restaurant-Loewen_Q-00471.pdf"),
                            QStringLiteral("2026-03-14_Restaurant-Zum-Loewen_Quittung-004711-Beilage-2.pdf")};
    ASSERT_EQ(names[1].size(), 40);
    {
        ProjectPtr march = company->open_period(2026, 3, ui::period_label(2026, 3));
        for (const QString& name : names) {
            const QString path = tmp.path() + QStringLiteral("/scan/") + name;
            fixtures::write_pages_pdf(path, {QStringLiteral("Restaurant Zum Löwen\nTotal CHF 1.00")});
            auto e = std::make_shared<ReceiptEntry>(path);
            e->source_filename = name;
            e->vendor = QStringLiteral("Restaurant Zum Löwen");
            e->brutto = 88.0;
            e->date_iso = QStringLiteral("2026-03-14");
            e->mwst_rate = 8.1;
            e->status = QString(Status::OK);
            e->account = QStringLiteral("6500");
            march->entries.push_back(e);
        }
        march->save();
    }
    start([&](ui::MainWindow& w) {
        ui::BelegePage* page = w.belege;
        const auto receipt = [&](const QString& name) -> EntryPtr {
            for (const EntryPtr& e : page->model->entries())
                if (e->source_filename == name) return e;
            return nullptr;
        };
        const auto buttons = [&] {
            QList<QPoint> at;
            for (const char* name : {"zoom_out", "zoom_in", "zoom_fit", "zoom_actual"}) {
                auto* b = page->preview->findChild<QWidget*>(QLatin1String(name));
                at << (b ? b->mapTo(&w, QPoint(0, 0)) : QPoint(-1, -1));
            }
            return at;
        };
        const auto choose = [&](const QString& name) {
            const EntryPtr e = receipt(name);
            ASSERT_TRUE(e) << s(name);
            page->_select_entry(e);
            settle();
            ASSERT_EQ(s(page->preview->name_label->full_text()), s(name));
        };
        ASSERT_NO_FATAL_FAILURE(choose(names[0]));
        const QList<QPoint> before = buttons();
        const int table_width = page->table->width();
        for (const QString& name : {names[1], names[2], names[0], names[2]}) {
            SCOPED_TRACE(s(name));
            ASSERT_NO_FATAL_FAILURE(choose(name));
            EXPECT_EQ(buttons(), before);
            EXPECT_EQ(page->table->width(), table_width);
            ui::ElidedLabel* label = page->preview->name_label;
            const QRect row = page->preview->rect();
            EXPECT_TRUE(row.contains(label->geometry())) << "the name stays inside the preview";
            if (label->text() != name) {
                EXPECT_TRUE(label->text().endsWith(QStringLiteral("…"))) << s(label->text());
                EXPECT_EQ(s(label->toolTip()), s(name));
            }
            // The pane's title likewise: the status chip and the form stay inside the pane.
            EXPECT_EQ(s(page->pane->d_file->full_text()), s(name));
            QWidget* pane = page->pane->viewport();
            for (QWidget* inside : {static_cast<QWidget*>(page->pane->d_status), page->pane->form, page->pane->status_row}) {
                const QRect at(inside->mapTo(pane, QPoint(0, 0)), inside->size());
                EXPECT_LE(at.right(), pane->width()) << s(inside->objectName());
            }
        }
        EXPECT_NE(s(page->preview->name_label->text()), s(names[2])) << "the longest name is shortened";
        look(w, QStringLiteral("belege-long-file-name"));

        w._on_period_picked(2026, 4);
        settle();
        EXPECT_EQ(buttons(), before) << "another month";
        EXPECT_EQ(page->table->width(), table_width);
        w._on_period_picked(2026, 3);
        settle();
        ASSERT_NO_FATAL_FAILURE(choose(names[2]));
        EXPECT_EQ(buttons(), before) << "back in March";
        EXPECT_EQ(page->table->width(), table_width);
    });
    EXPECT_TRUE(faults.isEmpty()) << s(faults.join(QLatin1Char('\n')));
}

// Dark pixels of the image in `r`: where an arrow is drawn.
QList<QPoint> dark_pixels(const QImage& image, const QRect& r) {
    QList<QPoint> out;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 160) out << QPoint(x, y);
    return out;
}

// Which way the arrow in these pixels points: up when its upper half lies
// nearer its middle than its lower half (a "^"), down for a "v".
int points(const QList<QPoint>& arrow) {
    if (arrow.isEmpty()) return 0;
    QRect box;
    for (const QPoint& p : arrow) box |= QRect(p, QSize(1, 1));
    double upper = 0, lower = 0;
    int n_upper = 0, n_lower = 0;
    const double mid_x = box.left() + (box.width() - 1) / 2.0, mid_y = box.top() + (box.height() - 1) / 2.0;
    for (const QPoint& p : arrow) {
        (p.y() < mid_y ? upper : lower) += std::abs(p.x() - mid_x);
        ++(p.y() < mid_y ? n_upper : n_lower);
    }
    if (!n_upper || !n_lower) return 0;
    return upper / n_upper < lower / n_lower ? +1 : -1;
}

// A spin box with step buttons shows an up and a down arrow in buttons of
// their own under the application's style; one without shows none.
TEST_P(Look, ASpinBoxWithStepButtonsDrawsItsArrows) {
    start([&](ui::MainWindow& w) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* stepped = new QDoubleSpinBox();
        stepped->setDecimals(2);
        stepped->setValue(2.5);
        auto* plain = new QDoubleSpinBox();
        plain->setButtonSymbols(QAbstractSpinBox::NoButtons);
        plain->setValue(2.5);
        layout->addWidget(stepped);
        layout->addWidget(plain);
        host.resize(260, 100);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        settle();
        const QImage image = stepped->grab().toImage();
        host.grab().save(QStringLiteral("%1/%2-%3-spin-box.png").arg(shots, lang).arg(++shot_no, 2, 10, QLatin1Char('0')));
        QStyleOptionSpinBox opt;
        opt.initFrom(stepped);
        opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        opt.buttonSymbols = stepped->buttonSymbols();
        opt.frame = stepped->hasFrame();
        opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect up = stepped->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, stepped);
        const QRect down = stepped->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxDown, stepped);
        EXPECT_GE(up.height(), 10) << "not squashed";
        EXPECT_GE(down.height(), 10) << "not squashed";
        EXPECT_GE(up.width(), 14);
        EXPECT_FALSE(up.intersects(down));
        const QList<QPoint> up_arrow = dark_pixels(image, up.adjusted(2, 2, -2, -2));
        const QList<QPoint> down_arrow = dark_pixels(image, down.adjusted(2, 2, -2, -2));
        EXPECT_GE(up_arrow.size(), 5) << "an up arrow is drawn";
        EXPECT_GE(down_arrow.size(), 5) << "a down arrow is drawn";
        EXPECT_EQ(points(up_arrow), +1) << "the up arrow points up";
        EXPECT_EQ(points(down_arrow), -1) << "the down arrow points down";
        // Where the other box would have its buttons, only its text and frame.
        const QImage plain_image = plain->grab().toImage();
        EXPECT_TRUE(dark_pixels(plain_image, up.adjusted(2, 2, -2, -2)).isEmpty());
        EXPECT_TRUE(dark_pixels(plain_image, down.adjusted(2, 2, -2, -2)).isEmpty());
        (void)w;
    });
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
