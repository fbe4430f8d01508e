#pragma once
// The receipts table of the receipts page: a table view whose click, key or
// double-click is one choice of row, however the rows move under it, and
// whose rows keep their place on the screen while rows are added, removed
// or sorted anew by a change the user did not make by moving.
#include "ui/belege_model.h"

#include <QItemSelectionModel>
#include <QPoint>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;

namespace belvaro::ui {

// True when an input event at `at` follows one at `since` within the
// desktop's double-click time (event time stamps, in milliseconds).
bool within_double_click(quint64 since, quint64 at);

// The receipts table. A receipt being edited is held in it (ProxyModel::hold)
// until another row is chosen; a click or key that chooses one is handled as
// one choice of row, so the current row, the selection and the detail pane
// all name the receipt chosen, and only then does the held receipt leave.
//
// While rows are added, removed or laid out anew (a reading run, a removal,
// a filter, an edit that gives a receipt another sort place), the row under
// the pointer keeps its place on the screen; with the pointer outside the
// table the current row, and when that is not in view either the top row in
// view. When that row leaves the table, or itself goes to another sort
// place, the row that follows it takes its place on the screen (at the end
// of the list the one above), and the moved row goes to its place, in view
// or not. When the current row leaves, the row that follows it becomes
// current and alone selected (at the end of the list the one above). A sort
// asked for by a click on a column header keeps Qt's own way.
class ReceiptTable : public QTableView {
public:
    explicit ReceiptTable(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // Ctrl+Tab leaves the table for the widget this gives (none: the next
    // one in the focus chain); Ctrl+Shift+Tab for the one before the table.
    std::function<QWidget*()> next_area;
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
    bool viewportEvent(QEvent* event) override;
    // Ctrl with a key that moves the current row selects the row it moves
    // to, as the key alone does: the highlight, the pane and the actions on
    // the selection name one receipt.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

public:
    // Until the user moves, clicks or presses the edit key, a typed key
    // starts no edit and changes no row (the focus came from a field of a
    // receipt that left the table).
    void hold_typing() { typing_held_ = true; }
    bool typing_held() const { return typing_held_; }

private:
    bool typing_held_ = false;
    // The rows as they stood before a change of them, and the row kept in
    // its place (an index into `order`, -1: none) `offset` from the top of
    // the view (in rows or pixels, as the view scrolls).
    struct Kept {
        std::vector<RowObject> order;
        std::vector<bool> moves;  // by entry of `order`: goes to another sort place
        int anchor = -1;
        int offset = 0;
        int current = -1;
        int column = 0;
    };
    std::optional<Kept> kept_;
    int changing_ = 0;  // changes of rows under way (nested ones count)
    int choosing_ = 0;  // choices of row under way: they keep their rows themselves
    std::optional<QPoint> pointer_;  // where the pointer is in the viewport
    void rows_about_to_change();
    void rows_changed();
    // `row` at `offset` from the top of the view, as far as the scroll range allows.
    void place_row(int row, int offset);
    int offset_of(int row) const;
    void leave(bool forward);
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

}  // namespace belvaro::ui
