/*
 * Shows the employees of a company beside a form for the selected one and writes to the client
 * only when a button or the Return key asks for it. The list rows hold ids, not objects: the form
 * and its handlers look the employee up again through _current. Adding, saving and archiving share
 * one order, which is to write first, then reload the list, then emit employees_changed, so
 * listeners hear of a change only after the page shows it. The reload ends in _show, which fills
 * the form or, without a current employee, empties and disables it.
 */
#include "ui/pages/employees_page.h"

#include "app.h"
#include "errors.h"
#include "i18n.h"
#include "ui/boxes.h"
#include "ui/pages/page_kit.h"
#include "workspace/employee.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace belvaro::ui {

namespace {

// Display text only, as rows are found again by id. Name "Anna" with number "12" reads "Anna
// (12)"; without a number the brackets are left out.
QString item_text(const Employee& e) {
    return e.personnel_no.isEmpty() ? e.name : e.name + QStringLiteral("  (") + e.personnel_no + QStringLiteral(")");
}

}  // namespace

EmployeesPage::EmployeesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EmployeesPage"));
    QVBoxLayout* page = page_layout(this, belvaro::tr("Mitarbeitende"),
                                    belvaro::tr("Pro Mitarbeiter/in eine eigene Abrechnung je Monat. Kontenplan, "
                                                "Zuordnung und Ablage gelten für die ganze Firma."));
    count = hint_label(QString());
    page->addWidget(count);

    auto* body = new QHBoxLayout();
    list = new QListWidget();
    list->setObjectName(QStringLiteral("EmployeeList"));
    list->setMaximumWidth(320);
    body->addWidget(list);
    auto* form_box = new QWidget();
    auto* form = new QFormLayout(form_box);
    f_name = new QLineEdit();
    f_no = new QLineEdit();
    f_cc = new QLineEdit();
    f_contra = new QLineEdit();
    f_contra->setPlaceholderText(belvaro::tr("leer = Gegenkonto der Firma"));
    form->addRow(belvaro::tr("Name"), f_name);
    form->addRow(belvaro::tr("Personalnr."), f_no);
    form->addRow(belvaro::tr("Kostenstelle"), f_cc);
    form->addRow(belvaro::tr("Gegenkonto"), f_contra);
    form->addRow(QString(), hint_label(belvaro::tr("Leer = Konto für Mitarbeitende aus der Vorlage (z.B. 2002). "
                                                   "Firmenkarte (z.B. 2190): keine Auszahlung.")));
    f_pay = new QComboBox();
    // The stored payment value travels as item data beside the translated text. _show searches by
    // it and _save reads it back, so the wording can change with the language.
    f_pay->addItem(belvaro::tr("Überweisung"), Payment::TRANSFER);
    f_pay->addItem(belvaro::tr("mit dem Lohn"), Payment::SALARY);
    form->addRow(belvaro::tr("Zahlungsweg"), f_pay);
    auto* buttons = new QHBoxLayout();
    b_save = primary(new QPushButton(belvaro::tr("Speichern")));
    b_archive = new QPushButton(belvaro::tr("Archivieren"));
    buttons->addWidget(b_save);
    buttons->addWidget(b_archive);
    buttons->addStretch(1);
    form->addRow(QString(), buttons);
    body->addWidget(form_box, 1);
    page->addLayout(body, 1);

    auto* add_row = new QHBoxLayout();
    n_name = new QLineEdit();
    n_name->setPlaceholderText(belvaro::tr("Name der neuen Person"));
    b_add = new QPushButton(belvaro::tr("Hinzufügen"));
    add_row->addWidget(n_name, 1);
    add_row->addWidget(b_add);
    page->addLayout(add_row);

    connect(list, &QListWidget::currentItemChanged, this, guarded_op(this, "Mitarbeitende", &EmployeesPage::_show));
    connect(b_add, &QPushButton::clicked, this, guarded_op(this, "Person hinzufügen", &EmployeesPage::_create));
    connect(n_name, &QLineEdit::returnPressed, this, guarded_op(this, "Person hinzufügen", &EmployeesPage::_create));
    connect(b_save, &QPushButton::clicked, this, guarded_op(this, "Person speichern", &EmployeesPage::_save));
    connect(b_archive, &QPushButton::clicked, this, guarded_op(this, "Archivieren", &EmployeesPage::_archive));
    // There is no client yet, so this empties and disables the form until set_client brings one.
    _show();
}

