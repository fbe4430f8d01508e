#pragma once
// The clients of the working folder (a settings rubric): the list with a row
// to create a client from a chart template, and the form of the selected
// client, which saves itself on every edit. Opening a client makes it the
// main window's current client; archiving moves its folder to "_archiv".
#include "workspace/workspace.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace belvaro::ui {

class ClientsPage : public QWidget {
    Q_OBJECT
public:
    explicit ClientsPage(QWidget* parent = nullptr);

    std::optional<Workspace> ws;
    ClientPtr current;   // the main window's current client (shared object)
    ClientPtr _editing;  // the client the form shows: a fresh copy, or none
    bool _loading = true;

    QWidget* left_box;
    QLineEdit* new_name;
    QComboBox* new_template;
    QListWidget* list;
    QLabel* empty;
    QWidget* form_box;
    QLineEdit* f_name;
    QComboBox* f_vat;
    QComboBox* f_currency;
    QComboBox* f_contra;
    QCheckBox* f_simple;
    QComboBox* f_single;
    QPushButton* b_open;
    QPushButton* b_archive;
    QPushButton* b_v5;
    QLabel* info;

    // Stores the working folder and the current client (either may be absent)
    // and refills the list.
    void set_workspace(const std::optional<Workspace>& ws, ClientPtr current);
    // Refills the list, selects `current` by id (else the first row) and shows
    // the selected client.
    void reload();

    // A freshly loaded object of the selected list row, or none.
    ClientPtr _selected_client() const;
    void _on_select();
    void _show(const ClientPtr& client);
    void _save_form();
    void _create();
    void _open();
    void _archive();
    void _import_v5();

Q_SIGNALS:
    void client_opened(belvaro::ClientPtr client);
    void clients_changed();
    // The client whose single account was changed and saved.
    void booking_mode_changed(belvaro::ClientPtr client);

private:
    void fill_accounts(QComboBox* box, const Client& client);
};

}  // namespace belvaro::ui
