#pragma once
// Modal boxes of the interface behind replaceable functions, so tests run
// headless and see what would have been shown.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace belvaro::ui {

// Shows a warning box over `parent` and waits until it is closed. Replaceable
// so tests run headless; set_warning_box returns the previous function.
using WarningBoxFn = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
WarningBoxFn set_warning_box(WarningBoxFn fn);
void show_warning_box(QWidget* parent, const QString& title, const QString& text);

// Asks for several PDF files (title, filter); an empty list when cancelled.
using OpenFilesFn = std::function<QStringList(QWidget* parent, const QString& title, const QString& filter)>;
OpenFilesFn set_open_files_dialog(OpenFilesFn fn);
QStringList ask_open_files(QWidget* parent, const QString& title, const QString& filter);

// Shows an information box over `parent` and waits until it is closed.
using InformationBoxFn = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
InformationBoxFn set_information_box(InformationBoxFn fn);
void show_information_box(QWidget* parent, const QString& title, const QString& text);

// Asks a question with the buttons Yes and No; true only for Yes.
using QuestionBoxFn = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;
QuestionBoxFn set_question_box(QuestionBoxFn fn);
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

// Asks a question with two buttons of their own, `accept` then `reject`; true
// only when `accept` is clicked (Escape and closing the box give false).
using ChoiceBoxFn = std::function<bool(QWidget* parent, const QString& title, const QString& text,
                                       const QString& accept, const QString& reject)>;
ChoiceBoxFn set_choice_box(ChoiceBoxFn fn);
bool ask_choice(QWidget* parent, const QString& title, const QString& text, const QString& accept,
                const QString& reject);

// Asks for one file to open (title, filter; hidden files listed when
// `show_hidden`); "" when cancelled.
using OpenFileFn =
    std::function<QString(QWidget* parent, const QString& title, const QString& filter, bool show_hidden)>;
OpenFileFn set_open_file_dialog(OpenFileFn fn);
QString ask_open_file(QWidget* parent, const QString& title, const QString& filter, bool show_hidden = false);

// Asks for an existing folder (title, starting folder); "" when cancelled.
using FolderDialogFn = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
FolderDialogFn set_folder_dialog(FolderDialogFn fn);
QString ask_existing_folder(QWidget* parent, const QString& title, const QString& start);

// Asks for an amount (title, label, initial value, minimum, maximum,
// decimals) with AmountDialog; nullopt when cancelled. Replaceable like the
// boxes above.
using AmountFn = std::function<std::optional<double>(QWidget* parent, const QString& title, const QString& label,
                                                     double value, double minimum, double maximum, int decimals)>;
AmountFn set_amount_dialog(AmountFn fn);
std::optional<double> ask_amount(QWidget* parent, const QString& title, const QString& label, double value,
                                 double minimum, double maximum, int decimals);

}  // namespace belvaro::ui
