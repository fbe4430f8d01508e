/*
 * Exercises start-up and error reporting in two ways: inside the test process through belvaro::run
 * and its hooks, and by launching the built program as a child process. The fixture moves the
 * program's paths into a temporary folder, gathers log entries in a ring buffer and swaps the
 * message boxes for recorders, so no dialogue waits for a click. Those replacements are
 * process-wide state and must be undone after a test, or they would point into a destroyed
 * fixture. The child tests can see just the exit status, the output and the files left on disk,
 * and judge by these.
 */
#include "app.h"

#include "config.h"
#include "i18n.h"
#include "log.h"
#include "logging.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "ui/main_window.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/period_owner.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <stdexcept>
#include <thread>

using belvaro::ui::MainWindow;

namespace {

// A file that cannot be opened reads as empty. The polling for a log that does not exist yet
// relies on this, but a caller cannot tell a missing file from an empty one.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders and replaces any earlier content. The file is closed on return, so a
// program started next sees the full bytes. A failed ASSERT leaves this helper, not the calling
// test, which goes on with the failure recorded.
void write_file(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Box {
    QString title, text;
};
// Whether the parent was the visible main window is stored as a plain bool at the time of the
// call, because that window may be destroyed before a test looks at the record.
struct Warning {
    bool over_main_window;  // its parent is the main window, visible at that moment
    QString title, text;
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The paths are redirected before anything else, so that log and settings land below the
        // temporary folder.
        use(belvaro::testing::installed_environment(tmp.path()));
        // The buffer holds the latest 64 entries of any level. It works without a log file, so
        // entries can be checked even when the log folder cannot be made.
        capture = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        belvaro::log::add_sink(capture);
        // The recorder refers to this fixture, so the previous function is kept and put back in
        // TearDown. The box is recorded before on_box runs, so it already counts while on_box
        // keeps it open.
        old_box = belvaro::set_critical_box([this](const QString& title, const QString& text) {
            boxes.push_back({title, text});
            if (on_box) on_box();
        });
        // The cast gives null for a missing parent or another kind of widget, and the record then
        // says false.
        old_warning = belvaro::ui::set_warning_box([this](QWidget* parent, const QString& title, const QString& text) {
            auto* window = qobject_cast<MainWindow*>(parent);
            warnings.push_back({window && window->isVisible(), title, text});
        });
    }
    void TearDown() override {
        // Logging stops while the temporary folder still exists, since the log file lies inside it
        // and the folder goes away with the fixture.
        belvaro::stop_logging();
        belvaro::log::remove_sink(capture);
        belvaro::set_critical_box(old_box);
        belvaro::ui::set_warning_box(old_warning);
        // A test may have switched the language through its settings file. The next one expects
        // German texts.
        belvaro::set_language(QStringLiteral("de"));
        belvaro::testing::restore_sandbox();
    }

    // Resets paths and settings together, so that no settings from the previous environment remain
    // in use. Changes made to the settings by hand must come after this call, because the reset
    // discards them.
    void use(const belvaro::platform::Environment& env) {
        belvaro::reset_paths_for_tests(env);
        belvaro::reset_config_for_tests();
    }

    // The data folder of the installed environment above.
    QString data() const { return tmp.path() + QStringLiteral("/home/.local/share/ORVANT/Belvaro"); }
    QString log_path() const { return data() + QStringLiteral("/Logs/belvaro.log"); }

    // Runs start-up on the test's own application object. Unless the test
    // says otherwise, the window is closed as soon as the event loop runs.
    int start(belvaro::StartupHooks hooks = {}) {
        // Qt allows one application object per process, and the test main already owns it. The
        // empty deleter lets belvaro::run hold and release the pointer without destroying that
        // object.
        hooks.make_application = [](int&, char**) {
            return std::shared_ptr<QApplication>(qApp, [](QApplication*) {});
        };
        // A hook given by the test is kept, and must then close the window itself. The zero timer
        // closes the window from inside the event loop, as closing it earlier would come before
        // there is a loop to end. With the window as its context, the timer does nothing once the
        // window is gone.
        if (!hooks.before_event_loop) {
            hooks.before_event_loop = [](MainWindow& w) { QTimer::singleShot(0, &w, [&w] { w.close(); }); };
        }
        // A loop that does not end on its own gives 7 instead of hanging.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { qApp->exit(7); });
        // Ten seconds, after which the run ends with 7, a status different from the 0 and 1 that
        // the tests expect.
        guard.start(10000);
        int argc = 1;
        // argv needs writable characters and a closing null pointer, hence the array instead of a
        // string literal.
        char name[] = "belvaro";
        char* argv[] = {name, nullptr};
        return belvaro::run(argc, argv, hooks);
    }

    // Gives the captured entries of one level, oldest first, as "logger: message". Time and level
    // are left out, so tests can compare the text exactly. The strings are copies and stay valid
    // when the buffer moves on.
    std::vector<std::string> entries(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (const auto& m : capture->last_raw())
            if (m.level == level) out.emplace_back(std::string(m.logger_name.data(), m.logger_name.size()) + ": " +
                                                   std::string(m.payload.data(), m.payload.size()));
        return out;
    }

    QTemporaryDir tmp;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> capture;
    std::vector<Box> boxes;
    std::vector<Warning> warnings;
    // Runs while a critical box counts as open, which lets a test raise a further error at that
    // moment. Empty means that the box closes at once.
    std::function<void()> on_box;
    belvaro::CriticalBoxFn old_box;
    belvaro::ui::WarningBoxFn old_warning;
};

}  // namespace

