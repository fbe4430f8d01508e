#include "ui/pages/fx_page.h"

#include "i18n.h"

#include <QLabel>
#include <QVBoxLayout>

namespace belvaro::ui {

FxPage::FxPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FxPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(belvaro::tr("Wechselkurse"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    base = new QLabel();
    base->setObjectName(QStringLiteral("FxBase"));
    layout->addWidget(base);
    layout->addStretch(1);
    set_client(nullptr);
}

void FxPage::set_client(ClientPtr c) {
    client = std::move(c);
    setEnabled(client != nullptr);
    base->setText(client ? belvaro::tr("Buchungswährung: <b>{cur}</b>", {{"cur", client->base_currency.toHtmlEscaped()}})
                         : QString());
}

}  // namespace belvaro::ui
