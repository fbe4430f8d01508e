#pragma once
// The receipts page: the open month's receipts in a table beside the PDF
// preview and the detail form, the search field and status filter, the drop
// hint, the reading queue with its progress display, the autosave of the
// month and the import of chosen or dropped PDFs.
#include "month_router.h"
#include "project.h"
#include "ui/belege_model.h"
#include "ui/belege_proxy.h"
#include "ui/reading_worker.h"
#include "workspace/period_owner.h"

#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class QStyledItemDelegate;
class QTimer;
class QThread;

namespace belvaro::ui {

class ElidedLabel;

// Data role of a split cell whose typed text was refused (true).
inline constexpr int REFUSED_ROLE = Qt::UserRole + 1;
// The split table's cell painter: a red frame round a refused cell.
QStyledItemDelegate* refusal_frame_delegate(QObject* parent);

class PdfPreview;
class BelegePage;

// True when an input event at `at` follows one at `since` within the
// desktop's double-click time (event time stamps, in milliseconds).
bool within_double_click(quint64 since, quint64 at);

// A status button of the detail pane. One click, one receipt: a click acts
// on the receipt the pane showed when the button was pressed, and a press
// that the page drops (the second press of a double-click, a press right
// after a click moved the pane on) does nothing.
class StatusButton : public QPushButton {
public:
    StatusButton(const QString& text, BelegePage& page);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    BelegePage& page_;
};

// The receipts table. A receipt being edited is held in it (ProxyModel::hold)
// until another row is chosen; a click or key that chooses one is handled as
// one choice of row, so the current row, the selection and the detail pane
// all name the receipt chosen, and only then does the held receipt leave.
class ReceiptTable : public QTableView {
public:
    using QTableView::QTableView;
    // Runs `choice`, which makes rows current and selected, as one choice of
    // row. When the held receipt leaves above the chosen row, the view scrolls
    // by that row so the chosen one keeps its place, as far as the scroll
    // range allows; a chosen row out of view is scrolled into it.
    void choose(const std::function<void()>& choice);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

public:
    // Until the user moves, clicks or presses the edit key, a typed key
    // starts no edit and changes no row (the focus came from a field of a
    // receipt that left the table).
    void hold_typing() { typing_held_ = true; }
    bool typing_held() const { return typing_held_; }

private:
    bool typing_held_ = false;
    // A pressed row that moved under the pointer (the held receipt left above
    // it and the view could not scroll): the rest of that click or double
    // click, near where it began, goes to the row pressed.
    struct Gesture {
        int dy = 0;  // how far the pressed row moved
        QPoint at;   // where the press was, in the viewport
        quint64 last = 0;  // time stamp of its latest event
    } gesture_;
    // How far the gesture under way moves `event`; ends the gesture when the
    // event lies outside it.
    int followed(const QMouseEvent& event, bool press);
};

// The files waiting for the reading thread: first in, first out, safe to use
// from both threads; take never waits.
class PendingQueue {
public:
    void put(PendingPtr item);
    // The oldest item, or nullptr when the queue is empty.
    PendingPtr take();
    bool empty() const;
    size_t size() const;
    // A copy of the waiting items, oldest first.
    std::vector<PendingPtr> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::deque<PendingPtr> items_;
};

// Carries the reading thread's notices to the interface thread in the order
// they were given: the thread hands each over into the bridge (under its
// mutex) and signals that there is one; the interface thread takes them.
class ImportBridge : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Reading,   // `item` went to a reader
        Finished,  // `item` was read: `entry`, nullptr when cut short
        AllDone,   // the queue ran empty, the thread ends
    };
    struct Notice {
        Kind kind = Kind::AllDone;
        PendingPtr item;
        EntryPtr entry;
    };
    // On the reading thread.
    void hand_over(Notice notice);
    // On the interface thread: the oldest notice not taken yet.
    std::optional<Notice> take();

Q_SIGNALS:
    // A notice was handed over; it waits in the bridge.
    void handed_over();