TEST_F(Startup, RunsInOrderLogsTheStartLineAndEndsWithZeroWhenTheWindowCloses) {
    // An existing line shows whether start-up appends to the log: it must still be the first line
    // afterwards.
    write_file(log_path(), "earlier run\n");
    std::vector<std::string> steps;
    belvaro::StartupHooks hooks;
    hooks.init_recognizer = [&] {
        steps.push_back("recognizer");
        // These checks sit inside the hook because they concern the state at this step. After the
        // run they could not show that names and theme were set before the recogniser.
        EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Belvaro");
        EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "ORVANT GmbH");
        EXPECT_FALSE(qApp->styleSheet().isEmpty());  // the theme comes before the recogniser
    };
    hooks.make_window = [&] {
        steps.push_back("window");
        return std::make_unique<MainWindow>();
    };
    // This hook takes the place of the default one, so it has to close the window too. Otherwise
    // the guard timer would end the run with 7.
    hooks.before_event_loop = [&](MainWindow& w) {
        steps.push_back(w.isVisible() ? "shown" : "hidden");
        QTimer::singleShot(0, &w, [&w] { w.close(); });
    };
    EXPECT_EQ(start(hooks), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"recognizer", "window", "shown"}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(warnings.empty());  // no start-up notes, no box

    const QStringList lines = QString::fromUtf8(read_all(log_path())).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), "earlier run");
    // Matches the changing head of a log line: time with milliseconds after a comma, level and
    // logger name.
    const QRegularExpression first(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} (INFO|WARNING|ERROR|CRITICAL) [a-z_]+: )"));
    const auto m = first.match(lines[1]);
    ASSERT_TRUE(m.hasMatch()) << lines[1].toStdString();
    // The match ends just behind the logger name, so stepping back by the length of "belvaro: "
    // keeps that name in the comparison while time and level fall away. A different logger name
    // would therefore fail here.
    EXPECT_EQ(lines[1].mid(m.capturedLength(0) - QStringLiteral("belvaro: ").size()).toStdString(),
              "belvaro: Start Belvaro 6.4.0 · portable=False · Daten=" + QDir::toNativeSeparators(data()).toStdString());
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QLatin1String("INFO belvaro: Hauptfenster angezeigt")));
    EXPECT_EQ(belvaro::current_log_path().toStdString(), log_path().toStdString());
}

TEST_F(Startup, ErrorWhileTheWindowIsBuiltShowsOneBoxAndEndsWithOne) {
    // The settings must be in place before start-up reads them. English is chosen to show that the
    // box follows the setting.
    write_file(data() + QStringLiteral("/config.json"), R"({"language": "en"})");
    belvaro::StartupHooks hooks;
    QPointer<MainWindow> built;
    hooks.make_window = [&]() -> std::unique_ptr<MainWindow> {
        auto w = std::make_unique<MainWindow>();
        // The pointer is noted before the throw. Unwinding then destroys the window through its
        // unique_ptr, and the QPointer turns null by itself.
        built = w.get();
        throw std::runtime_error("Fenster kaputt");
    };
    EXPECT_EQ(start(hooks), 1);
    EXPECT_TRUE(built.isNull());  // no window is left
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title.toStdString(), "Belvaro");
    EXPECT_EQ(boxes[0].text.toStdString(),
              "Unexpected error: Fenster kaputt\n\nYour data is saved. Details in the log:\n" +
                  QDir::toNativeSeparators(log_path()).toStdString());
    const auto critical = entries(spdlog::level::critical);
    ASSERT_EQ(critical.size(), 1u);
    // A search from the back limited to position 0 succeeds only if the entry starts with this
    // text.
    EXPECT_EQ(critical[0].rfind("belvaro: Unbehandelter Fehler:\n", 0), 0u) << critical[0];  // log stays German
    EXPECT_NE(critical[0].find("std::runtime_error: Fenster kaputt\n"), std::string::npos) << critical[0];
    EXPECT_TRUE(QString::fromUtf8(read_all(log_path())).contains(QLatin1String("CRITICAL belvaro: Unbehandelter Fehler:\n")));
}

