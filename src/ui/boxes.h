#pragma once
// Modal boxes of the interface behind replaceable functions, so tests run
// headless and see what would have been shown.
#include <QString>

#include <functional>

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

}  // namespace belvaro::ui
