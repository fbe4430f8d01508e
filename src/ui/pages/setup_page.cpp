#include "ui/pages/setup_page.h"

#include "app.h"
#include "config.h"
#include "i18n.h"
#include "paths.h"

#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace belvaro::ui {

SetupPage::SetupPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SetupPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    auto* title = new QLabel(belvaro::tr("Willkommen – Einrichtung"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);

    auto* form = new QFormLayout();
    folder = new QLineEdit(QDir::toNativeSeparators(default_workspace()));
    folder->setObjectName(QStringLiteral("SetupFolder"));
    firm = new QLineEdit();
    firm->setObjectName(QStringLiteral("SetupFirm"));
    first_client = new QLineEdit();
    first_client->setObjectName(QStringLiteral("SetupClient"));
    form->addRow(belvaro::tr("Arbeitsordner"), folder);
    form->addRow(belvaro::tr("Kanzlei / Firma"), firm);
    form->addRow(belvaro::tr("Erster Kunde"), first_client);
    layout->addLayout(form);

    b_start = new QPushButton(belvaro::tr("Einrichten und starten"));
    b_start->setObjectName(QStringLiteral("SetupStart"));
    layout->addWidget(b_start, 0, Qt::AlignLeft);
    hint = new QLabel();
    hint->setObjectName(QStringLiteral("SetupHint"));
    hint->setTextFormat(Qt::PlainText);
    layout->addWidget(hint);
    layout->addStretch(1);

    connect(b_start, &QPushButton::clicked, this, [this] { guarded(QStringLiteral("Einrichtung"), [this] { _finish(); }); });
}

void SetupPage::_finish() {
    const QString root = QDir::fromNativeSeparators(folder->text().trimmed());
    const QString name = first_client->text().trimmed();
    if (root.isEmpty() || name.isEmpty()) {
        hint->setText(belvaro::tr("Bitte Arbeitsordner und ersten Kunden angeben."));
        return;
    }
    Workspace ws = Workspace::open(root);
    ws.firm_name = firm->text().trimmed();
    ClientPtr client;
    try {
        ws.save();
        client = ws.create_client(name);
    } catch (const std::exception& e) {
        hint->setText(belvaro::tr("Einrichtung fehlgeschlagen: {err}", {{"err", QString::fromUtf8(e.what())}}));
        return;
    }
    Config& cfg = get_config();
    cfg.workspace_dir = store_path(root);
    cfg.last_client = client->id;
    cfg.save();
    Q_EMIT finished(ws);
}

}  // namespace belvaro::ui
