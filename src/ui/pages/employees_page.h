#pragma once
// The employees of the current company (a settings rubric): the list of
// active people, a form saved on request, adding by name and archiving.
#include "workspace/client.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace belvaro::ui {

class EmployeesPage : public QWidget {
    Q_OBJECT
public:
    explicit EmployeesPage(QWidget* parent = nullptr);

    ClientPtr client;
    QLabel* count;
    QListWidget* list;
    QLineEdit* f_name;
    QLineEdit* f_no;
    QLineEdit* f_cc;
    QLineEdit* f_contra;
    QComboBox* f_pay;
    QPushButton* b_save;
    QPushButton* b_archive;
    QLineEdit* n_name;
    QPushButton* b_add;

    // Stores the company (or none) and lists its active employees.
    void set_client(ClientPtr client);
    // Refills the list and makes the employee of that id current (else the
    // first row).
    void reload(const QString& select = {});

    // A freshly loaded object of the selected row, or none.
    EmployeePtr _current() const;
    void _show();
    void _create();
    void _save();
    void _archive();

Q_SIGNALS:
    void employees_changed();
};

}  // namespace belvaro::ui
