#pragma once
// The receipts page: the open month's receipts in a table, the search field,
// the drop hint and the import of dropped or chosen PDFs.
#include "project.h"
#include "workspace/period_owner.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QTableView;

namespace belvaro::ui {

class EntriesModel;

class BelegePage : public QWidget {
    Q_OBJECT
public:
    explicit BelegePage(QWidget* parent = nullptr);

    // The owner whose settings the page uses; the main window assigns it.
    std::shared_ptr<PeriodOwner> client;
    ProjectPtr project;

    QLineEdit* search;
    QTableView* table;
    EntriesModel* model;
    QLabel* drop_hint;  // object name "DropHint", property "active"

    // Paths handed to import_paths, in order, waiting to be read.
    QStringList pending_paths;

    // Saves the month held, takes the new month and owner (either may be
    // absent), reloads the table and the drop hint, emits changed.
    void set_project(ProjectPtr project, std::shared_ptr<PeriodOwner> owner);
    // Writes the open month when it has entries or a state file; a failure is
    // shown in a box titled "Belege" and not passed on.
    void save();
    void update_close_bar();
    // Hides the account column while the owner books to one account.
    void update_account_column();
    // Asks for PDFs and hands them to import_paths; nothing when cancelled.
    void add_pdfs();
    // Files and folders to import into the open month.
    void import_paths(const QStringList& paths);
    void set_drop_active(bool active);

Q_SIGNALS:
    void changed();
    void close_requested();
};

}  // namespace belvaro::ui
