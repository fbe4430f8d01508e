#pragma once
// The receipts table of the receipts page: a table view whose click, key or
// double-click is one choice of row, however the rows move under it.
#include <QPoint>
#include <QTableView>

#include <functional>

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

}  // namespace belvaro::ui
