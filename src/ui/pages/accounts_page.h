#pragma once
// The chart of accounts of the current client (a settings rubric): a table of
// number and name edited in place, saved on every committed change; actions
// to add and delete rows, load a chart template and import a CSV chart.
#include "workspace/client.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace belvaro::ui {

class AccountsPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountsPage(QWidget* parent = nullptr);

    ClientPtr client;
    bool _loading = true;
    QTableWidget* table;
    QLabel* count;
    QComboBox* tpl_combo;

    // Stores the client (or none) and refills the table; emits nothing.
    void set_client(ClientPtr client);
    void reload();

    // Makes the accounts of a file the user chooses the client's whole chart,
    // drops the category and vendor mappings and the contra account the new
    // chart lacks, saves the client and reports the count. Asks before
    // replacing an existing chart unless `replace`. False when nothing was
    // changed (no client, no file, no account in it, the question declined);
    // read and save errors reach the caller.
    static bool import_csv_into(QWidget* parent, const ClientPtr& client, bool replace = false);

    // Saves the table as the chart: blank numbers and repeated ones left out,
    // ordered by number as text.
    void _save();
    void _add();
    void _delete();
    void _template();
    bool _confirm_replace();
    void _import_csv();

Q_SIGNALS:
    void accounts_changed();
};

}  // namespace belvaro::ui
