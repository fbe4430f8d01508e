/*
 * Edits the two storage folders as text and previews where last month's closing would go.
 * set_client() loads the stored values, every text change recomputes the example, and _save()
 * writes the fields back. The example line and the open button both take their folder from
 * _target(), so both follow unsaved text. Until set_client() passes a client, the own-folder row
 * stays hidden and there is no target.
 */
#include "ui/pages/storage_page.h"

#include "app.h"
#include "config.h"
#include "files.h"
#include "i18n.h"
#include "paths.h"
#include "ui/boxes.h"
#include "ui/pages/page_kit.h"
#include "ui/pages/shell_open.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace belvaro::ui {

StoragePage::StoragePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StoragePage"));
    QVBoxLayout* layout = page_layout(this, belvaro::tr("Ablage"),
                                      belvaro::tr("Hier legt das Tool beim Monatsabschluss PDF, Excel und die "
                                                  "umbenannten Belege ab – z.B. im Firmen- oder Treuhand-Ordner."));
    root = new QLineEdit();
    root->setObjectName(QStringLiteral("StorageRoot"));
    root->setMinimumWidth(420);
    root->setPlaceholderText(belvaro::tr("(leer = im Arbeitsordner beim jeweiligen Monat)"));
    own_label = new QLabel(belvaro::tr("Eigener Ordner für diesen Kunden"));
    own = new QLineEdit();
    own->setObjectName(QStringLiteral("StorageOwn"));
    own->setPlaceholderText(belvaro::tr("(leer = allgemeine Ablage)"));
    own_hint = hint_label(belvaro::tr("Struktur: Ordner\\JJJJ-MM"));

    auto* form = new QFormLayout();
    form->setVerticalSpacing(10);
    form->addRow(belvaro::tr("Ablage-Ordner"), _folder_row(root));
    form->addRow(QString(), hint_label(belvaro::tr("Struktur: Ablage\\<Kunde>\\JJJJ-MM")));
    QWidget* own_row = _folder_row(own);
    form->addRow(own_label, own_row);
    form->addRow(QString(), own_hint);
    layout->addLayout(form);

    example = new QLabel();
    example->setObjectName(QStringLiteral("StorageExample"));
    example->setWordWrap(true);
    example->setTextFormat(Qt::RichText);
    example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(example);
    layout->addStretch(1);

    auto* bar = new QHBoxLayout();
    info = hint_label(QString());
    info->setObjectName(QStringLiteral("StorageInfo"));
    bar->addWidget(info, 1);
    auto* open = new QPushButton(belvaro::tr("Ordner öffnen"));
    open->setObjectName(QStringLiteral("StorageOpen"));
    connect(open, &QPushButton::clicked, this, guarded_op(this, "StoragePage::_open", &StoragePage::_open));
    bar->addWidget(open);
    auto* save = primary(new QPushButton(belvaro::tr("Speichern")));
    save->setObjectName(QStringLiteral("StorageSave"));
    connect(save, &QPushButton::clicked, this, guarded_op(this, "StoragePage::_save", &StoragePage::_save));
    bar->addWidget(save);
    layout->addLayout(bar);

    connect(root, &QLineEdit::textChanged, this, [this] { _update_example(); });
    connect(own, &QLineEdit::textChanged, this, [this] { _update_example(); });
    for (QWidget* w : {static_cast<QWidget*>(own_label), own_row, static_cast<QWidget*>(own_hint)}) w->setVisible(false);
}

// `edit` needs its object name before this call, because the button's name is built from it:
// "StorageRoot" gives "StorageRootBrowse".
QWidget* StoragePage::_folder_row(QLineEdit* edit) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    auto* browse = new QPushButton(belvaro::tr("Durchsuchen…"));
    browse->setObjectName(edit->objectName() + QStringLiteral("Browse"));
    connect(browse, &QPushButton::clicked, this,
            [this, edit] { guarded(QStringLiteral("StoragePage::_browse"), [this, edit] { _browse(edit); }); });
    layout->addWidget(browse);
    return row;
}

void StoragePage::_browse(QLineEdit* edit) {
    const QString current = edit->text().trimmed();
    const QString start = current.isEmpty() ? QDir::homePath() : current;
    const QString chosen = ask_existing_folder(this, belvaro::tr("Ablage-Ordner"), start);
    // A cancelled dialog leaves the field alone. Setting the text fires textChanged, which
    // refreshes the example.
    if (!chosen.isEmpty()) edit->setText(QDir::toNativeSeparators(chosen));
}

void StoragePage::set_client(ClientPtr c) {
    client = std::move(c);
    // `client` is already the new one here, because setText() can run _update_example() at once.
    // The explicit call at the end covers the case where neither text changes and no signal fires.
    root->setText(resolve_path(get_config().output_root));
    own->setText(client ? client->output_dir : QString());
    const bool shown = client != nullptr;
    own_label->setVisible(shown);
    // The parent is the row widget made by _folder_row(), so the browse button is hidden and shown
    // together with the field.
    own->parentWidget()->setVisible(shown);
    own_hint->setVisible(shown);
    _update_example();
}

std::optional<QString> StoragePage::_target() const {
    if (!client) return std::nullopt;
    const QDate today = now_local().date;
    // Going back from the first of the month handles the turn of the year: any day in January 2025
    // gives 1 December 2024, so year and month both come from `month`.
    const QDate month = QDate(today.year(), today.month(), 1).addMonths(-1);
    // The rule itself belongs to the client: feed it the own folder as typed
    // and put the stored one back whatever happens.
    struct Restore {
        Client& c;
        QString kept;
        ~Restore() { c.output_dir = kept; }
    } restore{*client, client->output_dir};
    client->output_dir = own->text().trimmed();
    // The result is built before `restore` is destroyed, so it reflects the typed folder while the
    // client gets its stored one back. Nothing in between may save the client, or the typed text
    // would be stored.
    return client->output_path(month.year(), month.month(), root->text().trimmed());
}

void StoragePage::_update_example() {
    const std::optional<QString> target = _target();
    if (!target) {
        example->clear();
        return;
    }
    // The label shows rich text, so an ampersand or angle bracket in a folder name would be read
    // as markup without the escaping.
    const QString path = QStringLiteral("<b>") + QDir::toNativeSeparators(*target).toHtmlEscaped() + QStringLiteral("</b>");
    example->setText(belvaro::tr("Beispiel: {path}", {{"path", path}}));
}

void StoragePage::_open() {
    const std::optional<QString> target = _target();
    if (!target) return;
    QString folder = QFileInfo(*target).absoluteFilePath();
    // Climbs until something exists. If the target is D:\Ablage\Muster\2025-02 and only D:\Ablage
    // exists, D:\Ablage is opened.
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        // The root is its own parent, so without this test a missing drive would keep the loop
        // running forever.
        if (parent == folder) break;  // the root of the file system
        folder = parent;
    }
    open_in_explorer(folder);
}

// The settings are written first. If that throws, the client is untouched; if saving the client
// throws, the general folder is already stored. The confirmation appears only after both
// succeeded. The general folder goes through store_path(), the own folder is kept as typed apart
// from trimming.
void StoragePage::_save() {
    Config& cfg = get_config();
    cfg.output_root = store_path(root->text().trimmed());
    cfg.save();
    if (client) {
        client->output_dir = own->text().trimmed();
        client->save();
    }
    info->setText(belvaro::tr("Ablage gespeichert."));
}

}  // namespace belvaro::ui