TEST_F(Startup, WithoutALogFolderStartUpGoesOnAndTheBoxNamesThePathTheLogWouldHave) {
    // A plain file occupies the folder's name, so the log folder cannot be created.
    write_file(data() + QStringLiteral("/Logs"), "a file where the folder must be");
    belvaro::StartupHooks hooks;
    // The missing log alone does not stop start-up. This second failure is what brings up the box
    // and the exit status 1.
    hooks.make_window = []() -> std::unique_ptr<MainWindow> { throw std::logic_error("später Fehler"); };
    EXPECT_EQ(start(hooks), 1);
    // No log file is open, so the current path is empty, although the box still names the intended
    // one.
    EXPECT_EQ(belvaro::current_log_path().toStdString(), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8("Unerwarteter Fehler: später Fehler\n\n")));
    EXPECT_TRUE(boxes[0].text.endsWith(QLatin1String("\n") + QDir::toNativeSeparators(log_path())));
    EXPECT_EQ(entries(spdlog::level::critical).size(), 1u);
}

TEST_F(Startup, StartupNotesComeInOneBoxAfterTheWindowIsShown) {
    // A portable installation whose data folder fails the write probe.
    belvaro::platform::Environment env = belvaro::testing::installed_environment(tmp.path());
    const QString app_dir = tmp.path() + QStringLiteral("/app");
    env.exe_path = app_dir + QStringLiteral("/belvaro");
    write_file(app_dir + QStringLiteral("/portable.txt"), "");
    // A folder stands where the write probe wants its file, and the entry inside keeps it from
    // being removed as an empty folder. Unlike withdrawn permissions, this also works for a user
    // whom permissions do not stop.
    ASSERT_TRUE(QDir().mkpath(app_dir + QStringLiteral("/Daten/.schreibtest/blocker")));
    use(env);
    // Set after use(), which would have reset it. It stands for a settings file that was found
    // damaged and set aside.
    belvaro::get_config().load_warning = QStringLiteral("config.defekt-20261103-091502.json");

    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(boxes.empty());
    // Two notes share one box, the damaged settings first and the read-only folder second, with a
    // blank line between them.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].over_main_window);
    EXPECT_EQ(warnings[0].title.toStdString(), "Belvaro");
    EXPECT_EQ(warnings[0].text.toStdString(),
              "Die Einstellungsdatei war beschädigt und wurde beiseitegelegt: config.defekt-20261103-091502.json\n\n"
              "Der Ordner " + QDir::toNativeSeparators(app_dir + QStringLiteral("/Daten")).toStdString() +
                  " ist schreibgeschützt. Einstellungen werden stattdessen in " +
                  QDir::toNativeSeparators(belvaro::data_dir()).toStdString() + " gespeichert.");
}

