#pragma once
#include <QMainWindow>
#include <QString>

#include <functional>

namespace belvaro::ui {

// Shows a warning box over `parent` and waits until it is closed. Replaceable
// so tests run headless; set_warning_box returns the previous function.
using WarningBoxFn = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
WarningBoxFn set_warning_box(WarningBoxFn fn);
void show_warning_box(QWidget* parent, const QString& title, const QString& text);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Called once by start-up right after show(): one warning box with the
    // notes on a damaged settings file and a read-only portable data folder
    // (in this order; none -> no box), then the recovery notes.
    void show_startup_warnings();

    // Once the window is visible: one warning box with the notes on damaged
    // month and person files, each taken out of its list so it is shown once.
    // While the window is hidden the notes are left for a later call.
    void show_recovery_notes();
};

}  // namespace belvaro::ui
