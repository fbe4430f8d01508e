#pragma once
// The application window: the first-run setup or the application view with
// header (client, employee and month selection, save), sidebar, page stack and
// status bar. It holds the working folder, the current client, the optional
// employee and the open month, hands them to the pages and turns the pages'
// signals into calls.
#include "project.h"
#include "ui/boxes.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/workspace.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QShortcut;
class QStackedWidget;

namespace belvaro::ui {

class AccountsPage;
class BelegePage;
class ClientsPage;
class ClosingPage;
class EmployeesPage;
class FxPage;
class HelpPage;
class MappingPage;
class MonthPicker;
class SettingsHub;
class SettingsPage;
class SetupPage;
class StoragePage;

// Indices of the page stack.
inline constexpr int PAGE_BELEGE = 0;
inline constexpr int PAGE_SETTINGS = 1;
inline constexpr int PAGE_HELP = 2;
inline constexpr int PAGE_CLOSING = 3;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds every page, restores the saved geometry and opens the configured
    // working folder, else shows the first-run setup.
    explicit MainWindow(QWidget* parent = nullptr);

    // --- Selection state ---
    std::optional<Workspace> ws;
    ClientPtr client;
    EmployeePtr employee;  // none: the company itself owns the months
    ProjectPtr project;    // the open month

    // --- Widgets, built once ---
    QStackedWidget* root_stack;  // 0 setup page, 1 application view
    SetupPage* setup_page;
    QComboBox* client_combo;
    QComboBox* emp_combo;
    MonthPicker* period_picker;
    QPushButton* b_save;
    QListWidget* nav;
    std::map<int, int> _nav_rows;  // page index -> sidebar row
    QStackedWidget* pages;
    BelegePage* belege;
    AccountsPage* accounts;
    MappingPage* mapping;
    ClosingPage* closing;
    ClientsPage* clients;
    SettingsPage* settings;
    FxPage* fx;
    StoragePage* storage;
    EmployeesPage* employees;
    HelpPage* help;
    SettingsHub* hub;
    QLabel* s_count;
    QLabel* s_ok;
    QLabel* s_review;
    QLabel* s_noacct;
    QLabel* s_total;
    std::vector<QShortcut*> shortcut_list;  // in the order _shortcuts creates them

    QWidget* _build_app();

    // --- Client and employee ---
    void _on_setup_done(const Workspace& ws);
    void _open_workspace(const Workspace& ws);
    void _reload_clients(ClientPtr select = nullptr);
    void _on_client_combo(int idx);
    void _set_client(ClientPtr client);
    // The employee when one is selected, else the client (none without one).
    std::shared_ptr<PeriodOwner> owner() const;
    void _reload_employees();
    void _on_employee_combo(int idx);
    void _set_employee(EmployeePtr employee);

    // --- Month ---
    void _fill_periods();
    void _on_period_picked(int y, int m);
    void _open_period();

    // --- Navigation ---
    void go(int page);
    void open_closing();
    void show_setting(QWidget* widget);
    void _on_nav(QListWidgetItem* cur, QListWidgetItem* prev);
    void _on_hub_page(int row);

    // --- Title, status bar, page reactions ---
    void _update_title();
    void _update_status();
    void _on_fx_changed();
    void _on_accounts_changed();
    void _on_booking_mode_changed();
    void _remap_accounts();

    // --- Shortcuts and drops ---
    void _shortcuts();
    // Whether the key is one of the window's shortcuts that would act now.
    bool _is_window_key(const QKeyEvent* key) const;
    bool _drop_allowed(const QDropEvent* event) const;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // --- Notices, saving, closing ---
    // Called once by start-up right after show(): one warning box with the
    // notes on a damaged settings file and a read-only portable data folder
    // (in this order; none -> no box), then the notes on damaged files.
    void show_startup_warnings();
    // Once the window is visible: one warning box with the notes on damaged
    // month, person, client and practice files, each taken out of its source
    // so it is shown once. While the window is hidden the notes wait.
    void _show_recovery_notes();
    // Commits the value being typed in the window.
    void _flush_edits();
    void save_all();
    void closeEvent(QCloseEvent* event) override;

protected:
    // Drags of local files over any widget of the window reach the window's
    // own drag handlers (a line edit would otherwise take them as text).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool drag_over_child_ = false;
    std::vector<std::function<bool()>> shortcut_acts_;  // beside shortcut_list: when each acts
};

}  // namespace belvaro::ui
