/*
 * Routes both open functions through one replaceable, process-wide action and turns its false
 * result into a ShellRefused exception.
 */
#include "ui/pages/shell_open.h"

#include "files.h"
#include "i18n.h"

#include <QDesktopServices>
#include <QUrl>

namespace belvaro::ui {

namespace {

bool desktop_open(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

ShellOpenFn& shell_open() {
    static ShellOpenFn fn = desktop_open;
    return fn;
}

void hand_to_shell(const QString& path) {
    const ShellOpenFn& fn = shell_open();
    if (!(fn ? fn(path) : desktop_open(path)))
        throw ShellRefused(
            belvaro::tr("Konnte nicht geöffnet werden: {path}", {{"path", path}}).toStdString());
}

}  // namespace

ShellOpenFn set_shell_open(ShellOpenFn fn) {
    // Moving leaves the stored function in an unspecified state until the next line assigns it, so
    // nothing may be opened between these two statements.
    ShellOpenFn previous = std::move(shell_open());
    shell_open() = fn ? std::move(fn) : ShellOpenFn(desktop_open);
    return previous;
}

void open_in_explorer(const QString& path) {
    make_path(path);
    hand_to_shell(path);
}

void open_in_explorer_file(const QString& path) {
    hand_to_shell(path);
}

}  // namespace belvaro::ui