// A null client is allowed: reload then lists nobody and the count reads 0.
void EmployeesPage::set_client(ClientPtr c) {
    client = std::move(c);
    reload();
}

void EmployeesPage::reload(const QString& select) {
    int listed = 0;
    {
        // Clearing the list and choosing a row would each fire currentItemChanged and run _show on
        // a half-filled list. The inner scope ends the blocking before the fallback row is chosen.
        const QSignalBlocker blocker(list);
        list->clear();
        if (client) {
            for (const EmployeePtr& e : client->employees()) {
                auto* item = new QListWidgetItem(item_text(*e), list);
                item->setData(Qt::UserRole, e->id);
                // An id that is not listed matches no row, and the first row is taken below.
                if (!select.isEmpty() && e->id == select) list->setCurrentItem(item);
                ++listed;
            }
        }
    }
    count->setText(belvaro::tr("{n} aktive Mitarbeitende", {{"n", listed}}));
    // Signals are live again here, so this choice already reaches _show. The direct call after it
    // is still needed for a row chosen under the blocker and for an empty list.
    if (!list->currentItem() && list->count() > 0) list->setCurrentRow(0);
    _show();
}

// Goes by the id on the row, not by its position. The result is null without a current row,
// without a client, or when the client no longer lists that id, so each caller has to test it.
EmployeePtr EmployeesPage::_current() const {
    QListWidgetItem* item = list->currentItem();
    if (!item || !client) return nullptr;
    const QString id = item->data(Qt::UserRole).toString();
    for (const EmployeePtr& e : client->employees())
        if (e->id == id) return e;
    return nullptr;
}

void EmployeesPage::_show() {
    const EmployeePtr e = _current();
    f_name->setText(e ? e->name : QString());
    f_no->setText(e ? e->personnel_no : QString());
    f_cc->setText(e ? e->cost_center : QString());
    f_contra->setText(e ? e->contra_override : QString());
    const int pay = f_pay->findData(e ? e->payment : Payment::TRANSFER);
    // findData gives -1 for a payment value the box does not know; the first entry is shown then.
    f_pay->setCurrentIndex(pay >= 0 ? pay : 0);
    for (QWidget* w : std::initializer_list<QWidget*>{f_name, f_no, f_cc, f_contra, f_pay, b_save, b_archive})
        w->setEnabled(bool(e));
}

void EmployeesPage::_create() {
    const QString name = n_name->text().trimmed();
    // A name of blanks only creates nobody and leaves the field as it is.
    if (name.isEmpty() || !client) return;
    EmployeePtr created;
    try {
        // Only a WriteError is handled here; other exceptions leave the method before the field is
        // cleared or a signal is sent.
        created = client->create_employee(name);
    } catch (const WriteError& e) {
        // The folder refuses the write: say so, keep the typed name.
        show_information_box(this, belvaro::tr("Mitarbeitende"), QString::fromUtf8(e.what()));
        return;
    }
    n_name->clear();
    reload(created->id);
    Q_EMIT employees_changed();
}

void EmployeesPage::_save() {
    const EmployeePtr e = _current();
    if (!e) return;
    const QString name = f_name->text().trimmed();
    // An emptied name keeps the old one, whereas the other text fields may be cleared. An empty
    // contra account is a value of its own: the placeholder shows it as the company's account.
    if (!name.isEmpty()) e->name = name;
    e->personnel_no = f_no->text().trimmed();
    e->cost_center = f_cc->text().trimmed();
    e->contra_override = f_contra->text().trimmed();
    const QString pay = f_pay->currentData().toString();
    e->payment = pay.isEmpty() ? Payment::TRANSFER : pay;
    e->save();
    // The argument refers to the id inside e, which this method still holds while the list is
    // rebuilt. Passing it keeps the same person selected under the new text.
    reload(e->id);
    Q_EMIT employees_changed();
}

void EmployeesPage::_archive() {
    const EmployeePtr e = _current();
    if (!e) return;
    if (!ask_yes_no(this, belvaro::tr("Archivieren"),
                    belvaro::tr("{name} archivieren? Die Abrechnungen bleiben erhalten.", {{"name", e->name}})))
        return;
    client->archive_employee(*e);
    // No id is passed, so the first remaining row becomes current, or the form is disabled when
    // none is left.
    reload();
    Q_EMIT employees_changed();
}

}  // namespace belvaro::ui
