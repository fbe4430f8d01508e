#pragma once
// The detail pane of the receipts page: the form beside the preview that shows
// the current row (a receipt or a file being read) and reads what the user
// types or chooses in it. It decides nothing about a receipt: it signals what
// the user did, and the page takes it to the month's review.
#include "project.h"
#include "ui/belege_model.h"

#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QStyledItemDelegate;
class QTableWidget;

namespace belvaro {
class PeriodOwner;
}  // namespace belvaro

namespace belvaro::ui {

class DetailPane;
class ElidedLabel;

// Data role of a split cell whose typed text was refused (true).
inline constexpr int REFUSED_ROLE = Qt::UserRole + 1;
// The split table's cell painter: a red frame round a refused cell.
QStyledItemDelegate* refusal_frame_delegate(QObject* parent);

// A status button of the detail pane. One click, one receipt: a click acts
// on the receipt the pane showed when the button was pressed, and a press
// that the pane drops (the second press of a double-click, a press right
// after a click moved the pane on) does nothing.
class StatusButton : public QPushButton {
public:
    StatusButton(const QString& text, DetailPane& pane);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    DetailPane& pane_;
};

// The pane is the scroll area round the form; the form's fields keep their
// place while it shows one receipt.
class DetailPane : public QScrollArea {
    Q_OBJECT
public:
    explicit DetailPane(QWidget* parent = nullptr);
    // Cuts its fields' signals off first: a field losing the focus as the pane
    // goes reaches no handler.
    ~DetailPane() override;

    // The receipt of the page's current row (none when unset): a status
    // click acts on the one it names at the press.
    std::function<EntryPtr()> current_receipt;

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

    // --- Filling ---
    // Shows `row`: a receipt with its cells' edit texts as `model` gives
    // them and the drop-downs of `owner`, a file being read by its name and
    // state, or nothing chosen. Another row is read from the top of the form;
    // the same one filled again keeps the place the user scrolled to.
    void show_row(const RowObject& row, const EntriesModel& model, const std::shared_ptr<PeriodOwner>& owner);
    // True when the pane shows this receipt or file.
    bool shows(const void* row) const { return row != nullptr && row == shown_row_; }
    // Runs `fn` (which may take the focus from a field) with the fields'
    // edits dropped instead of signalled.
    void without_edits(const std::function<void()>& fn);

    // --- Reading the fields ---
    // The text typed into the date or amount field was refused: the field is
    // marked (red frame, the reason as tooltip) until the next fill.
    void refuse(int col);
    // The rate typed: nullopt when it is left as shown (the shown text is
    // rounded to six digits) or refused (the field then marked).
    std::optional<double> typed_rate();
    // The split table as typed: the parts of its full rows, and every cell's
    // text row by row (amount, rate). Nullopt when a full row holds a text
    // that is no number (its cell then marked).
    struct TypedSplits {
        std::vector<VatPart> parts;
        QStringList cells;
    };
    std::optional<TypedSplits> typed_splits();
    // After the receipt took `typed`: every row goes back where it was typed,
    // a full one as stored, a half-typed one as typed (nothing while the
    // split table is hidden).
    void put_back_splits(const TypedSplits& typed);

    // --- Status clicks ---
    // True while the input event that clicks a status button is handled.
    bool clicking() const { return clicks_.clicking.has_value(); }
    // The receipt the pane showed at the press of the click under way.
    EntryPtr pressed_receipt() const { return clicks_.pressed.lock(); }
    // The click under way changed `entry`; `shown` is the receipt current
    // after it.
    void click_acted(const EntryPtr& entry, const EntryPtr& shown);

Q_SIGNALS:
    // A field's text or choice was left or taken: `col` the table column it
    // edits, `typed` true when the user typed or chose it (an unchanged value
    // then confirms a figure whose OCR reading is in doubt), `where` the
    // field's name for an error report.
    void committed(int col, const QString& value, bool typed, const QString& where);
    // The rate field was left.
    void rate_left();
    // A cell of the split table changed.
    void splits_changed();
    // A status button was clicked.
    void status_chosen(const QString& status);
    // The card-fee button was clicked.
    void card_fee_asked();

private:
    friend class StatusButton;
    void build();
    // The fields keep their place while the pane shows one receipt: the
    // notes keep the height they had (standing empty when they lose their
    // lines), and lines they gain scroll the pane by their height.
    // `same`: the fill is for the receipt the pane shows already.
    void hold_fields(bool same);
    void keep_fields_in_place();
    // True when a press of `button` at `at` belongs to the click before it:
    // the pane still shows what that click left, and the press comes within
    // the double-click time after a click that moved the pane on, or is the
    // second press of a double-click on the same button.
    bool status_press_dropped(const QPushButton* button, quint64 at) const;
    // Runs `click` (the handling of the event that clicks `button`) as the
    // click of the input event at `at`.
    void status_click_by(const QPushButton* button, quint64 at, const std::function<void()>& click);
    EntryPtr current() const { return current_receipt ? current_receipt() : nullptr; }

    bool loading_ = true;  // a fill under way: the fields' changes are no edits
    int notes_held_ = 0;        // the least height of the notes for this receipt
    int notes_before_ = 0;      // their height with its spacing before this fill
    std::optional<int> form_at_;  // the form's place in the pane before this fill
    QString shown_fx_text_;  // the rate field's text as last filled
    const void* shown_row_ = nullptr;  // the receipt or file the form shows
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
    } clicks_;
};

}  // namespace belvaro::ui
