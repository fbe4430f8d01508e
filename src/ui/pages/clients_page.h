#pragma once
// The clients of the working folder (a settings rubric): the list of clients;
// opening one makes it the current client.
#include "workspace/workspace.h"

#include <QWidget>

#include <optional>

class QListWidget;
class QPushButton;

namespace belvaro::ui {

class ClientsPage : public QWidget {
    Q_OBJECT
public:
    explicit ClientsPage(QWidget* parent = nullptr);

    std::optional<Workspace> ws;
    ClientPtr current;
    QListWidget* list;
    QPushButton* b_open;

    // Stores the working folder and the current client (either may be absent)
    // and refills the list.
    void set_workspace(const std::optional<Workspace>& ws, ClientPtr current);

Q_SIGNALS:
    void client_opened(belvaro::ClientPtr client);
    void clients_changed();
    void booking_mode_changed();
};

}  // namespace belvaro::ui
