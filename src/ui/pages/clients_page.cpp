/*
 * Keeps two client objects apart: the shared one the main window works with, and a freshly loaded
 * one behind the form. reload() fills the list and picks a row; _show() then copies that client
 * into the widgets. Edits travel back through _save_form(), which saves the form's object and
 * afterwards carries the values over to the shared one. _loading separates the two directions:
 * while it is set, signals caused by code filling the widgets are ignored. Creating and archiving
 * go through the workspace, then call reload() before they emit their signals.
 */
#include "ui/pages/clients_page.h"

#include "app.h"
#include "config.h"
#include "errors.h"
#include "i18n.h"
#include "report/booking.h"
#include "ui/boxes.h"
#include "ui/text_fit.h"
#include "ui/pages/page_kit.h"
#include "workspace/templates.h"
#include "workspace/workspace_errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace belvaro::ui {

ClientsPage::ClientsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClientsPage"));
    QVBoxLayout* page = page_layout(this, belvaro::tr("Kunden"),
                                    belvaro::tr("Jeder Kunde hat seinen eigenen Kontenplan und seine eigenen Monate."));
    auto* body = new QHBoxLayout();
    body->setSpacing(20);

    left_box = new QWidget();
    left_box->setMaximumWidth(360);
    auto* left = new QVBoxLayout(left_box);
    left->setContentsMargins(0, 0, 0, 0);
    auto* create_row = new QHBoxLayout();
    new_name = new QLineEdit();
    new_name->setPlaceholderText(belvaro::tr("Name des Kunden"));
    new_template = template_combo();
    // The left column is narrow: a long template name is shortened rather
    // than the name field squeezed.
    new_template->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    new_template->setMinimumContentsLength(6);
    keep_placeholder_whole(new_name);
    auto* b_create = primary(new QPushButton(belvaro::tr("Anlegen")));
    create_row->addWidget(new_name, 1);
    create_row->addWidget(new_template);
    create_row->addWidget(b_create);
    left->addLayout(create_row);
    list = new QListWidget();
    list->setObjectName(QStringLiteral("ClientList"));
    left->addWidget(list, 1);
    body->addWidget(left_box, 1);

    auto* right = new QVBoxLayout();
    empty = new QLabel(belvaro::tr("Legen Sie Ihren ersten Kunden an."));
    empty->setObjectName(QStringLiteral("EmptyTitle"));
    right->addWidget(empty);
    form_box = new QWidget();
    auto* form = new QFormLayout(form_box);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(10);
    f_name = new QLineEdit();
    form->addRow(belvaro::tr("Name"), f_name);
    f_vat = new QComboBox();
    // Each entry carries the method code as its data, and _show() and _save_form() work with that
    // code alone, so the labels can be translated freely. A code without a label in
    // VAT_METHOD_LABELS is shown as the code itself.
    for (const QString& code : VAT_METHODS) {
        QString label = code;
        for (const auto& [c, german] : VAT_METHOD_LABELS)
            if (c == code) label = belvaro::tr(german);
        f_vat->addItem(label, code);
    }
    form->addRow(belvaro::tr("MWST-Methode"), f_vat);
    f_currency = new QComboBox();
    f_currency->setEditable(true);
    f_currency->addItems(get_config().currencies);
    form->addRow(belvaro::tr("Grundwährung"), f_currency);
    f_contra = new QComboBox();
    form->addRow(belvaro::tr("Gegenkonto"), f_contra);
    form->addRow(QString(), hint_label(belvaro::tr(
                                "Wird im Buchungsvorschlag als Gegenkonto verwendet (z.B. Privat, Kasse, Kreditkarte).")));
    f_simple = new QCheckBox(belvaro::tr("Alle Belege auf ein Konto buchen (effektive Spesen)"));
    form->addRow(belvaro::tr("Buchungsart"), f_simple);
    f_single = new QComboBox();
    form->addRow(belvaro::tr("Spesenkonto"), f_single);
    form->addRow(QString(), hint_label(belvaro::tr("Ein Konto für alle Spesen: kein Zuordnen nötig, eine Buchung pro "
                                                   "MWST-Satz. Ausschalten, um nach Kategorien auf verschiedene "
                                                   "Konten zu buchen.")));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    b_open = primary(new QPushButton(belvaro::tr("Kunde öffnen")));
    b_open->setObjectName(QStringLiteral("ClientOpen"));
    b_archive = new QPushButton(belvaro::tr("Archivieren"));
    b_v5 = new QPushButton(belvaro::tr("v5-Projekt übernehmen…"));
    buttons->addWidget(b_open);
    buttons->addWidget(b_archive);
    buttons->addWidget(b_v5);
    buttons->addStretch(1);
    form->addRow(QString(), buttons);
    info = hint_label(QString());
    form->addRow(QString(), info);
    right->addWidget(form_box);
    right->addStretch(1);
    body->addLayout(right, 2);
    page->addLayout(body, 1);

    // The connections come after the combo boxes are filled, and _loading still has its initial
    // true here, so building the page cannot trigger a save.
    connect(new_name, &QLineEdit::returnPressed, this, guarded_op(this, "Kunde anlegen", &ClientsPage::_create));
    connect(b_create, &QPushButton::clicked, this, guarded_op(this, "Kunde anlegen", &ClientsPage::_create));
    connect(list, &QListWidget::currentItemChanged, this, guarded_op(this, "Kundenwahl", &ClientsPage::_on_select));
    connect(list, &QListWidget::itemDoubleClicked, this, guarded_op(this, "Kunde öffnen", &ClientsPage::_open));
    // editingFinished fires on Enter or when the field loses focus, so a half-typed name is not
    // saved with every key.
    connect(f_name, &QLineEdit::editingFinished, this, guarded_op(this, "Kunde speichern", &ClientsPage::_save_form));
    connect(f_vat, &QComboBox::currentIndexChanged, this,
            guarded_op(this, "Kunde speichern", &ClientsPage::_save_form));
    // The currency box is editable, so its text is watched instead of its index: a typed currency
    // that is not in the list has no index of its own to change.
    connect(f_currency, &QComboBox::currentTextChanged, this,
            guarded_op(this, "Kunde speichern", &ClientsPage::_save_form));
    connect(f_contra, &QComboBox::currentIndexChanged, this,
            guarded_op(this, "Kunde speichern", &ClientsPage::_save_form));
    connect(f_simple, &QCheckBox::toggled, this, guarded_op(this, "Kunde speichern", &ClientsPage::_save_form));
    connect(f_single, &QComboBox::currentIndexChanged, this,
            guarded_op(this, "Kunde speichern", &ClientsPage::_save_form));
    connect(b_open, &QPushButton::clicked, this, guarded_op(this, "Kunde öffnen", &ClientsPage::_open));
    connect(b_archive, &QPushButton::clicked, this, guarded_op(this, "Archivieren", &ClientsPage::_archive));
    connect(b_v5, &QPushButton::clicked, this, guarded_op(this, "v5-Projekt übernehmen", &ClientsPage::_import_v5));

    _show(nullptr);
    _loading = false;
}

