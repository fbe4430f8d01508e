#include "ui/main_window.h"

#include "app_version.h"
#include "config.h"
#include "i18n.h"
#include "paths.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/period_owner.h"

#include <QDir>
#include <QMessageBox>
#include <QStringList>

namespace belvaro::ui {

namespace {

WarningBoxFn& warning_box() {
    static WarningBoxFn fn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text);
    };
    return fn;
}

}  // namespace

WarningBoxFn set_warning_box(WarningBoxFn fn) {
    WarningBoxFn previous = std::move(warning_box());
    warning_box() = std::move(fn);
    return previous;
}

void show_warning_box(QWidget* parent, const QString& title, const QString& text) {
    if (warning_box()) warning_box()(parent, title, text);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(product_name));
    resize(1200, 800);
}

void MainWindow::show_startup_warnings() {
    QStringList notes;
    const QString damaged = get_config().load_warning;
    if (!damaged.isEmpty())
        notes << belvaro::tr("Die Einstellungsdatei war beschädigt und wurde beiseitegelegt: {info}", {{"info", damaged}});
    const QString fallback = data_fallback();
    if (!fallback.isEmpty())
        notes << belvaro::tr("Der Ordner {path} ist schreibgeschützt. Einstellungen werden stattdessen in {data} gespeichert.",
                             {{"path", fallback}, {"data", QDir::toNativeSeparators(data_dir())}});
    if (!notes.isEmpty())
        show_warning_box(this, QString::fromUtf8(product_name), notes.join(QStringLiteral("\n\n")));
    show_recovery_notes();
}

void MainWindow::show_recovery_notes() {
    if (!isVisible()) return;
    QStringList notes;
    // SEAM: the open month's load_warning (emptied once shown) comes first,
    // once the window holds a month.
    while (!RECOVERY_NOTES.isEmpty()) {
        notes << belvaro::tr("Eine Monatsdatei war beschädigt und ohne Sicherung. Sie wurde nicht gelöscht, sondern umbenannt: {file}",
                             {{"file", RECOVERY_NOTES.takeLast()}});
    }
    while (!EMPLOYEE_FILE_NOTES.isEmpty()) {
        notes << belvaro::tr("Eine Datei einer Person ist beschädigt und wird nicht angezeigt: {file}",
                             {{"file", EMPLOYEE_FILE_NOTES.takeLast()}});
    }
    while (!CLIENT_FILE_NOTES.isEmpty()) {
        notes << belvaro::tr("Eine Kundendatei ist beschädigt und wird nicht angezeigt: {file}",
                             {{"file", CLIENT_FILE_NOTES.takeLast()}});
    }
    if (!notes.isEmpty())
        show_warning_box(this, QString::fromUtf8(product_name), notes.join(QStringLiteral("\n\n")));
}

}  // namespace belvaro::ui
