#include "ui/pages/help_page.h"

#include "i18n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace belvaro::ui {

HelpPage::HelpPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HelpPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(belvaro::tr("Hilfe"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    layout->addStretch(1);
}

}  // namespace belvaro::ui
