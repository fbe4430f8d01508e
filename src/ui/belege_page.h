#pragma once
// The receipts page: the open month's receipts in a table beside the PDF
// preview and the detail form, the search field and status filter, the drop
// hint, the reading queue with its progress display, the autosave of the
// month and the import of chosen or dropped PDFs.
#include "project.h"
#include "ui/belege_model.h"
#include "ui/belege_proxy.h"
#include "ui/detail_pane.h"
#include "ui/reading_run.h"
#include "ui/receipt_table.h"
#include "workspace/period_owner.h"

#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
class QThread;

namespace belvaro::ui {

class ElidedLabel;

class PdfPreview;

// Where a receipt stood in the receipts table: its row (-1: where it is now)
// and the table's scroll value (-1: as it is now).
struct TablePlace {
    int row = -1;
    int scroll = -1;
};

class BelegePage : public QWidget {
    Q_OBJECT
public:
    explicit BelegePage(QWidget* parent = nullptr);
    // A reading thread still running (the shut-down could not end it) is
    // let go, never destroyed.
    ~BelegePage() override;

    // --- State ---
    ProjectPtr project;
    // The owner of the open month (an employee when one is selected); the
    // main window also assigns it alone.
    std::shared_ptr<PeriodOwner> client;
    QTimer* _save_timer;

    // The reading run: its queue, thread, counts and seams (the reader, the
    // clock, the pool's size, the shut-down wait).
    std::unique_ptr<ReadingRun> reading;
    // The end-of-run message hides after done_message_ms, or
    // routed_message_ms when receipts went to other months.
    int done_message_ms = 6000;
    int routed_message_ms = 15000;

    // --- Widgets ---
    QLabel* title;
    QLineEdit* search;
    QComboBox* status_filter;
    QProgressBar* progress;
    ElidedLabel* progress_label;
    QLabel* drop_hint;
    EntriesModel* model;
    ProxyModel* proxy;
    ReceiptTable* table;
    QSplitter* main_splitter;
    QSplitter* right_splitter;
    PdfPreview* preview;
    QFrame* close_bar;
    QLabel* close_label;
    QPushButton* b_next_open;
    QPushButton* b_close;
    QPushButton* b_add_folder;
    QPushButton* b_add_pdfs;
    QAction* delete_action;
    ComboDelegate* cur_delegate;
    ComboDelegate* vat_delegate;
    ComboDelegate* cat_delegate;
    ComboDelegate* acct_delegate;

    // The detail form beside the preview, under it.
    DetailPane* pane;

    void _build();
    // Hides the account column while the owner books to one account, and
    // gives its stretch to the note column.
    void update_account_column();

    ComboItems _vat_items() const;
    ComboItems _currency_items() const;
    ComboItems _category_items() const;
    ComboItems _account_items() const;

    // --- Month binding and autosave ---
    // Commits a value still being typed (cell editor or form field), saves
    // the month shown, then shows the given month (or none) of its owner.
    void set_project(ProjectPtr project, std::shared_ptr<PeriodOwner> owner);
    // Writes the month when it is set, has entries or a state file, and
    // changed since it was read or last written (or its file is missing). A
    // file changed elsewhere is set aside first. True when the month is safely
    // on disk; a failure is shown (one box at a time) and the data stay.
    bool save();
    void _schedule_save();
    void _on_edited(const EntryPtr& entry);
    // After an edit's decision: a doubted date confirmed or corrected files
    // the receipt into the month of its date, once the edit is through (see
    // _file_by_date); what the status line is to know is said.
    void _on_decided(const EntryPtr& entry, const review::EditDecision& decision);
    // Files the receipt into the month of its date, or it stays with the
    // reason why, and says so; nothing when the month shown is no longer
    // `month` or the receipt left it.
    // `place`: where the receipt was edited.
    void _file_by_date(const std::weak_ptr<ReceiptEntry>& entry, const std::weak_ptr<Project>& month,
                       const review::EditDecision& decision, TablePlace place);
    // The receipt leaves the table and the month: a field of the detail pane
    // with the focus gives its text to the receipt first, the row now at its
    // place (`place`, else where it stands; else the one above) becomes
    // current, and the table takes the focus without a typed key starting an
    // edit. The table keeps its scroll value (that of `place`), so the rows
    // below move up by one row and the rows above stay, unless the current
    // row would leave the view.
    void _take_out(const EntryPtr& entry, TablePlace place = {});
    // When a field of the detail pane has the focus, the table takes it on
    // the current row and holds typing (ReceiptTable::hold_typing); with
    // `commit` false the field's text is dropped. True when it did.
    bool _focus_table_from_pane(bool commit);
    void _apply_filter();
    void _update_drop_hint();
    void add_pdfs();
    void add_folder();
    void set_drop_active(bool active);
    // Folders (searched through, links to folders not followed) and files:
    // each new ".pdf" becomes a waiting row of the open month and joins the
    // reading queue; a run starts unless one goes.
    void import_paths(const QStringList& paths);
    // Commits an open cell editor and takes the focus out of the page, so a
    // form field being edited commits its value.
    void commit_pending_edits();

