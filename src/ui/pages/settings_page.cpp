#include "ui/pages/settings_page.h"

#include "i18n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace belvaro::ui {

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(belvaro::tr("Erkennung"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    layout->addStretch(1);

    general = new QWidget();
    general->setObjectName(QStringLiteral("GeneralSettings"));
    auto* g = new QVBoxLayout(general);
    auto* g_title = new QLabel(belvaro::tr("Allgemein"));
    g_title->setObjectName(QStringLiteral("PageTitle"));
    g->addWidget(g_title);
    g->addStretch(1);
}

}  // namespace belvaro::ui
