#include "ui/pages/mapping_page.h"

#include "config.h"
#include "i18n.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace belvaro::ui {

MappingPage::MappingPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MappingPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(belvaro::tr("Zuordnung"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    categories = new QListWidget();
    categories->setObjectName(QStringLiteral("CategoryMapping"));
    vendors = new QListWidget();
    vendors->setObjectName(QStringLiteral("VendorMapping"));
    layout->addWidget(categories, 1);
    layout->addWidget(vendors, 1);
    b_remap = new QPushButton(belvaro::tr("Konten im aktuellen Monat neu zuordnen"));
    b_remap->setObjectName(QStringLiteral("RemapButton"));
    layout->addWidget(b_remap, 0, Qt::AlignLeft);
    info = new QLabel();
    info->setObjectName(QStringLiteral("MappingInfo"));
    info->setTextFormat(Qt::PlainText);
    layout->addWidget(info);
    connect(b_remap, &QPushButton::clicked, this, &MappingPage::remap_requested);
}

void MappingPage::set_client(ClientPtr c) {
    client = std::move(c);
    reload();
}

void MappingPage::reload() {
    categories->clear();
    vendors->clear();
    for (const QString& cat : get_config().categories) {
        const QString* account = client ? client->category_map.find(cat) : nullptr;
        categories->addItem(account ? cat + QStringLiteral(" → ") + *account : cat);
    }
    if (!client) return;
    for (const auto& [vendor, account] : client->vendor_map) vendors->addItem(vendor + QStringLiteral(" → ") + account);
}

}  // namespace belvaro::ui