void ClientsPage::set_workspace(const std::optional<Workspace>& workspace, ClientPtr client) {
    ws = workspace;
    current = std::move(client);
    reload();
}

void ClientsPage::reload() {
    // Clearing the list can change its current item, which would reach _on_select() while the rows
    // are incomplete. The flag holds that back until the list is full.
    _loading = true;
    list->clear();
    QListWidgetItem* remembered = nullptr;
    if (ws) {
        for (const ClientPtr& c : ws->clients()) {
            auto* item = new QListWidgetItem(c->name, list);
            item->setData(Qt::UserRole, c->id);
            // The comparison is by id because the workspace hands out other objects than the one
            // held in current; comparing pointers would lose the selection.
            if (current && c->id == current->id && !remembered) remembered = item;
        }
    }
    _loading = false;
    if (remembered) list->setCurrentItem(remembered);
    else if (list->count() > 0) list->setCurrentRow(0);
    // Selecting a row above already leads to _show() through the signal, but an empty list causes
    // no selection change. This call covers that case and hides the form.
    _show(_selected_client());
}

ClientPtr ClientsPage::_selected_client() const {
    QListWidgetItem* item = list->currentItem();
    if (!item || !ws) return nullptr;
    const QString id = item->data(Qt::UserRole).toString();
    // The row stores only the id, so the client is looked up in the workspace again. An id that is
    // no longer found there gives null, which callers must expect.
    for (const ClientPtr& c : ws->clients())
        if (c->id == id) return c;
    return nullptr;
}

void ClientsPage::_on_select() {
    if (_loading) return;
    _show(_selected_client());
}

// Shows the account label and keeps the bare number as data, which is what the client stores.
// Clearing and refilling moves the current index, so _loading must be set by the caller.
void ClientsPage::fill_accounts(QComboBox* box, const Client& client) {
    box->clear();
    for (const Account& a : client.accounts) box->addItem(a.label(), a.number);
}

void ClientsPage::_show(const ClientPtr& c) {
    _editing = c;
    empty->setVisible(!c);
    form_box->setVisible(bool(c));
    if (!c) return;
    // Setting the index of a combo box emits the same signal as a choice by the user. Without the
    // flag, _save_form() would run after the first changed box and write the still unfilled fields
    // into the client.
    _loading = true;
    f_name->setText(c->name);
    const int vat = f_vat->findData(c->vat_method);
    f_vat->setCurrentIndex(vat >= 0 ? vat : 0);
    f_currency->setCurrentText(c->base_currency.isEmpty() ? QStringLiteral("CHF") : c->base_currency);

    fill_accounts(f_contra, *c);
    int contra = f_contra->findData(c->contra_account);
    // A stored number missing from the chart gets an entry of its own, so that the next save does
    // not replace it with another account. With five accounts at indexes 0 to 4, the added entry
    // is 5, which is count() - 1.
    if (contra < 0 && !c->contra_account.isEmpty()) {
        f_contra->addItem(c->contra_account, c->contra_account);
        contra = f_contra->count() - 1;
    }
    if (contra < 0 && f_contra->count() > 0) contra = 0;
    f_contra->setCurrentIndex(contra);

    f_simple->setChecked(!c->single_account.isEmpty());
    fill_accounts(f_single, *c);
    // The single account comes first, then the collective account, then the default one, but that
    // only if the chart contains it. When single-account booking is off, this is just a proposal
    // in a disabled box and is not stored.
    QString preselected = c->single_account;
    if (preselected.isEmpty()) preselected = c->collective_account;
    if (preselected.isEmpty() && c->account(workspace::DEFAULT_COLLECTIVE)) preselected = workspace::DEFAULT_COLLECTIVE;
    const int single = f_single->findData(preselected);
    f_single->setCurrentIndex(single >= 0 ? single : (f_single->count() > 0 ? 0 : -1));
    f_single->setEnabled(!c->single_account.isEmpty());
    info->clear();
    _loading = false;
}

