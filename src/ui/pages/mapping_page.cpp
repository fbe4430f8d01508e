/*
 * Edits two maps of a client, from category to account and from vendor to account, in two tables
 * that share one kind of account column. The account cell keeps the number in UserRole, and its
 * text is only a label. A choice in the combo box is written into the cell by the delegate, the
 * table fires itemChanged, and the save handler rebuilds the whole map from the table and saves
 * the client at once. _loading holds these handlers back while the page itself changes the tables.
 * Booking the month anew is left to whoever listens to remap_requested.
 */
#include "ui/pages/mapping_page.h"

#include "app.h"
#include "config.h"
#include "i18n.h"
#include "ui/pages/ai_mapping_tab.h"
#include "ui/pages/page_kit.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace belvaro::ui {

namespace {

// Name of the dynamic property on the editor widget. It lasts as long as that editor, so each new
// editor starts without a choice.
const char* const CHOSEN = "account_chosen";

QLabel* bold_label(const QString& text) { return new QLabel(QStringLiteral("<b>") + text + QStringLiteral("</b>")); }

// The map of the table's rows that carry an account number.
OrderedMap<QString> table_map(const QTableWidget* table) {
    // Rows without a number are left out, so picking "(kein Konto)" removes the mapping instead of
    // storing an empty one.
    OrderedMap<QString> map;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* key = table->item(row, 0);
        const QTableWidgetItem* account = table->item(row, 1);
        const QString number = account ? account->data(Qt::UserRole).toString() : QString();
        if (key && !number.isEmpty()) map.set(key->text(), number);
    }
    return map;
}

}  // namespace

QWidget* AccountColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    QWidget* editor = ComboDelegate::createEditor(parent, option, index);
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // A choice marks the editor before it commits: only then is the cell
        // written (a focus loss also commits, and must not drop the mapping).
        disconnect(box, &QComboBox::activated, nullptr, nullptr);
        // createEditor is const, but emitting the delegate's signals needs a non-const object.
        auto* self = const_cast<AccountColumnDelegate*>(this);
        connect(box, &QComboBox::activated, self, [self, box](int) {
            // Has to come before commitData, which leads to setModelData, where an unmarked editor
            // is ignored.
            box->setProperty(CHOSEN, true);
            Q_EMIT self->commitData(box);
            Q_EMIT self->closeEditor(box);
        });
    }
    return editor;
}

void AccountColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) return;
    ComboDelegate::setEditorData(editor, index);  // opens the list once
    // By the number the cell keeps; "(kein Konto)" when the chart lacks it.
    const int found = box->findData(index.data(Qt::UserRole).toString());
    // Index 0 is "(kein Konto)" because _account_items puts that entry first; the fallback depends
    // on this order.
    box->setCurrentIndex(found >= 0 ? found : 0);
}

void AccountColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box || !box->property(CHOSEN).toBool()) return;
    const int current = box->currentIndex();
    if (current < 0) return;
    // Both are read first: writing the text makes the view refill the editor.
    const QString label = box->itemText(current);
    const QString number = box->itemData(current).toString();
    // Each call that changes the cell fires itemChanged. After the first one the cell still has
    // its old number, so the map keeps its content; the second one brings the new number into the
    // map.
    model->setData(index, label, Qt::DisplayRole);
    model->setData(index, number, Qt::UserRole);
}

MappingPage::MappingPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MappingPage"));
    QVBoxLayout* page = page_layout(this, belvaro::tr("Zuordnung"));
    simple_banner = new QLabel();
    simple_banner->setWordWrap(true);
    simple_banner->setStyleSheet(QStringLiteral("background:#FFF8E6;border-radius:6px;padding:10px"));
    simple_banner->hide();
    page->addWidget(simple_banner);
    tabs = new QTabWidget();
    page->addWidget(tabs, 1);

    auto* mapping_tab = new QWidget();
    auto* tab_layout = new QVBoxLayout(mapping_tab);
    tab_layout->setContentsMargins(12, 12, 12, 12);
    auto* columns = new QHBoxLayout();
    columns->setSpacing(24);
    const auto make_table = [this](const QString& head) {
        auto* table = new QTableWidget(0, 2);
        table->setHorizontalHeaderLabels({head, belvaro::tr("Konto")});
        _style_table(table);
        // The delegate gets a function instead of a finished list, so the accounts come from the
        // client the page holds when it is called. A view does not own its delegate, which is why
        // the page is the parent.
        table->setItemDelegateForColumn(1, new AccountColumnDelegate([this] { return _account_items(); }, false, this));
        return table;
    };
    auto* left = new QVBoxLayout();
    left->addWidget(bold_label(belvaro::tr("Kategorie → Konto")));
    left->addWidget(hint_label(belvaro::tr("Jede erkannte Kategorie wird auf dieses Konto gebucht.")));
    cat_table = make_table(belvaro::tr("Kategorie"));
    cat_table->setObjectName(QStringLiteral("CategoryMapping"));
    left->addWidget(cat_table, 1);
    auto* right = new QVBoxLayout();
    right->addWidget(bold_label(belvaro::tr("Gelernte Zuordnungen (Vendor → Konto)")));
    right->addWidget(hint_label(
        belvaro::tr("Wenn Sie in der Belegtabelle ein Konto ändern, merkt sich das Tool das für diesen Vendor.")));
    vendor_table = make_table(belvaro::tr("Vendor"));
    vendor_table->setObjectName(QStringLiteral("VendorMapping"));
    right->addWidget(vendor_table, 1);
    b_delete = new QPushButton(belvaro::tr("Markierte löschen"));
    right->addWidget(b_delete, 0, Qt::AlignLeft);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    tab_layout->addLayout(columns, 1);
    auto* bottom = new QHBoxLayout();
    info = hint_label(QString());
    info->setObjectName(QStringLiteral("MappingInfo"));
    b_remap = primary(new QPushButton(belvaro::tr("Konten im aktuellen Monat neu zuordnen")));
    b_remap->setObjectName(QStringLiteral("RemapButton"));
    bottom->addWidget(info, 1);
    bottom->addWidget(b_remap);
    tab_layout->addLayout(bottom);
    tabs->addTab(mapping_tab, belvaro::tr("Zuordnung"));
    ai = new AiMappingTab();
    tabs->addTab(ai, belvaro::tr("KI-Abgleich"));

    connect(cat_table, &QTableWidget::itemChanged, this,
            guarded_op(this, "Zuordnung speichern", &MappingPage::_save_categories));
    connect(vendor_table, &QTableWidget::itemChanged, this,
            guarded_op(this, "Zuordnung speichern", &MappingPage::_save_vendors));
    connect(b_delete, &QPushButton::clicked, this,
            guarded_op(this, "Markierte löschen", &MappingPage::_delete_vendors));
    connect(b_remap, &QPushButton::clicked, this, [this] { Q_EMIT remap_requested(); });
    // Fills both tables again from the client once the other tab reports that it applied
    // something.
    connect(ai, &AiMappingTab::applied, this, guarded_op(this, "KI-Abgleich", &MappingPage::reload));
    _loading = false;
}

