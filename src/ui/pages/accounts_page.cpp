/*
 * Shows a client's accounts as an editable table and writes the table back to the client. An
 * edited cell fires itemChanged, which runs _save: it rebuilds the account list from the rows,
 * saves the client and emits accounts_changed. reload goes the other way, from client to table.
 * While code fills cells, _loading is held true so that this does not count as an edit. Loading a
 * template or importing a CSV changes the client first and then refills the table.
 */
#include "ui/pages/accounts_page.h"

#include "app.h"
#include "i18n.h"
#include "ui/boxes.h"
#include "ui/pages/page_kit.h"
#include "workspace/chart_import.h"
#include "workspace/text_file.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace belvaro::ui {

namespace {

// Shared by the template button and the CSV import; true means the replacement goes ahead.
bool ask_replace_chart(QWidget* parent) {
    return ask_choice(parent, belvaro::tr("Kontenplan"), belvaro::tr("Bestehenden Kontenplan ersetzen?"),
                      belvaro::tr("Ersetzen"), belvaro::tr("Abbrechen"));
}

QString cell_text(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    // A cell that was never given an item counts as empty. Trimming makes " 1000 " and "1000" the
    // same number when _save looks for repeats.
    return item ? item->text().trimmed() : QString();
}

QString count_text(std::size_t n) { return belvaro::tr("{n} Konten", {{"n", static_cast<long long>(n)}}); }

}  // namespace

AccountsPage::AccountsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AccountsPage"));
    QVBoxLayout* page = page_layout(this, belvaro::tr("Kontenplan"),
                                    belvaro::tr("Kontenplan als CSV (z.B. aus Bexio, Banana, Abacus, Excel). "
                                                "Spalten: Kontonummer und Bezeichnung."));
    auto* bar = new QHBoxLayout();
    auto* b_add = new QPushButton(belvaro::tr("Konto hinzufügen"));
    auto* b_delete = new QPushButton(belvaro::tr("Markierte löschen"));
    count = hint_label(QString());
    tpl_combo = template_combo();
    auto* b_template = new QPushButton(belvaro::tr("Vorlage laden"));
    auto* b_csv = primary(new QPushButton(belvaro::tr("CSV importieren…")));
    bar->addWidget(b_add);
    bar->addWidget(b_delete);
    bar->addStretch(1);
    bar->addWidget(count);
    bar->addWidget(tpl_combo);
    bar->addWidget(b_template);
    bar->addWidget(b_csv);
    page->addLayout(bar);

    table = new QTableWidget(0, 2);
    table->setObjectName(QStringLiteral("AccountTable"));
    table->setHorizontalHeaderLabels({belvaro::tr("Konto"), belvaro::tr("Bezeichnung")});
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 120);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    page->addWidget(table, 1);

    connect(table, &QTableWidget::itemChanged, this, guarded_op(this, "Kontenplan speichern", &AccountsPage::_save));
    connect(b_add, &QPushButton::clicked, this, guarded_op(this, "Konto hinzufügen", &AccountsPage::_add));
    connect(b_delete, &QPushButton::clicked, this, guarded_op(this, "Markierte löschen", &AccountsPage::_delete));
    connect(b_template, &QPushButton::clicked, this, guarded_op(this, "Vorlage laden", &AccountsPage::_template));
    connect(b_csv, &QPushButton::clicked, this, guarded_op(this, "CSV importieren", &AccountsPage::_import_csv));
    // The flag starts out true, so _save returns at once until all widgets are in place.
    _loading = false;
}

void AccountsPage::set_client(ClientPtr c) {
    client = std::move(c);
    reload();
}

void AccountsPage::reload() {
    // setItem fires itemChanged too. Without the flag, _save would run after the first cell and
    // store a partly refilled table as the client's chart.
    _loading = true;
    // No client gives an empty list, which empties the table and shows a count of 0.
    const std::vector<Account> accounts = client ? client->accounts : std::vector<Account>();
    table->setRowCount(static_cast<int>(accounts.size()));
    for (int i = 0; i < static_cast<int>(accounts.size()); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(accounts[i].number));
        table->setItem(i, 1, new QTableWidgetItem(accounts[i].name));
    }
    count->setText(count_text(accounts.size()));
    _loading = false;
}

