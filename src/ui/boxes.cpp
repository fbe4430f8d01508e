#include "ui/boxes.h"

#include <QFileDialog>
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

OpenFilesFn& open_files() {
    static OpenFilesFn fn = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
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

OpenFilesFn set_open_files_dialog(OpenFilesFn fn) {
    OpenFilesFn previous = std::move(open_files());
    open_files() = std::move(fn);
    return previous;
}

QStringList ask_open_files(QWidget* parent, const QString& title, const QString& filter) {
    return open_files() ? open_files()(parent, title, filter) : QStringList();
}

}  // namespace belvaro::ui