TEST_F(Startup, ErrorsInTimerSlotsAreReportedAndTheProgramGoesOn) {
    // The errors below leave a slot during event delivery. Catching them there is the work of
    // belvaro::Application, so the test makes no sense with a plain QApplication.
    ASSERT_NE(qobject_cast<belvaro::Application*>(qApp), nullptr) << "the test main runs a belvaro::Application";
    QTimer failing, bare, later;
    // Single shots, so each timer raises its error once and the counts below stay exact.
    for (QTimer* t : {&failing, &bare, &later}) t->setSingleShot(true);
    QObject::connect(&failing, &QTimer::timeout, [] { throw std::runtime_error("Zeitgeber kaputt"); });
    // An int has no what(), so the log can name just its type and the box text ends after the
    // colon.
    QObject::connect(&bare, &QTimer::timeout, [] { throw 42; });  // an error without a message
    bool fired = false;
    QEventLoop loop;
    QObject::connect(&later, &QTimer::timeout, [&] {
        fired = true;
        loop.quit();
    });
    // The staggered delays fix the order: first the named error, then the bare one, and at last
    // the timer that proves the loop survived both.
    failing.start(0);
    bare.start(1);
    later.start(20);
    loop.exec();

    EXPECT_TRUE(fired);
    const auto critical = entries(spdlog::level::critical);
    ASSERT_EQ(critical.size(), 2u);
    EXPECT_EQ(critical[0].rfind("belvaro: Unbehandelter Fehler:\n", 0), 0u);
    // The entry tells which event was being delivered and the class of its receiver, which helps
    // to find a failing slot.
    EXPECT_NE(critical[0].find("Ereignis Timer an QTimer\n"), std::string::npos) << critical[0];
    EXPECT_NE(critical[0].find("std::runtime_error: Zeitgeber kaputt\n"), std::string::npos) << critical[0];
    EXPECT_NE(critical[1].find("\nint\n"), std::string::npos) << critical[1];
    ASSERT_EQ(boxes.size(), 2u);
    const std::string tail = "\n\nIhre Daten sind gespeichert. Details im Protokoll:\n" +
                             QDir::toNativeSeparators(log_path()).toStdString();
    EXPECT_EQ(boxes[0].title.toStdString(), "Belvaro");
    EXPECT_EQ(boxes[0].text.toStdString(), "Unerwarteter Fehler: Zeitgeber kaputt" + tail);
    EXPECT_EQ(boxes[1].text.toStdString(), "Unerwarteter Fehler: " + tail);
}

TEST_F(Startup, AnErrorWhileTheBoxIsOpenIsLoggedWithoutASecondBox) {
    // The first box runs its own event loop, in which a paint fails again.
    on_box = [] {
        // The nested loop delivers the second error while the call for the first box has not yet
        // returned. It ends after 10 ms, well before the outer loop's 30 ms.
        QEventLoop inner;
        QTimer::singleShot(0, [] { throw std::runtime_error("wieder"); });
        QTimer::singleShot(10, &inner, &QEventLoop::quit);
        inner.exec();
    };
    QEventLoop loop;
    QTimer::singleShot(0, [] { throw std::runtime_error("zuerst"); });
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    // Both errors reach the log, but the second gets no box while the first is open. Otherwise a
    // repeating error could pile up boxes.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(entries(spdlog::level::critical).size(), 2u);

    on_box = nullptr;  // closed: the next error gets its box again
    // guarded runs the function directly and reports what it throws, so no event loop is needed.
    belvaro::guarded(QStringLiteral("Test"), [] { throw std::runtime_error("danach"); });
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(Startup, AnErrorFromAnotherThreadIsLoggedThereAndBoxedOnTheInterfaceThread) {
    // The error must be caught on the worker itself, because an exception that leaves a thread
    // function ends the whole process.
    std::thread worker([] { belvaro::guarded(QStringLiteral("Lesethread"), [] { throw std::runtime_error("im Thread"); }); });
    // Joining first makes sure the entry has been written before it is counted.
    worker.join();
    ASSERT_EQ(entries(spdlog::level::critical).size(), 1u);
    EXPECT_TRUE(boxes.empty());  // not shown from the worker
    // The box was queued for the interface thread, and it appears once that thread handles its
    // events.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QLatin1String("Unerwarteter Fehler: im Thread\n\n")));
}

// The real program in a child process: a failure before the error handler
// exists ends it with 1 and no message; a failure to load the settings ends it
// with 1 after a CRITICAL entry and without a box (no application object yet).
TEST(StartupProcess, FailedStartEndsWithExitStatusOne) {
    // The program is expected beside the test binary.
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/belvaro");
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
    QTemporaryDir tmp;
    // Runs the program with its own home and data folders, so the user's real files stay
    // untouched, and with a platform plugin that needs no display. Returns its exit status, -1
    // after 20 seconds without an end, or -2 after a crash, so neither can pass for the expected
    // 1.
    auto run_child = [&](const QString& data_home, QString* output) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), tmp.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, {});
        if (!p.waitForFinished(20000)) {
            // Killed and awaited, so that no child outlives the QProcess object.
            p.kill();
            p.waitForFinished();
            return -1;  // still running: a box or a window waits
        }
        *output = QString::fromUtf8(p.readAll());
        // The exit code has a meaning only after a normal exit, so the kind of exit is checked
        // first.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };

    QString out;
    write_file(tmp.path() + QStringLiteral("/blocker"), "a file where the data folder must be");
    // The data home is a plain file, so no folder can be created below it and start-up fails at
    // its earliest step.
    EXPECT_EQ(run_child(tmp.path() + QStringLiteral("/blocker"), &out), 1);

    const QString data = tmp.path() + QStringLiteral("/data/ORVANT/Belvaro");
    // A non-empty folder takes the name of the temporary settings file. The log folder beside it
    // stays writable, which is why this failure can be logged.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/config.json.tmp/blocker")));  // the settings cannot be written
    EXPECT_EQ(run_child(tmp.path() + QStringLiteral("/data"), &out), 1) << out.toStdString();
    const QString log = QString::fromUtf8(read_all(data + QStringLiteral("/Logs/belvaro.log")));
    EXPECT_TRUE(log.contains(QLatin1String("INFO belvaro: Start Belvaro 6.4.0")));
    EXPECT_TRUE(log.contains(QLatin1String("CRITICAL belvaro: Unbehandelter Fehler:\n"))) << log.toStdString();
}