// Takes the table as the whole truth: an account without a row is gone from the chart afterwards.
// The table is not refilled here, so a row stays where the user typed it until the next reload
// shows the saved order.
void AccountsPage::_save() {
    if (_loading || !client) return;
    std::vector<Account> accounts;
    QSet<QString> seen;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString number = cell_text(table, row, 0);
        // The first row with a number wins: the rows 1000 Kasse, 1000 Bank and one without a
        // number are saved as 1000 Kasse alone. The skipped rows stay visible in the table.
        if (number.isEmpty() || seen.contains(number)) continue;
        seen.insert(number);
        accounts.push_back({number, cell_text(table, row, 1)});
    }
    // By number as text, code unit by code unit: 1000 comes before 2.
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const Account& a, const Account& b) { return a.number < b.number; });
    client->accounts = accounts;
    client->save();
    count->setText(count_text(accounts.size()));
    Q_EMIT accounts_changed();
}

void AccountsPage::_add() {
    // Creating the blank cells must not run _save, which would skip the row anyway and still emit
    // accounts_changed. The row joins the chart once a number is committed.
    _loading = true;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem());
    table->setItem(row, 1, new QTableWidgetItem());
    _loading = false;
    table->setCurrentCell(row, 0);
    table->editItem(table->item(row, 0));
}

void AccountsPage::_delete() {
    const QList<int> rows = selected_rows_descending(table);
    _loading = true;
    // Rows go from the bottom up because removeRow shifts the later ones: removing 5 and then 2
    // hits both intended rows, while removing 2 first would move the old row 5 to 4.
    for (int row : rows) table->removeRow(row);
    _loading = false;
    // removeRow does not fire itemChanged, so this call is what stores the deletion, once for all
    // rows.
    _save();
}

void AccountsPage::_template() {
    if (!client) return;
    // An empty chart is filled without a question, as nothing would be lost.
    if (!client->accounts.empty() && !_confirm_replace()) return;
    client->load_template(tpl_combo->currentData().toString());
    client->save();
    reload();
    Q_EMIT accounts_changed();
}

bool AccountsPage::_confirm_replace() { return ask_replace_chart(this); }

void AccountsPage::_import_csv() {
    if (import_csv_into(this, client)) reload();
}

// Needs no page, only a parent for the dialogs and the client. It leaves any table as it is, so a
// page has to call reload after true, as _import_csv does.
bool AccountsPage::import_csv_into(QWidget* parent, const ClientPtr& client, bool replace) {
    if (!client) return false;
    DialogFolder& start = chart_csv_dialog_folder();
    const QString path = ask_open_file(parent, belvaro::tr("CSV importieren…"), QStringLiteral("CSV (*.csv *.txt);;*.*"),
                                       false, start.start());
    if (path.isEmpty()) return false;
    // Called before the file is read, so the choice is noted even when the file turns out to hold
    // no accounts.
    start.chose_files({path});
    const std::vector<Account> accounts = workspace::parse_accounts_csv(workspace::read_text_file(path));
    if (accounts.empty()) {
        show_warning_box(parent, belvaro::tr("Kontenplan"), belvaro::tr("In der Datei wurden keine Konten gefunden."));
        return false;
    }
    // Asked only after parsing, so the user is not asked to give up a chart for a file that has
    // none to offer.
    if (!client->accounts.empty() && !replace && !ask_replace_chart(parent)) return false;

    client->accounts = accounts;
    QSet<QString> numbers;
    for (const Account& a : accounts) numbers.insert(a.number);
    // Keeps the entries whose account exists in the new chart. If that chart has 1000 and 4000, an
    // entry pointing to 4000 stays and one pointing to 6500 is dropped.
    const auto kept = [&numbers](const OrderedMap<QString>& map) {
        OrderedMap<QString> out;
        for (const auto& [key, number] : map)
            if (numbers.contains(number)) out.set(key, number);
        return out;
    };
    client->category_map = kept(client->category_map);
    client->vendor_map = kept(client->vendor_map);
    if (!numbers.contains(client->contra_account)) client->contra_account.clear();
    // A single save after the mappings and the contra account have been cut down to the new chart,
    // so they are stored together with it.
    client->save();
    show_information_box(parent, belvaro::tr("Kontenplan"),
                         belvaro::tr("{n} Konten importiert.", {{"n", static_cast<long long>(accounts.size())}}));
    return true;
}

}  // namespace belvaro::ui
