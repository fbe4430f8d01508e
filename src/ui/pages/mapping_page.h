#pragma once
// The category and vendor mappings of the current company (a settings
// rubric): two tables saved whole on every change, the AI mapping exchange in
// its own tab, and the request to re-assign the open month's accounts.
#include "ui/combo_delegate.h"
#include "workspace/client.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace belvaro::ui {

class AiMappingTab;

// Editor of the account column: the cell shows the account's label and keeps
// its number under Qt::UserRole. Leaving the editor without a choice writes
// nothing, so a number outside the chart stays until the user picks an entry.
class AccountColumnDelegate : public ComboDelegate {
    Q_OBJECT
public:
    using ComboDelegate::ComboDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class MappingPage : public QWidget {
    Q_OBJECT
public:
    explicit MappingPage(QWidget* parent = nullptr);

    ClientPtr client;
    bool _loading = true;
    QLabel* simple_banner;
    QTabWidget* tabs;
    AiMappingTab* ai;
    QTableWidget* cat_table;
    QTableWidget* vendor_table;
    QPushButton* b_delete;
    QPushButton* b_remap;
    QLabel* info;  // result of the last re-assignment; empty when built

    // Stores the client (or none), hands it to the AI tab and reloads.
    void set_client(ClientPtr client);
    // Refreshes the banner and both tables from the client and the settings;
    // leaves `info` alone.
    void reload();

    static void _style_table(QTableWidget* table);
    // "(kein Konto)" with an empty value, then the chart in stored order.
    ComboItems _account_items() const;
    QTableWidgetItem* _account_item(const QString& number) const;
    void _update_simple_banner();
    void _save_categories();
    void _save_vendors();
    void _delete_vendors();

Q_SIGNALS:
    void remap_requested();
};

}  // namespace belvaro::ui