TEST_F(Startup, RecoveryNotesWaitForTheVisibleWindowAndAreShownOnce) {
    // The list is process-wide and can fill before a window exists, for example while files are
    // being loaded.
    belvaro::RECOVERY_NOTES = {QStringLiteral("/k/a.defekt-1.json"), QStringLiteral("/k/b.defekt-2.json")};
    MainWindow window;
    window._show_recovery_notes();  // hidden: the notes stay for later
    EXPECT_TRUE(warnings.empty());
    // A hidden window must leave the list as it is, or the notes would be lost unseen.
    EXPECT_EQ(belvaro::RECOVERY_NOTES.size(), 2);

    window.show();
    window._show_recovery_notes();
    const char* note = "Eine Monatsdatei war beschädigt und ohne Sicherung. Sie wurde nicht gelöscht, sondern umbenannt: ";
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].over_main_window);
    EXPECT_EQ(warnings[0].title.toStdString(), "Belvaro");
    EXPECT_EQ(warnings[0].text.toStdString(),
              std::string(note) + "/k/b.defekt-2.json\n\n" + note + "/k/a.defekt-1.json");  // taken from the back
    // Showing the notes empties the list, so the repeated call below finds nothing to show.
    EXPECT_TRUE(belvaro::RECOVERY_NOTES.isEmpty());
    window._show_recovery_notes();
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(Startup, PersonAndClientFileNotesFollowTheMonthNotes) {
    // One note in each of the three lists, so the order of the lists can be read from the order of
    // the paragraphs.
    belvaro::RECOVERY_NOTES = {QStringLiteral("/k/m.defekt-1.json")};
    belvaro::EMPLOYEE_FILE_NOTES = {QStringLiteral("/k/ma/mitarbeiter.json")};
    belvaro::CLIENT_FILE_NOTES = {QStringLiteral("/k/kunde.json")};
    MainWindow window;
    window.show();
    window._show_recovery_notes();
    ASSERT_EQ(warnings.size(), 1u);
    // Notes are joined by a blank line, so splitting there gives one part per note. The size is
    // asserted before the parts are indexed.
    const QStringList parts = warnings[0].text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[0].endsWith(QStringLiteral("/k/m.defekt-1.json")));
    EXPECT_EQ(parts[1], QString::fromUtf8("Eine Datei einer Person ist beschädigt und wird nicht angezeigt: /k/ma/mitarbeiter.json"));
    EXPECT_EQ(parts[2], QString::fromUtf8("Eine Kundendatei ist beschädigt und wird nicht angezeigt: /k/kunde.json"));
    EXPECT_TRUE(belvaro::EMPLOYEE_FILE_NOTES.isEmpty());
    EXPECT_TRUE(belvaro::CLIENT_FILE_NOTES.isEmpty());
}

