#include "ui/pages/accounts_page.h"

#include "i18n.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace belvaro::ui {

AccountsPage::AccountsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AccountsPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(belvaro::tr("Kontenplan"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    list = new QListWidget();
    list->setObjectName(QStringLiteral("AccountList"));
    layout->addWidget(list, 1);
}

void AccountsPage::set_client(ClientPtr c) {
    client = std::move(c);
    list->clear();
    if (!client) return;
    for (const Account& a : client->accounts) list->addItem(a.label());
}

}  // namespace belvaro::ui
