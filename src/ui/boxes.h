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

// An information box over `parent`; replaceable like the warning box.
WarningBoxFn set_info_box(WarningBoxFn fn);
void show_info_box(QWidget* parent, const QString& title, const QString& text);

// A Yes/No question; true for Yes. Replaceable; without a function: false.
using QuestionFn = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;
QuestionFn set_question_box(QuestionFn fn);
bool ask_question(QWidget* parent, const QString& title, const QString& text);

// Asks for an existing folder (title); "" when cancelled.
using FolderFn = std::function<QString(QWidget* parent, const QString& title)>;
FolderFn set_folder_dialog(FolderFn fn);
QString ask_folder(QWidget* parent, const QString& title);

// Asks for a number (title, label, initial value, minimum, maximum,
// decimals); nullopt when cancelled. Replaceable like the boxes above.
using AmountFn = std::function<std::optional<double>(QWidget* parent, const QString& title, const QString& label,
                                                     double value, double minimum, double maximum, int decimals)>;
AmountFn set_amount_dialog(AmountFn fn);
std::optional<double> ask_amount(QWidget* parent, const QString& title, const QString& label, double value,
                                 double minimum, double maximum, int decimals);

}  // namespace belvaro::ui
