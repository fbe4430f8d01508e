#include "ui/pages/employees_page.h"

#include "i18n.h"
#include "workspace/employee.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace belvaro::ui {

EmployeesPage::EmployeesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EmployeesPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(belvaro::tr("Mitarbeitende"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    list = new QListWidget();
    list->setObjectName(QStringLiteral("EmployeeList"));
    layout->addWidget(list, 1);
}

void EmployeesPage::set_client(ClientPtr c) {
    client = std::move(c);
    list->clear();
    if (!client) return;
    for (const EmployeePtr& e : client->employees(true)) {
        auto* item = new QListWidgetItem(e->name, list);
        item->setData(Qt::UserRole, e->id);
    }
}

}  // namespace belvaro::ui
