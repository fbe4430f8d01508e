#pragma once
// Start-up of the program and the handler for errors that no other code
// catches. main() is a thin shell around run(); tests drive run() in-process
// through StartupHooks.
#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace belvaro {

namespace ui {
class MainWindow;
}

// The application object. An exception that escapes an event handler, a slot
// or a timer callback is caught here at its dispatch and reported; the event
// loop goes on with the next event.
// It also installs Qt's own texts in the current language and the interface
// font's families (with the emoji font for the symbols), and keeps the mouse
// wheel from changing values (ui/wheel_guard.h).
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Reports an error that escaped every other handler: logs
// "Unbehandelter Fehler:\n<report>" at CRITICAL under "belvaro", then, when a
// QApplication exists, shows the critical box "Unerwarteter Fehler: …" naming
// the log file. No second box while one is open (a failing paint cannot stack
// boxes). Never throws. From another thread the box is shown on the interface
// thread. `where` says where the error arose ("" when unknown).
void report_unhandled_error(std::exception_ptr error, const QString& where = {});

// Runs fn and reports whatever escapes it. For the edges of slots and the
// entry point of a worker thread, where an escaping exception would otherwise
// end the process.
template <typename Fn>
void guarded(const QString& where, Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        report_unhandled_error(std::current_exception(), where);
    }
}

// The error report: where it arose (when known), then "<type>: <message>",
// ending with a line break.
QString error_report(std::exception_ptr error, const QString& where = {});
// The error's own message ("" when it has none).
QString error_message(std::exception_ptr error);

// Shows a critical box without a parent window and waits until it is closed.
// Replaceable so tests run headless; set_critical_box returns the previous one.
using CriticalBoxFn = std::function<void(const QString& title, const QString& text)>;
CriticalBoxFn set_critical_box(CriticalBoxFn fn);

struct StartupHooks {
    // Creates the application object from the command line (default: an
    // Application). A test may hand back its own, not owned by run().
    std::function<std::shared_ptr<QApplication>(int& argc, char** argv)> make_application;
    // The recogniser's one-time initialisation (no-op by default).
    std::function<void()> init_recognizer;
    // Creates the main window (default: MainWindow()).
    std::function<std::unique_ptr<ui::MainWindow>()> make_window;
    // Called with the shown window right before the event loop runs.
    std::function<void(ui::MainWindow&)> before_event_loop;
};

// The whole program: logging, start line, settings and language, application
// object, identity, theme, recogniser, main window, start-up notes, event
// loop. Returns the event loop's result, or 1 when start-up failed.
int run(int& argc, char** argv, const StartupHooks& hooks = {});

}  // namespace belvaro
