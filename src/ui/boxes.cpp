#include "ui/boxes.h"

#include <QFileDialog>
#include <QInputDialog>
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
        // Qt's own dialog: its filter takes ".pdf" in any letter case.
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter, nullptr,
                                             QFileDialog::DontUseNativeDialog);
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

namespace {

WarningBoxFn& info_box() {
    static WarningBoxFn fn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text);
    };
    return fn;
}

QuestionFn& question_box() {
    static QuestionFn fn = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    return fn;
}

FolderFn& folder_dialog() {
    static FolderFn fn = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title, QString(),
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    return fn;
}

}  // namespace

WarningBoxFn set_info_box(WarningBoxFn fn) {
    WarningBoxFn previous = std::move(info_box());
    info_box() = std::move(fn);
    return previous;
}

void show_info_box(QWidget* parent, const QString& title, const QString& text) {
    if (info_box()) info_box()(parent, title, text);
}

QuestionFn set_question_box(QuestionFn fn) {
    QuestionFn previous = std::move(question_box());
    question_box() = std::move(fn);
    return previous;
}

bool ask_question(QWidget* parent, const QString& title, const QString& text) {
    return question_box() ? question_box()(parent, title, text) : false;
}

FolderFn set_folder_dialog(FolderFn fn) {
    FolderFn previous = std::move(folder_dialog());
    folder_dialog() = std::move(fn);
    return previous;
}

QString ask_folder(QWidget* parent, const QString& title) {
    return folder_dialog() ? folder_dialog()(parent, title) : QString();
}

namespace {

AmountFn& amount_dialog() {
    static AmountFn fn = [](QWidget* parent, const QString& title, const QString& label, double value, double minimum,
                            double maximum, int decimals) -> std::optional<double> {
        bool ok = false;
        const double v = QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, &ok);
        if (!ok) return std::nullopt;
        return v;
    };
    return fn;
}

}  // namespace

AmountFn set_amount_dialog(AmountFn fn) {
    AmountFn previous = std::move(amount_dialog());
    amount_dialog() = std::move(fn);
    return previous;
}

std::optional<double> ask_amount(QWidget* parent, const QString& title, const QString& label, double value,
                                 double minimum, double maximum, int decimals) {
    return amount_dialog() ? amount_dialog()(parent, title, label, value, minimum, maximum, decimals) : std::nullopt;
}

}  // namespace belvaro::ui