// The real program with files nested 100,000 levels deep: the settings file
// in its data folder (a good backup beside it) and the newest month of the
// client shown last. It sets the settings aside, takes the backup, writes it
// back, shows its window and keeps running until it is ended; the next start
// finds the restored settings.
TEST(StartupProcess, HostileNestingIsSetAsideAndTheProgramStarts) {
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/belvaro");
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/data/ORVANT/Belvaro");
    const QString ws = tmp.path() + QStringLiteral("/Arbeit");
    // The brackets are balanced and the text is otherwise well formed, so the depth alone is the
    // reason to refuse it.
    const QByteArray deep_rule = "{\"vendor_rules\": [{\"pattern\": \"A\", \"x\": " + QByteArray(100000, '[') +
                                 QByteArray(100000, ']') + "}]}";
    write_file(data + QStringLiteral("/config.json"), deep_rule);
    // The value 400 serves as a marker: finding it in the settings later proves that they came
    // from this backup. The other two entries lead the program to the client prepared below.
    const QByteArray backup = "{\"workspace_dir\": \"" + ws.toUtf8() + "\", \"last_client\": \"acme\", \"ocr_dpi\": 400}";
    write_file(data + QStringLiteral("/config.json.bak"), backup);
    const QString month = ws + QStringLiteral("/kunden/acme/perioden/2026-03/.spesen_projekt.json");
    write_file(ws + QStringLiteral("/kanzlei.json"), "{\"firm_name\": \"Treuhand\"}");
    write_file(ws + QStringLiteral("/kunden/acme/kunde.json"), "{\"id\": \"acme\", \"name\": \"Acme\"}");
    // Opening braces without an end, so this file is both too deep and incomplete.
    write_file(month, QByteArray(100000, '{'));

    const QString log_path = data + QStringLiteral("/Logs/belvaro.log");
    // Starts the program and waits for its window; true when it was still
    // running then (it is ended afterwards).
    auto start_once = [&]() {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), tmp.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Later starts append to the same log, so a line from an earlier start may already be
        // there. Counting before and after tells the new window from an old one.
        const int shown_before = QString::fromUtf8(read_all(log_path)).count(QLatin1String("Hauptfenster angezeigt"));
        p.start(exe, {});
        bool shown = false;
        // Up to 600 rounds of 100 ms, about a minute. A program that ends early stops the loop at
        // once.
        for (int i = 0; i < 600 && !shown && p.state() != QProcess::NotRunning; ++i) {
            // Serves as the pause between two looks at the log and also lets QProcess notice that
            // the child has ended.
            p.waitForFinished(100);
            shown = QString::fromUtf8(read_all(log_path)).count(QLatin1String("Hauptfenster angezeigt")) > shown_before;
        }
        // The window line alone is not enough, as the program could have ended right after writing
        // it.
        const bool running = shown && p.state() == QProcess::Running;
        if (p.state() != QProcess::NotRunning) {
            // The open window would keep the program running. A kill leaves no time for saving on
            // exit, so the files checked later were written while it ran.
            p.kill();
            p.waitForFinished();
        }
        EXPECT_TRUE(running) << "exit code " << p.exitCode() << "\n" << p.readAll().toStdString();
        return running;
    };

    ASSERT_TRUE(start_once());
    const QString log = QString::fromUtf8(read_all(log_path));
    EXPECT_TRUE(log.contains(QLatin1String("ERROR config: config.json defekt: nesting deeper than 64 levels")))
        << log.toStdString();
    // Exactly one file set aside is expected, and its bytes must equal the damaged original, so
    // nothing of the user's data is lost.
    const QStringList aside = QDir(data).entryList({QStringLiteral("config.defekt-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
    EXPECT_EQ(read_all(data + QLatin1Char('/') + aside.front()), deep_rule);
    // The backup holds the good values: as they were, or rotated by a later
    // save of the restored settings (the window saves the last client).
    EXPECT_TRUE(read_all(data + QStringLiteral("/config.json.bak")).contains("400"));
    const QByteArray restored = read_all(data + QStringLiteral("/config.json"));
    EXPECT_TRUE(restored.contains("\"ocr_dpi\": 400")) << restored.toStdString();
    // The window opens the last client's newest month: the hostile month file
    // is set aside unchanged.
    const QStringList month_aside = QDir(QFileInfo(month).absolutePath())
                                        .entryList({QStringLiteral(".spesen_projekt.defekt-*")}, QDir::Files | QDir::Hidden);
    // The name starts with a dot, so the listing finds it only with the Hidden filter.
    ASSERT_EQ(month_aside.size(), 1);
    EXPECT_EQ(read_all(QFileInfo(month).absolutePath() + QLatin1Char('/') + month_aside.front()), QByteArray(100000, '{'));

    // The second start reads the restored settings: no new damage.
    ASSERT_TRUE(start_once());
    // Still the one file from the first start. A second one would mean that the restored settings
    // were refused again.
    EXPECT_EQ(QDir(data).entryList({QStringLiteral("config.defekt-*.json")}, QDir::Files).size(), 1);
    EXPECT_EQ(read_all(data + QStringLiteral("/config.json")), restored);
}
