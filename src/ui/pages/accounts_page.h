#pragma once
// The chart of accounts of the current client (a settings rubric).
#include "workspace/client.h"

#include <QWidget>

class QListWidget;

namespace belvaro::ui {

class AccountsPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountsPage(QWidget* parent = nullptr);

    ClientPtr client;
    QListWidget* list;

    // Stores the client (or none) and reloads the chart of accounts.
    void set_client(ClientPtr client);

Q_SIGNALS:
    void accounts_changed();
};

}  // namespace belvaro::ui