// The other tab gets the client first, then both tables are filled. A null client leaves the
// categories listed without accounts and the vendor table empty.
void MappingPage::set_client(ClientPtr c) {
    client = std::move(c);
    ai->set_client(client);
    reload();
}

void MappingPage::_style_table(QTableWidget* table) {
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed);
}

ComboItems MappingPage::_account_items() const {
    // The empty number of the first entry is what table_map later takes as no mapping.
    ComboItems items{{belvaro::tr("(kein Konto)"), QString()}};
    if (client)
        for (const Account& a : client->accounts) items.push_back({a.label(), a.number});
    return items;
}

// The number goes into UserRole in any case, even when it is empty or no client can supply a
// label, since table_map and the delegate read it from there.
QTableWidgetItem* MappingPage::_account_item(const QString& number) const {
    const QString text =
        client && !number.isEmpty() ? client->account_label(number) : belvaro::tr("(kein Konto)");
    auto* item = new QTableWidgetItem(text);
    item->setData(Qt::UserRole, number);
    return item;
}

// A client with a single account books everything to it, so the tabs are disabled as a whole and
// the banner names that account.
void MappingPage::_update_simple_banner() {
    const bool simple = client && !client->single_account.isEmpty();
    simple_banner->setVisible(simple);
    tabs->setEnabled(!simple);
    if (simple)
        simple_banner->setText(belvaro::tr("Einfacher Modus: Alle Belege werden auf {acct} gebucht. Umstellen unter "
                                           "Firma bzw. Kunden → Buchungsart.",
                                           {{"acct", client->account_label(client->single_account)}}));
}

void MappingPage::reload() {
    _update_simple_banner();
    // Setting an item fires itemChanged. Without the flag the first cell would trigger a save, and
    // the client's map would be replaced by that of a partly filled table.
    _loading = true;
    const QStringList categories = get_config().categories;
    cat_table->setRowCount(static_cast<int>(categories.size()));
    // The rows come from the configured categories, not from the client's map, and a later save
    // builds the map from these rows.
    for (int row = 0; row < categories.size(); ++row) {
        auto* name = new QTableWidgetItem(categories[row]);
        // The name is the key of the mapping, so only the account column can be edited.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        cat_table->setItem(row, 0, name);
        cat_table->setItem(row, 1, _account_item(client ? client->category_map.value(categories[row]) : QString()));
    }
    std::vector<std::pair<QString, QString>> vendors;
    if (client)
        for (const auto& [vendor, number] : client->vendor_map) vendors.emplace_back(vendor, number);
    // Sorts without regard to case; names that differ only in case keep the order they have in the
    // client's map.
    std::stable_sort(vendors.begin(), vendors.end(),
                     [](const auto& a, const auto& b) { return a.first.toLower() < b.first.toLower(); });
    vendor_table->setRowCount(static_cast<int>(vendors.size()));
    for (int row = 0; row < static_cast<int>(vendors.size()); ++row) {
        auto* name = new QTableWidgetItem(vendors[row].first);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        vendor_table->setItem(row, 0, name);
        vendor_table->setItem(row, 1, _account_item(vendors[row].second));
    }
    _loading = false;
}

void MappingPage::_save_categories() {
    // Without the _loading test the page's own filling would count as an edit.
    if (_loading || !client) return;
    client->category_map = table_map(cat_table);
    client->save();
}

void MappingPage::_save_vendors() {
    if (_loading || !client) return;
    client->vendor_map = table_map(vendor_table);
    client->save();
}

void MappingPage::_delete_vendors() {
    // Highest row first, because removing a row moves those below it up: with rows 2 and 4
    // selected, removing 2 first would turn 4 into 3.
    const QList<int> rows = selected_rows_descending(vendor_table);
    _loading = true;
    for (int row : rows) vendor_table->removeRow(row);
    // Has to be false again before the call below, which otherwise returns without saving. All
    // removals are then written by one save.
    _loading = false;
    _save_vendors();
}

}  // namespace belvaro::ui
