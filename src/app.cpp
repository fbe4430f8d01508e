/*
 * Starts the program and takes the exceptions that reach no other handler. run() brings up
 * logging, language, application object and main window in that order, then gives control to the
 * event loop, in which Application::notify wraps the dispatch of events. Both paths end in
 * report_unhandled_error, which writes the log entry first and then has show_error_box run on the
 * interface thread. The box function and the flag for an open box are shared by the whole process.
 */
#include "app.h"

#include "app_version.h"
#include "config.h"
#include "i18n.h"
#include "log.h"
#include "logging.h"
#include "ui/main_window.h"
#include "ui/style.h"
#include "ui/wheel_guard.h"

#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace belvaro {

namespace {

// Built on first use and returned by reference, so set_critical_box can exchange it in place. An
// empty function is allowed: show_error_box then shows nothing.
CriticalBoxFn& critical_box() {
    static CriticalBoxFn fn = [](const QString& title, const QString& text) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
    };
    return fn;
}

// Stays true while the box waits to be closed. The default box runs an event loop of its own, so a
// paint that fails meanwhile comes back through notify() and finds the flag set.
std::atomic<bool> g_box_open{false};

// The demangler returns a malloc'ed buffer that the caller must free, or null on failure. The raw
// name is used then, and free accepts the null.
QString demangled(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString out = QString::fromUtf8(status == 0 && plain ? plain : name);
    std::free(plain);
    return out;
}

QString describe_event(QObject* receiver, QEvent* event) {
    // valueToKey gives null for a type without a name in the enum, such as one registered at run
    // time; its number is shown instead.
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    QString text = QStringLiteral("Ereignis %1 an %2")
                       .arg(type ? QString::fromLatin1(type) : QString::number(event->type()),
                            receiver ? QString::fromLatin1(receiver->metaObject()->className())
                                     : QStringLiteral("(kein Empfänger)"));
    if (receiver && !receiver->objectName().isEmpty()) text += QStringLiteral(" \"%1\"").arg(receiver->objectName());
    return text;
}

void show_error_box(const QString& message) {
    // Widgets need a QApplication; under a plain QCoreApplication the log entry is all that
    // remains.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (g_box_open.exchange(true)) return;  // one box at a time
    try {
        const QString text = belvaro::tr(
            "Unerwarteter Fehler: {err}\n\nIhre Daten sind gespeichert. Details im Protokoll:\n{log}",
            {{"err", message}, {"log", QDir::toNativeSeparators(log_file_path())}});
        if (critical_box()) critical_box()(QString::fromUtf8(product_name), text);
    } catch (...) {
        // The box is a courtesy; the entry is in the log already.
    }
    g_box_open = false;
}

// Logs "Hauptfenster angezeigt" once, when the window first appears on screen.
class ShownNote : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                log::get("belvaro")->info("Hauptfenster angezeigt");
                watched->removeEventFilter(this);
                // Deferred, because the object is still running its own eventFilter. If the window
                // never appears, its parent window deletes it.
                deleteLater();
            }
        }
        return false;
    }
};

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    install_qt_translations();
    ui::use_interface_font(*this);
    ui::install_wheel_guard(*this);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_unhandled_error(std::current_exception(), describe_event(receiver, event));
        // The event counts as not handled, and the loop carries on with the next one.
        return false;
    }
}

QString error_message(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

QString error_report(std::exception_ptr error, const QString& where) {
    QString type = QStringLiteral("(unbekannter Fehlertyp)");
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // typeid on the reference gives the class actually thrown, not std::exception. A
        // std::runtime_error("x") with where "Programmstart" yields the line "Programmstart", then
        // "std::runtime_error: x" and a line break.
        type = demangled(typeid(e).name());
    } catch (...) {
        // Reached by a thrown value outside std::exception, such as an int. The runtime knows its
        // type only while this handler is active.
        if (const std::type_info* t = abi::__cxa_current_exception_type()) type = demangled(t->name());
    }
    QString report;
    if (!where.isEmpty()) report += where + QLatin1Char('\n');
    report += type;
    const QString message = error_message(error);
    if (!message.isEmpty()) report += QStringLiteral(": ") + message;
    report += QLatin1Char('\n');
    return report;
}

void report_unhandled_error(std::exception_ptr error, const QString& where) {
    QString message;
    try {
        // Read before logging, so that the box can still show the message when the log call
        // throws.
        message = error_message(error);
        log::get("belvaro")->critical("Unbehandelter Fehler:\n{}", error_report(error, where).toStdString());
    } catch (...) {
    }
    auto* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread()) {
        show_error_box(message);
    } else {
        // The message is captured by value because this function returns before the queued call
        // runs.
        QMetaObject::invokeMethod(app, [message] { show_error_box(message); }, Qt::QueuedConnection);
    }
}

CriticalBoxFn set_critical_box(CriticalBoxFn fn) {
    CriticalBoxFn previous = std::move(critical_box());
    critical_box() = std::move(fn);
    return previous;
}

int run(int& argc, char** argv, const StartupHooks& hooks) {
    try {
        setup_logging();
        log_start_line();
    } catch (...) {
        return 1;  // before the handler exists: no message, no entry
    }
    std::shared_ptr<QApplication> app;  // outlives the window, so the error box can still be shown
    try {
        // Must precede the application object, whose constructor installs Qt's texts in the
        // current language. A failure here finds no application yet and is therefore logged
        // without a box.
        set_language(get_config().language);

        app = hooks.make_application ? hooks.make_application(argc, argv) : std::make_shared<Application>(argc, argv);
        std::setlocale(LC_NUMERIC, "C");  // Qt sets the numeric locale from the environment
        QCoreApplication::setApplicationName(QString::fromUtf8(product_name));
        QCoreApplication::setOrganizationName(QStringLiteral("ORVANT GmbH"));
#if defined(Q_OS_LINUX)
        QGuiApplication::setDesktopFileName(QStringLiteral("Orvant.Belvaro"));
#endif

        ui::apply_light_theme(*app);
        if (hooks.init_recognizer) hooks.init_recognizer();

        std::unique_ptr<ui::MainWindow> window = hooks.make_window ? hooks.make_window() : std::make_unique<ui::MainWindow>();
        window->show();
        if (QWindow* handle = window->windowHandle()) {
            // show() may have exposed the window already, and waiting for another Expose event
            // could then miss the note; otherwise the filter writes it later.
            if (handle->isExposed()) log::get("belvaro")->info("Hauptfenster angezeigt");
            else handle->installEventFilter(new ShownNote(window.get()));
        }
        window->show_startup_warnings();
        if (hooks.before_event_loop) hooks.before_event_loop(*window);
        return app->exec();
    } catch (...) {
        report_unhandled_error(std::current_exception(), QStringLiteral("Programmstart"));
        return 1;
    }
}

}  // namespace belvaro
