#include "ui/pages/storage_page.h"

#include "config.h"
#include "i18n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace belvaro::ui {

StoragePage::StoragePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StoragePage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(belvaro::tr("Ablage"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    general_folder = new QLabel();
    general_folder->setObjectName(QStringLiteral("StorageGeneral"));
    general_folder->setTextFormat(Qt::PlainText);
    client_folder = new QLabel();
    client_folder->setObjectName(QStringLiteral("StorageClient"));
    client_folder->setTextFormat(Qt::PlainText);
    layout->addWidget(general_folder);
    layout->addWidget(client_folder);
    layout->addStretch(1);
}

void StoragePage::set_client(ClientPtr c) {
    client = std::move(c);
    general_folder->setText(get_config().output_root);
    client_folder->setVisible(client != nullptr);
    client_folder->setText(client ? client->output_dir : QString());
}

}  // namespace belvaro::ui