void ClientsPage::_save_form() {
    // Writes the whole form into the client, whichever field changed. An empty name field leaves
    // the stored name alone, since a client needs one to be listed.
    const ClientPtr c = _editing;
    if (_loading || !c) return;
    const QString typed_name = f_name->text().trimmed();
    const bool name_changed = c->name != typed_name;
    if (!typed_name.isEmpty()) c->name = typed_name;
    c->vat_method = f_vat->currentData().toString();
    c->contra_account = f_contra->currentData().toString();
    // The currency is trimmed, put in capitals and cut to five characters below: " eur " is stored
    // as "EUR", an empty field as "CHF". Only the client gets the cleaned value; the box keeps
    // what was typed.
    QString currency = f_currency->currentText().trimmed().toUpper();
    if (currency.isEmpty()) currency = QStringLiteral("CHF");
    const QString old_single = c->single_account;
    // An empty single_account is the stored sign that single-account booking is off; there is no
    // separate flag. The old value is taken first because booking_mode_changed depends on the
    // difference, which also covers a switch from one account to another.
    c->single_account = f_simple->isChecked() ? f_single->currentData().toString() : QString();
    c->base_currency = currency.left(5);
    f_single->setEnabled(f_simple->isChecked());
    c->save();
    // The form edits its own copy, so the shared object must receive the same five values or the
    // main window would go on with old ones. This follows save(), so an exception there leaves the
    // shared object and the listeners untouched.
    if (current && current->id == c->id) {
        current->name = c->name;
        current->vat_method = c->vat_method;
        current->contra_account = c->contra_account;
        current->single_account = c->single_account;
        current->base_currency = c->base_currency;
    }
    if (c->single_account != old_single) Q_EMIT booking_mode_changed(c);
    if (name_changed) {
        if (QListWidgetItem* item = list->currentItem()) item->setText(c->name);
        Q_EMIT clients_changed();
    }
}

void ClientsPage::_create() {
    const QString name = new_name->text().trimmed();
    if (name.isEmpty() || !ws) return;
    ClientPtr created;
    try {
        created = ws->create_client(name, true, new_template->currentData().toString());
    } catch (const WriteError& e) {
        // The working folder refuses the write: say so, keep the typed name.
        show_information_box(this, belvaro::tr("Kunden"), QString::fromUtf8(e.what()));
        return;
    }
    new_name->clear();
    // Set before reload(), which selects the row matching current; otherwise the list would return
    // to the client selected before or to the first row.
    current = created;
    reload();
    Q_EMIT clients_changed();
    Q_EMIT client_opened(created);
}

void ClientsPage::_open() {
    ClientPtr c = _selected_client();
    if (!c) return;
    current = c;
    Q_EMIT client_opened(c);
}

void ClientsPage::_archive() {
    const ClientPtr c = _selected_client();
    if (!c || !ws) return;
    if (!ask_yes_no(this, belvaro::tr("Archivieren"),
                    belvaro::tr("Kunde {name} archivieren? Die Daten werden in den Ordner _archiv verschoben.",
                                {{"name", c->name}})))
        return;
    ws->archive_client(*c);
    // Only the archived client is dropped as current. If another client is current, reload()
    // selects that one again; with none, it takes the first row.
    if (current && current->id == c->id) current = nullptr;
    reload();
    Q_EMIT clients_changed();
}

void ClientsPage::_import_v5() {
    const ClientPtr c = _editing;
    if (!c) return;
    // The state file of that version is a hidden file (".spesen_projekt.json").
    const QString path = ask_open_file(this, belvaro::tr("v5-Projekt übernehmen…"),
                                       QStringLiteral(".spesen_projekt.json (*.json)"), true);
    if (path.isEmpty()) return;
    try {
        const auto [year, month] = c->import_v5_project(path);
        info->setText(belvaro::tr("Projekt {month} übernommen.", {{"month", report::month_text(year, month)}}));
    } catch (const workspace::AlreadyExistsError&) {
        info->setText(belvaro::tr("Dieser Monat existiert bereits."));
        return;
    } catch (...) {
        info->setText(belvaro::tr("Übernahme fehlgeschlagen: {err}", {{"err", error_message(std::current_exception())}}));
        return;
    }
    Q_EMIT clients_changed();
}

}  // namespace belvaro::ui
