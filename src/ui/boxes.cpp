#include "ui/boxes.h"

#include "ui/amount_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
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

InformationBoxFn& information_box() {
    static InformationBoxFn fn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text);
    };
    return fn;
}

QuestionBoxFn& question_box() {
    static QuestionBoxFn fn = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    return fn;
}

ChoiceBoxFn& choice_box() {
    static ChoiceBoxFn fn = [](QWidget* parent, const QString& title, const QString& text, const QString& accept,
                               const QString& reject) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
        box.addButton(reject, QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == yes;
    };
    return fn;
}

OpenFileFn& open_file() {
    static OpenFileFn fn = [](QWidget* parent, const QString& title, const QString& filter, bool show_hidden) {
        QFileDialog dialog(parent, title, QString(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (show_hidden) dialog.setFilter(dialog.filter() | QDir::Hidden);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    return fn;
}

FolderDialogFn& folder_dialog() {
    static FolderDialogFn fn = [](QWidget* parent, const QString& title, const QString& start) {
        // Qt's own dialog on every platform, as the file dialogs.
        return QFileDialog::getExistingDirectory(parent, title, start,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    return fn;
}

// Swaps in a replacement and hands back what it replaced.
template <typename Fn>
Fn replace(Fn& slot, Fn fn) {
    Fn previous = std::move(slot);
    slot = std::move(fn);
    return previous;
}

}  // namespace

InformationBoxFn set_information_box(InformationBoxFn fn) { return replace(information_box(), std::move(fn)); }

void show_information_box(QWidget* parent, const QString& title, const QString& text) {
    if (information_box()) information_box()(parent, title, text);
}

QuestionBoxFn set_question_box(QuestionBoxFn fn) { return replace(question_box(), std::move(fn)); }

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return question_box() && question_box()(parent, title, text);
}

ChoiceBoxFn set_choice_box(ChoiceBoxFn fn) { return replace(choice_box(), std::move(fn)); }

bool ask_choice(QWidget* parent, const QString& title, const QString& text, const QString& accept,
                const QString& reject) {
    return choice_box() && choice_box()(parent, title, text, accept, reject);
}

OpenFileFn set_open_file_dialog(OpenFileFn fn) { return replace(open_file(), std::move(fn)); }

QString ask_open_file(QWidget* parent, const QString& title, const QString& filter, bool show_hidden) {
    return open_file() ? open_file()(parent, title, filter, show_hidden) : QString();
}

FolderDialogFn set_folder_dialog(FolderDialogFn fn) { return replace(folder_dialog(), std::move(fn)); }

QString ask_existing_folder(QWidget* parent, const QString& title, const QString& start) {
    return folder_dialog() ? folder_dialog()(parent, title, start) : QString();
}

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

AmountFn& amount_dialog() {
    static AmountFn fn = [](QWidget* parent, const QString& title, const QString& label, double value, double minimum,
                            double maximum, int decimals) -> std::optional<double> {
        AmountDialog dialog(parent, title, label, value, minimum, maximum, decimals);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.amount();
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
