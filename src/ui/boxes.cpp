/*
 * Each kind of modal dialog sits behind a function slot, a static created on first use with the
 * real Qt dialog as its default. The show and ask functions call whatever the slot holds, and the
 * set functions swap it and return the old one, so a caller can restore it. An empty slot is
 * allowed and acts like a cancelled dialog. The default message boxes pass their text through
 * keep_paths_whole, while a replacement receives it unaltered. Separate DialogFolder objects
 * remember where file dialogs should start; the caller reads start() before asking and reports the
 * choice afterwards.
 */
#include "ui/boxes.h"

#include "ui/amount_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

namespace belvaro::ui {

namespace {

// Returned by reference, so that set_warning_box assigns to the very object show_warning_box
// calls.
WarningBoxFn& warning_box() {
    static WarningBoxFn fn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, keep_paths_whole(text));
    };
    return fn;
}

OpenFilesFn& open_files() {
    static OpenFilesFn fn = [](QWidget* parent, const QString& title, const QString& filter, const QString& start) {
        // Qt's own dialog: its filter takes ".pdf" in any letter case.
        return QFileDialog::getOpenFileNames(parent, title, start, filter, nullptr,
                                             QFileDialog::DontUseNativeDialog);
    };
    return fn;
}

InformationBoxFn& information_box() {
    static InformationBoxFn fn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::information(parent, title, keep_paths_whole(text));
    };
    return fn;
}

QuestionBoxFn& question_box() {
    static QuestionBoxFn fn = [](QWidget* parent, const QString& title, const QString& text) {
        // Names from files and receipts in the question read as they are.
        QMessageBox box(QMessageBox::Question, title, keep_paths_whole(text), QMessageBox::Yes | QMessageBox::No,
                        parent);
        // Left to itself, the box would guess the format and could take a name containing tags for
        // rich text.
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Yes;
    };
    return fn;
}

ChoiceBoxFn& choice_box() {
    static ChoiceBoxFn fn = [](QWidget* parent, const QString& title, const QString& text, const QString& accept,
                               const QString& reject) {
        // Created without standard buttons, so only the two added below appear. The result of
        // exec() doesn't identify custom buttons, hence the comparison with clickedButton().
        // Escape triggers the button with the reject role, which gives false.
        QMessageBox box(QMessageBox::Question, title, keep_paths_whole(text), QMessageBox::NoButton, parent);
        QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
        box.addButton(reject, QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == yes;
    };
    return fn;
}

OpenFileFn& open_file() {
    static OpenFileFn fn = [](QWidget* parent, const QString& title, const QString& filter, bool show_hidden,
                              const QString& start) {
        QFileDialog dialog(parent, title, start, filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Hidden is added to the filter already set; setting it alone would drop the flags that
        // let files and folders be listed at all.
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
    // The old function is moved out before the new one is moved in; the other order would lose it.
    Fn previous = std::move(slot);
    slot = std::move(fn);
    return previous;
}

}  // namespace

InformationBoxFn set_information_box(InformationBoxFn fn) { return replace(information_box(), std::move(fn)); }

void show_information_box(QWidget* parent, const QString& title, const QString& text) {
    // The slot is tested first because calling an empty std::function throws. The other show and
    // ask functions do the same and fall back to false, an empty result or nullopt.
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

QString ask_open_file(QWidget* parent, const QString& title, const QString& filter, bool show_hidden,
                      const QString& start) {
    return open_file() ? open_file()(parent, title, filter, show_hidden, start) : QString();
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

QStringList ask_open_files(QWidget* parent, const QString& title, const QString& filter, const QString& start) {
    return open_files() ? open_files()(parent, title, filter, start) : QStringList();
}

namespace {

AmountFn& amount_dialog() {
    static AmountFn fn = [](QWidget* parent, const QString& title, const QString& label, double value, double minimum,
                            double maximum, int decimals) -> std::optional<double> {
        AmountDialog dialog(parent, title, label, value, minimum, maximum, decimals);
        // The amount is read only after acceptance, so a cancelled dialog can't be mistaken for
        // one that left the initial value unchanged.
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

// ---- Where file dialogs start ------------------------------------------------

QString DialogFolder::start() const {
    // The folder is checked on each call, not when it is remembered, as it may vanish in between.
    // last_ itself is kept, so a folder that comes back is used again.
    return !last_.isEmpty() && QFileInfo(last_).isDir() ? last_ : QDir::homePath();
}

void DialogFolder::chose_files(const QStringList& files) {
    // The first file decides for the whole list. An empty list, as after a cancel, keeps the
    // earlier folder.
    if (!files.isEmpty()) last_ = QFileInfo(files.constFirst()).absolutePath();
}

void DialogFolder::chose_folder(const QString& folder) {
    // cleanPath removes a trailing separator, which would otherwise make absolutePath() return the
    // chosen folder itself. So both "/a/b" and "/a/b/" lead to "/a", where b can be picked again
    // beside its neighbours.
    if (!folder.isEmpty()) last_ = QFileInfo(QDir::cleanPath(folder)).absolutePath();
}

// One object for the whole run of the program, so callers share what was last chosen. The two
// functions below hold objects of their own, which keeps the dialogs from changing each other's
// folder.
DialogFolder& receipts_dialog_folder() {
    static DialogFolder folder;
    return folder;
}

DialogFolder& chart_csv_dialog_folder() {
    static DialogFolder folder;
    return folder;
}

DialogFolder& ai_answer_dialog_folder() {
    static DialogFolder folder;
    return folder;
}

// ---- Paths in boxes -------------------------------------------------------------

QString keep_paths_whole(const QString& text) {
    // U+2060 has no width and forbids a line break where it stands; U+00A0 looks like a space but
    // doesn't break.
    static constexpr QChar joiner(0x2060), no_break(0x00A0);
    // A path starts with a separator (or a drive and one) at the start of the
    // text or after a space, an opening bracket or quote, and runs to the next
    // white space.
    static const QRegularExpression path(QStringLiteral(R"((?<=^|[\s(«"'])(?:[A-Za-z]:)?[/\\]\S*)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    // At most one joiner follows each character, so twice the length is enough.
    out.reserve(text.size() * 2);
    qsizetype from = 0;
    for (auto it = path.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString before = text.mid(from, m.capturedStart() - from);
        // The match starts right after this space, so replacing it ties the arrow to the path.
        if (before.endsWith(QStringLiteral("→ "))) before[before.size() - 1] = no_break;
        out += before;
        const QStringView p = m.capturedView();
        // Example: in "/ab/c" a joiner follows the first "/", the "a" and the "b", but not the
        // second "/". The line can therefore break only between "/ab/" and "c". The first
        // separator is held to what follows, so a lone "/" or "C:\" isn't left at the end of a
        // line.
        bool first_separator_seen = false;
        for (qsizetype i = 0; i < p.size(); ++i) {
            const QChar ch = p[i];
            out += ch;
            // No joiner after the last character: it would tie the path to the text behind it.
            if (i + 1 == p.size()) break;
            const QChar next = p[i + 1];
            const bool separator = ch == u'/' || ch == u'\\';
            // After the first separator, each one is a place to break.
            if (separator && first_separator_seen) continue;
            if (separator) first_separator_seen = true;
            // Nothing between the halves of a character or before its marks.
            if (ch.isHighSurrogate() || next.isLowSurrogate()) continue;
            if (next.isMark()) continue;
            out += joiner;
        }
        from = m.capturedEnd();
    }
    // Copies what follows the last path; a text without a path comes back unchanged.
    out += text.mid(from);
    return out;
}

}  // namespace belvaro::ui
