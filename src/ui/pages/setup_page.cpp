/*
 * Builds the first-run card and turns its fields into a workspace, a first client and saved
 * settings. The constructor fills the widgets from the current configuration and wires the
 * buttons. _browse() only fills text fields, and _finish() reads the widgets back, so the widgets
 * are the one place where the user's choices live until then. Both handlers throw on a damaged
 * practice file, which is why every click runs through guarded().
 */
#include "ui/pages/setup_page.h"

#include "app.h"
#include "config.h"
#include "i18n.h"
#include "paths.h"
#include "ui/boxes.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/page_kit.h"
#include "ui/style.h"
#include "workspace/workspace_errors.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace belvaro::ui {

SetupPage::SetupPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SetupPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("SetupCard"));
    card->setMaximumWidth(620);
    outer->addWidget(card);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(12);

    auto* logo = new QLabel();
    const QPixmap image(asset_path(QStringLiteral("Orvant_Logo_rot_transparent.png")));
    if (!image.isNull()) logo->setPixmap(image.scaledToHeight(56, Qt::SmoothTransformation));
    layout->addWidget(logo);
    auto* title = new QLabel(belvaro::tr("Willkommen"));
    title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(title);
    layout->addWidget(hint_label(belvaro::tr("Richten Sie das Belvaro in einer Minute ein.")));

    const Config& cfg = get_config();
    auto* form = new QFormLayout();
    form->setVerticalSpacing(10);
    // A configured folder is shown through resolve_path(), the counterpart of the store_path()
    // that _finish() applies before saving.
    folder = new QLineEdit(cfg.workspace_dir.isEmpty() ? default_workspace() : resolve_path(cfg.workspace_dir));
    b_browse_folder = new QPushButton(belvaro::tr("Durchsuchen…"));
    auto* folder_row = new QHBoxLayout();
    folder_row->addWidget(folder, 1);
    folder_row->addWidget(b_browse_folder);
    form->addRow(belvaro::tr("Arbeitsordner"), folder_row);
    form->addRow(QString(), hint_label(belvaro::tr("Hier speichert das Tool Kunden, Monate und Auswertungen.")));
    storage = new QLineEdit();
    storage->setPlaceholderText(belvaro::tr("(leer = im Arbeitsordner)"));
    b_browse_storage = new QPushButton(belvaro::tr("Durchsuchen…"));
    auto* storage_row = new QHBoxLayout();
    storage_row->addWidget(storage, 1);
    storage_row->addWidget(b_browse_storage);
    form->addRow(belvaro::tr("Ablage-Ordner"), storage_row);
    form->addRow(QString(), hint_label(belvaro::tr("Hier landen beim Monatsabschluss PDF, Excel und Belege. Später "
                                                   "änderbar unter Einstellungen → Ablage.")));
    name = new QLineEdit();
    form->addRow(belvaro::tr("Firmenname"), name);
    lang = new QComboBox();
    for (const Language& l : LANGUAGES) lang->addItem(QString::fromUtf8(l.name), QString::fromUtf8(l.code));
    // findData() returns -1 for a language code that is not in the list. Falling back to the first
    // entry keeps an item selected, so _finish() finds a code in currentData().
    const int configured = lang->findData(cfg.language);
    lang->setCurrentIndex(configured >= 0 ? configured : 0);
    form->addRow(belvaro::tr("Sprache"), lang);
    layout->addLayout(form);

    auto* tpl_row = new QHBoxLayout();
    tpl_row->addWidget(new QLabel(belvaro::tr("Vorlage")));
    template_box = template_combo();
    tpl_row->addWidget(template_box, 1);
    layout->addLayout(tpl_row);
    layout->addWidget(hint_label(belvaro::tr("Die Vorlage bringt Kontennummern, Gegenkonto und Sammelkonto mit "
                                             "(Einzelfirma: Privat 2850 / GmbH-AG: KMU 2060, bexio 2100).")));
    layout->addWidget(new QLabel(belvaro::tr("Kontenplan zum Start")));
    r_simple = new QRadioButton(belvaro::tr("Alle Spesen auf ein Konto (Sammelkonto der Vorlage)"));
    r_template = new QRadioButton(belvaro::tr("Nach Kategorien auf die Konten der Vorlage buchen"));
    r_csv = new QRadioButton(belvaro::tr("Eigenen Kontenplan aus CSV importieren"));
    // Radio buttons with the same parent exclude one another. With one checked from the start,
    // exactly one choice holds when _finish() runs.
    r_simple->setChecked(true);
    layout->addWidget(r_simple);
    layout->addWidget(r_template);
    layout->addWidget(r_csv);
    error = new QLabel();
    error->setStyleSheet(QStringLiteral("color:#B42318"));
    error->setTextFormat(Qt::PlainText);
    layout->addWidget(error);
    b_finish = primary(new QPushButton(belvaro::tr("Einrichtung abschliessen")));
    layout->addWidget(b_finish, 0, Qt::AlignRight);

    // An exception must not leave a Qt slot, and _browse() can throw after the folder was chosen.
    connect(b_browse_folder, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("Ordner wählen"), [this] { _browse(folder); }); });
    connect(b_browse_storage, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("Ordner wählen"), [this] { _browse(storage); }); });
    connect(b_finish, &QPushButton::clicked, this,
            [this] { guarded(QStringLiteral("Einrichtung"), [this] { _finish(); }); });
}

