#pragma once
// The employees of the current client (a settings rubric).
#include "workspace/client.h"

#include <QWidget>

class QListWidget;

namespace belvaro::ui {

class EmployeesPage : public QWidget {
    Q_OBJECT
public:
    explicit EmployeesPage(QWidget* parent = nullptr);

    ClientPtr client;
    QListWidget* list;

    // Stores the client (or none) and reloads its employees, inactive ones
    // included.
    void set_client(ClientPtr client);

Q_SIGNALS:
    void employees_changed();
};

}  // namespace belvaro::ui
