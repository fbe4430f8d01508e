#include "ui/belege_page.h"

#include "i18n.h"
#include "ui/belege_model.h"
#include "ui/boxes.h"
#include "workspace/client.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace belvaro::ui {

BelegePage::BelegePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BelegePage"));
    auto* layout = new QVBoxLayout(this);
    search = new QLineEdit();
    search->setObjectName(QStringLiteral("BelegeSearch"));
    search->setPlaceholderText(belvaro::tr("Suchen…"));
    layout->addWidget(search);
    drop_hint = new QLabel();
    drop_hint->setObjectName(QStringLiteral("DropHint"));
    drop_hint->setTextFormat(Qt::PlainText);
    drop_hint->setAlignment(Qt::AlignCenter);
    drop_hint->setProperty("active", false);
    layout->addWidget(drop_hint);
    model = new EntriesModel();
    model->setParent(this);
    table = new QTableView();
    table->setObjectName(QStringLiteral("BelegeTable"));
    table->setModel(model);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    update_close_bar();
}

void BelegePage::set_project(ProjectPtr p, std::shared_ptr<PeriodOwner> owner) {
    pending_paths.clear();  // files not read yet belong to the month being left
    save();
    project = std::move(p);
    client = std::move(owner);
    model->set_project(project, client);
    drop_hint->setText(project ? belvaro::tr("Belege für {period} hierher ziehen – oder PDFs hinzufügen.",
                                             {{"period", period_label(project->year, project->month)}})
                               : QString());
    set_drop_active(false);
    update_close_bar();
    Q_EMIT changed();
}

void BelegePage::save() {
    if (!project) return;
    if (project->entries.empty() && !QFileInfo::exists(project->state_file())) return;
    try {
        project->save();
    } catch (const std::exception& e) {
        show_warning_box(this, belvaro::tr("Belege"),
                         belvaro::tr("Speichern fehlgeschlagen: {err}", {{"err", QString::fromUtf8(e.what())}}));
    }
}

void BelegePage::update_close_bar() {}

void BelegePage::update_account_column() {
    bool single = false;
    if (client) {
        try {
            single = !settings_owner(client)->single_account.isEmpty();
        } catch (const std::exception&) {
            single = false;  // an employee without company: no single account
        }
    }
    table->setColumnHidden(COL_ACCOUNT, single);
}

void BelegePage::add_pdfs() {
    const QStringList files = ask_open_files(this, belvaro::tr("PDFs auswählen"), QStringLiteral("PDF (*.pdf)"));
    if (!files.isEmpty()) import_paths(files);
}

void BelegePage::import_paths(const QStringList& paths) {
    if (!project) return;
    pending_paths += paths;
}

void BelegePage::set_drop_active(bool active) {
    drop_hint->setProperty("active", active);
    drop_hint->style()->unpolish(drop_hint);
    drop_hint->style()->polish(drop_hint);
    drop_hint->setVisible(active || project != nullptr);
}

}  // namespace belvaro::ui