    // --- Reading run ---
    void _on_reading(const PendingPtr& item);
    // A result handed over: filed (review::file_read), then shown, counted
    // and told.
    void _on_finished_one(const PendingPtr& item, const EntryPtr& entry);
    void _on_all_done();
    // Handles the notices the reading thread handed over, oldest first: all
    // of them, or (`budget_ms` >= 0) until that much time has gone by, so
    // that the window paints and answers between the results of a run; the
    // rest is taken by the announcements still queued, one per notice.
    void take_handed_over(int budget_ms = -1);
    void _update_progress();
    // The shut-down step of the window: ends the run, keeping every result
    // already handed over (saved into its month) and naming the unread files
    // in the log.
    void shut_down_reading();
    // The pending rows of the queued files bound to the month now shown.
    void _show_queued_of_month();

    // --- Current row, detail form, review actions ---
    RowObject _current_object() const;
    // Makes the entry's row current and selected; nothing for an entry not in
    // the model, no current row for one the filter hides.
    void _select_entry(const EntryPtr& entry);
    void _show_current();
    // Refused text (a date or number that cannot be read) stays in its field,
    // which is marked (red frame, the reason as tooltip) until the next fill.
    // `typed`: the user typed or chose the value (an unchanged one then
    // confirms a figure whose OCR reading is in doubt).
    void _commit(int col, const QString& value, bool typed = false);
    void _on_fx_changed();
    // The decision made on `e` shown: the row held and repainted, the edit
    // handled as one through the table.
    void show_decision(const EntryPtr& e, const review::EditDecision& decision);
    void _on_split_changed();
    // --- Review actions (the table's context menu, the status buttons) ---
    // The receipts of the selected rows, in table order; pending rows never count.
    std::vector<EntryPtr> _selected_entries() const;
    // The context menu for the selection of this moment, parented to the
    // page, or nullptr when the selection holds no receipt.
    QMenu* _build_context_menu();
    // Builds the menu and shows it at `pos` (viewport coordinates).
    void _context_menu(const QPoint& pos);
    void _set_status(const QString& st);
    // The current receipt only; then on to the next open receipt unless the
    // status is "review".
    void _set_status_current(const QString& st);
    // Assigns the account to the selection and teaches the company the
    // vendors' account; the company file is saved (a failure to write it is
    // reported after the month is saved).
    void _set_account(const QString& account);
    void _accept_other_month();
    void _remove_selected();
    // Refresh, save at once, detail pane, drop hint, closing bar, changed.
    void _after_bulk();
    // The same after a change of these receipts only.
    void _after_bulk(const std::vector<EntryPtr>& changed_entries);

    // --- Card fees and the closing bar ---
    void add_card_fee();
    // The receipts that still need attention, in the month's list order.
    std::vector<EntryPtr> open_entries() const;
    size_t open_count() const;
    // Makes the next open receipt (after `after` when it is open, wrapping
    // round; else the first) current and gives the table the focus.
    void show_next_open(const EntryPtr& after = nullptr);
    void update_close_bar();

Q_SIGNALS:
    void changed();
    void close_requested();
    // A short note for the status line: where a receipt went.
    void message(const QString& text);

private:
    bool save_box_open_ = false;
    bool current_leaving_ = false;  // the current row is among the rows leaving the table
    // All rows repainted when `rows` is null.
    void _after_bulk_rows(const std::vector<EntryPtr>* rows);
    // A result prepared for the shown month joins its table and is saved
    // soon; it becomes current when `choose` or when no row is selected.
    void join_shown_month(const EntryPtr& entry, bool choose = false);
    bool shows_month_of(const Project& month) const;
    void save_results_soon();
    bool result_save_pending_ = false;
    int scroll_before_edit_ = -1;  // the table's scroll value before the latest edit moved it
};

}  // namespace belvaro::ui