private:
    // Emits handed_over and does nothing else, so that the thread sanitizer
    // run can name Qt's own delivery of the signal (scripts/test-threads.sh).
    [[gnu::noinline]] void announce();
    std::mutex mutex_;
    std::deque<Notice> notices_;
};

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
    PendingQueue _queue;
    bool _running = false;
    int _total = 0;
    int _done = 0;
    double _started = 0.0;  // monotonic seconds at the start of the run
    int _seq = 0;
    std::map<std::pair<int, int>, std::pair<int, int>> _routed;  // month -> (filed, found there)
    QString last_routed;
    ImportBridge* _bridge;
    QTimer* _save_timer;

    // Where tests (and the reading thread) start a run's worker; without it
    // the files stay queued.
    std::function<void()> start_worker_hook;
    // Seams of the reading run. `reader` reads one file on a reader thread
    // of the reading run, several at once (empty: through reader processes); `clock` gives monotonic seconds
    // (empty: the steady clock); the end-of-run message hides after
    // done_message_ms, or routed_message_ms when receipts went to other months.
    ReadFn reader;
    // How many files are read at once (0: one per core, see reader::default_pool_size).
    int readers = 0;
    std::function<double()> clock;
    int done_message_ms = 6000;
    int routed_message_ms = 15000;
    // How long the shut-down waits for the reading thread.
    int shut_down_wait_ms = 5000;
    // Every item queued and not yet handled, of any month, in import order.
    std::vector<PendingPtr> _inflight;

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

    // --- Detail form ---
    QScrollArea* details;
    // The receipt's file name, shortened at its end where the pane lacks room
    // (the whole name as tooltip), so a long name never widens the form.
    ElidedLabel* d_file;
    QLabel* d_status;
    QWidget* status_row;
    std::vector<StatusButton*> status_buttons;  // OK, Prüfen, Ausschliessen, Anderer Monat
    QLabel* d_notes;
    QWidget* form;
    QLineEdit* f_date;
    QLineEdit* f_vendor;
    QLineEdit* f_gross;
    QComboBox* f_cur;
    QLabel* f_fx_label;
    QLineEdit* f_fx;
    QLabel* f_fx_result;
    QComboBox* f_vat;
    QComboBox* f_cat;
    QLabel* f_acct_label;
    QComboBox* f_acct;
    QLineEdit* f_note;
    QLabel* split_label;
    QTableWidget* splits;
    QPushButton* b_fee;
    bool _loading_details = true;

    void _build();
    QWidget* _build_details();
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
    void _on_decided(const EntryPtr& entry, const processor::EditDecision& decision);
    // Files the receipt into the month of its date, or it stays with the
    // reason why, and says so; nothing when the month shown is no longer
    // `month` or the receipt left it.
    // `place`: where the receipt was edited.
    void _file_by_date(const std::weak_ptr<ReceiptEntry>& entry, const std::weak_ptr<Project>& month,
                       const processor::EditDecision& decision, TablePlace place);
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
    void _start_worker();
    void _on_reading(const PendingPtr& item);
    void _on_finished_one(const PendingPtr& item, const EntryPtr& entry);
    // Files a receipt dated in another month of the shown owner into that
    // month; true when it must not join the open month.
    bool _route_other_month(const EntryPtr& entry);
    QString routed_summary() const;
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
    double now_seconds() const;

    // --- Current row, detail form, review actions ---
    RowObject _current_object() const;
    // Makes the entry's row current and selected; nothing for an entry not in
    // the model, no current row for one the filter hides.
    void _select_entry(const EntryPtr& entry);
    void _fill_combo(QComboBox* combo, const ComboItems& items, const QString& current);
    void _show_current();
    // Refused text (a date or number that cannot be read) stays in its field,
    // which is marked (red frame, the reason as tooltip) until the next fill.
    // `typed`: the user typed or chose the value (an unchanged one then
    // confirms a figure whose OCR reading is in doubt).
    void _commit(int col, const QString& value, bool typed = false);
    void _on_fx_changed();
    // The decision of an edit of `field` made directly on the receipt (the
    // exchange rate, the VAT split), `before` it as it was: applied, the row
    // repainted and the edit handled as one through the table.
    void decide(const ReceiptEntry& before, const EntryPtr& e, processor::EditedField field);
    // The decision made on `e` shown: the row held and repainted, the edit
    // handled as one through the table.
    void show_decision(const EntryPtr& e, const processor::EditDecision& decision);
    void _on_split_changed(QTableWidgetItem* item);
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
    // Needs attention: to review, booked in another month, or ok without an
    // account while the owner books to several.
    static bool is_open(const ReceiptEntry& e, bool single_account);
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
    friend class StatusButton;
    // What the status buttons know of the clicks on them (event time stamps).
    struct StatusClicks {
        // The receipt the pane showed at the press of the click under way.
        std::weak_ptr<ReceiptEntry> pressed;
        // The time stamp of the input event that clicks a button, while the
        // click is handled; none for a click made by the program.
        std::optional<quint64> clicking;
        bool acted = false;  // the click under way changed a receipt
        // The latest click: when, by which button, whether it moved the pane
        // on, and the receipt the pane showed after it.
        std::optional<quint64> at;
        const QPushButton* button = nullptr;
        bool moved = false;
        const ReceiptEntry* shown = nullptr;
    } status_clicks_;
    // True when a press of `button` at `at` belongs to the click before it:
    // the pane still shows what that click left, and the press comes within
    // the double-click time after a click that moved the pane on, or is the
    // second press of a double-click on the same button.
    bool status_press_dropped(const QPushButton* button, quint64 at) const;
    // Runs `click` (the handling of the event that clicks `button`) as the
    // click of the input event at `at`.
    void status_click_by(const QPushButton* button, quint64 at, const std::function<void()>& click);
    bool save_box_open_ = false;
    bool current_leaving_ = false;  // the current row is among the rows leaving the table
    // All rows repainted when `rows` is null.
    void _after_bulk_rows(const std::vector<EntryPtr>* rows);
    // The month a result of another month goes into (state file, owner) and
    // the receipt: filed, counted in _routed, that month saved.
    void file_into_own_month(const PendingPtr& item, const EntryPtr& entry);
    // Files the receipt into the month of its date (month_router::route_entry);
    // one that stays here gets the reason why. A file-system failure counts
    // as a month that could not be opened.
    std::optional<month_router::RouteResult> route_from(const EntryPtr& entry,
                                                        const std::shared_ptr<PeriodOwner>& owner,
                                                        const Project& current, month_router::Filing how);
    // route_from for a receipt just read, counted in _routed; true when it
    // joins neither `current` nor the shown month.
    bool route_read(const EntryPtr& entry, const std::shared_ptr<PeriodOwner>& owner, const Project& current);
    void join_shown_month(const EntryPtr& entry);
    bool shows_month_of(const Project& month) const;
    // Waits for the thread that has handed over the end of its run and lets it go.
    void end_thread();
    void save_results_soon();
    bool result_save_pending_ = false;
    ReadingThread* thread_ = nullptr;
    ReadingWorker* worker_ = nullptr;
    std::vector<ReadingThread*> stray_threads_;  // stopped but not ended: let go
    bool shut_down_ = false;
    // The fields keep their place while the pane shows one receipt: the
    // notes keep the height they had (standing empty when they lose their
    // lines), and lines they gain scroll the pane by their height.
    // `same`: the fill is for the receipt the pane shows already.
    void hold_fields(bool same);
    void keep_fields_in_place();
    int notes_held_ = 0;        // the least height of the notes for this receipt
    int notes_before_ = 0;      // their height with its spacing before this fill
    std::optional<int> form_at_;  // the form's place in the pane before this fill
    int scroll_before_edit_ = -1;  // the table's scroll value before the latest edit moved it
    QString shown_fx_text_;  // the rate field's text as last filled
    const void* shown_row_ = nullptr;  // the receipt or file the form shows
};

}  // namespace belvaro::ui

