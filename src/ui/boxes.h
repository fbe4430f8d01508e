#pragma once
// Modal boxes of the interface behind replaceable functions, so tests run
// headless and see what would have been shown.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace belvaro::ui {

// Shows a warning box over `parent` and waits until it is closed. Replaceable
// so tests run headless; set_warning_box returns the previous function.
using WarningBoxFn = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
WarningBoxFn set_warning_box(WarningBoxFn fn);
void show_warning_box(QWidget* parent, const QString& title, const QString& text);

// Asks for several PDF files (title, filter, starting folder); an empty list
// when cancelled.
using OpenFilesFn = std::function<QStringList(QWidget* parent, const QString& title, const QString& filter,
                                              const QString& start)>;
OpenFilesFn set_open_files_dialog(OpenFilesFn fn);
QStringList ask_open_files(QWidget* parent, const QString& title, const QString& filter, const QString& start);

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
// `show_hidden`; starting folder, "" for the dialog's own); "" when cancelled.
using OpenFileFn = std::function<QString(QWidget* parent, const QString& title, const QString& filter,
                                         bool show_hidden, const QString& start)>;
OpenFileFn set_open_file_dialog(OpenFileFn fn);
QString ask_open_file(QWidget* parent, const QString& title, const QString& filter, bool show_hidden = false,
                      const QString& start = {});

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

// The folder a file dialog starts in: where the user last chose something in
// it since the program started (the folder of the chosen files; for a chosen
// folder, the folder that holds it), else the home folder. Kept in memory
// only; a remembered folder that is gone gives the home folder again.
class DialogFolder {
public:
    QString start() const;
    void chose_files(const QStringList& files);
    void chose_folder(const QString& folder);
    // Back to the state at the program's start.
    void forget() { last_.clear(); }

private:
    QString last_;
};

// The folder the receipts page's "PDFs hinzufügen" and "Ordner hinzufügen"
// share.
DialogFolder& receipts_dialog_folder();
// The folder of the chart import's CSV file, wherever the import is started.
DialogFolder& chart_csv_dialog_folder();
// The folder of the AI mapping's answer file.
DialogFolder& ai_answer_dialog_folder();

// The text of a message box as the box shows it: a path in it breaks only
// at a separator after its first, and "→ " stays on the line of the path it
// points to. Word joiners and no-break spaces do it; the characters shown
// are the same.
QString keep_paths_whole(const QString& text);

}  // namespace belvaro::ui