void SetupPage::_browse(QLineEdit* edit) {
    // The field's folder (the working folder for an empty field), or the
    // nearest folder above it that exists: the suggested working folder is
    // not there yet on a new machine.
    const QString field = edit->text().trimmed().isEmpty() ? folder->text().trimmed() : edit->text().trimmed();
    QString start = nearest_existing_folder(field);
    // The dialog needs a real directory to start in. If the search upwards ends without one, the
    // home folder is used.
    if (!QFileInfo(start).isDir()) start = QDir::homePath();
    const QString chosen = ask_existing_folder(this, belvaro::tr("Ordner wählen"), start);
    // An empty result means the dialog was cancelled; both fields keep their text.
    if (chosen.isEmpty()) return;
    edit->setText(chosen);
    // Only the working folder can supply a firm name, and a name already typed is never replaced.
    if (edit != folder || !name->text().trimmed().isEmpty()) return;
    const Workspace ws = Workspace::open(chosen);
    // The chosen folder is already in the field when this throws, and _finish() repeats the same
    // test on it.
    if (!ws.load_warning.isEmpty()) throw workspace::FormatError(ws.load_warning);
    if (!ws.firm_name.isEmpty()) name->setText(ws.firm_name);
}

// The order matters: field checks, practice file, client, settings. The settings are saved last,
// so an exception on the way leaves the settings file unsaved and finished() unsent. A second
// attempt opens the same workspace again and creates a client only if it still has none.
void SetupPage::_finish() {
    const QString root = folder->text().trimmed();
    const QString firm = name->text().trimmed();
    if (root.isEmpty()) {
        error->setText(belvaro::tr("Bitte Arbeitsordner wählen."));
        return;
    }
    if (firm.isEmpty()) {
        error->setText(belvaro::tr("Bitte Firmennamen eingeben."));
        return;
    }
    Workspace ws = Workspace::open(root);
    // A damaged practice file is reported, never overwritten.
    if (!ws.load_warning.isEmpty()) throw workspace::FormatError(ws.load_warning);
    // This also applies to a workspace that already existed: the name in the field replaces the
    // stored one.
    ws.firm_name = firm;
    ws.save();

    Config& cfg = get_config();
    // `cfg` refers to the shared configuration, so these values count for the running program
    // before cfg.save() writes them.
    cfg.workspace_dir = store_path(root);
    cfg.output_root = store_path(storage->text().trimmed());
    cfg.language = lang->currentData().toString();
    // A folder that already has clients keeps them untouched: template and chart choice are then
    // ignored and last_client stays as it was.
    if (ws.clients().empty()) {
        ClientPtr client = ws.create_client(firm, true, template_box->currentData().toString());
        // The template choice needs no branch, because the client was just created from the
        // selected template. The simple chart replaces that start and needs its own save().
        if (r_simple->isChecked()) {
            client->load_simple();
            client->save();
        } else if (r_csv->isChecked()) {
            // The outcome is not examined: unless the import throws, the client stays and becomes
            // the last client even if nothing was imported.
            AccountsPage::import_csv_into(this, client, true);
        }
        cfg.last_client = client->id;
    }
    cfg.save();
    Q_EMIT finished(ws);
}

}  // namespace belvaro::ui
