#include "ui/pages/clients_page.h"

#include "app.h"
#include "i18n.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace belvaro::ui {

ClientsPage::ClientsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClientsPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(belvaro::tr("Kunden"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    list = new QListWidget();
    list->setObjectName(QStringLiteral("ClientList"));
    layout->addWidget(list, 1);
    b_open = new QPushButton(belvaro::tr("Kunde öffnen"));
    b_open->setObjectName(QStringLiteral("ClientOpen"));
    layout->addWidget(b_open, 0, Qt::AlignLeft);

    connect(b_open, &QPushButton::clicked, this, [this] {
        guarded(QStringLiteral("Kunde öffnen"), [this] {
            auto* item = list->currentItem();
            if (!ws || !item) return;
            const QString id = item->data(Qt::UserRole).toString();
            for (const ClientPtr& c : ws->clients()) {
                if (c->id == id) {
                    Q_EMIT client_opened(c);
                    return;
                }
            }
        });
    });
}

void ClientsPage::set_workspace(const std::optional<Workspace>& workspace, ClientPtr client) {
    ws = workspace;
    current = std::move(client);
    list->clear();
    if (!ws) return;
    for (const ClientPtr& c : ws->clients()) {
        auto* item = new QListWidgetItem(c->name, list);
        item->setData(Qt::UserRole, c->id);
        if (current && c->id == current->id) list->setCurrentItem(item);
    }
}

}  // namespace belvaro::ui
