/*
 * Two paths that exclude each other keep rows still on the screen. For a change of the model,
 * rows_about_to_change() fills kept_ at the outermost signal and rows_changed() uses it up at the
 * matching last one. For a press, double-click or key, choose() brackets the base handler with the
 * proxy's begin_choice() and end_choice() and does its own scrolling, while choosing_ stops
 * snapshots. If the pressed row moved all the same, mousePressEvent() records the distance in
 * gesture_, and followed() shifts the later mouse events by it.
 */
#include "ui/receipt_table.h"

#include "ui/belege_proxy.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace belvaro::ui {

namespace {

// `event` moved down by `dy` pixels.
QMouseEvent moved_by(const QMouseEvent& event, int dy) {
    // All three positions move alike, so they stay consistent with one another. The constructor
    // takes no time stamp, so each caller sets it on the result.
    const QPointF by(0, dy);
    return QMouseEvent(event.type(), event.position() + by, event.scenePosition() + by,
                       event.globalPosition() + by, event.button(), event.buttons(), event.modifiers(),
                       event.pointingDevice());
}

}  // namespace

ReceiptTable::ReceiptTable(QWidget* parent) : QTableView(parent) {
    // Where the pointer rests is known also while no button is held.
    viewport()->setMouseTracking(true);
}

void ReceiptTable::setModel(QAbstractItemModel* m) {
    // Drops the lambdas below from the old model; left connected, it would go on changing
    // changing_ and kept_.
    if (QAbstractItemModel* old = model()) disconnect(old, nullptr, this, nullptr);
    // The rows as they stand are taken ahead of the view's own handling
    // (and of the selection's, which moves a current row that leaves)...
    if (m) {
        // Qt calls slots in the order they were connected, so these must be connected before
        // QTableView::setModel() to run first.
        for (auto signal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
            connect(m, signal, this, [this] { rows_about_to_change(); });
        connect(m, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { rows_about_to_change(); });
    }
    QTableView::setModel(m);
    // ... and put back after it, the rows laid out anew.
    if (m) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(m, signal, this, [this] { rows_changed(); });
        connect(m, &QAbstractItemModel::layoutChanged, this, [this] { rows_changed(); });
        // A reset ends whatever was under way: the rows in the snapshot may be gone, and a count
        // left above zero would keep the next change from taking its own.
        connect(m, &QAbstractItemModel::modelReset, this, [this] {
            kept_.reset();
            changing_ = 0;
        });
    }
}

int ReceiptTable::offset_of(int row) const {
    // Scrolling by item, the bar's value is the row at the top: row 12 with the bar at 10 has
    // offset 2. Otherwise the offset is in pixels.
    return verticalScrollMode() == ScrollPerItem ? row - verticalScrollBar()->value() : rowViewportPosition(row);
}

// The inverse of offset_of(). In pixels, a row now at 140 that belongs at 100 moves the bar from
// 300 to 340; setValue() clamps to the scroll range.
void ReceiptTable::place_row(int row, int offset) {
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem)
        bar->setValue(row - offset);
    else
        bar->setValue(bar->value() + rowViewportPosition(row) - offset);
}

void ReceiptTable::rows_about_to_change() {
    if (changing_++ > 0) return;
    kept_.reset();
    const auto* proxy = qobject_cast<const ProxyModel*>(model());
    // changing_ is already raised, so leaving here still balances with rows_changed(), which then
    // finds kept_ empty and moves nothing.
    if (!proxy || choosing_ > 0 || proxy->sorting()) return;
    const int rows = proxy->rowCount();
    if (rows == 0) return;
    Kept k;
    k.order.reserve(size_t(rows));
    k.moves.assign(size_t(rows), false);
    // Rows are remembered as objects because their numbers change. All of them are noted, since
    // any may have to stand in for the anchor.
    for (int r = 0; r < rows; ++r) {
        k.order.push_back(proxy->row_object(r));
        k.moves[size_t(r)] = proxy->moves(r);
    }
    const QModelIndex current = currentIndex();
    k.current = current.row();
    k.column = std::max(0, current.column());
    const QRect view = viewport()->rect();
    // rowAt() gives -1 below the last row, so a pointer over empty space falls through to the
    // current row and then to the top one.
    int anchor = pointer_ && view.contains(*pointer_) ? rowAt(pointer_->y()) : -1;
    if (anchor < 0 && current.isValid()) {
        // A partly visible row counts: 30 pixels high at y -10 it still shows 20, at y -30
        // nothing.
        const int y = rowViewportPosition(current.row());
        if (y + rowHeight(current.row()) > 0 && y < view.height()) anchor = current.row();
    }
    if (anchor < 0) anchor = rowAt(0);
    k.anchor = anchor;
    if (k.anchor >= 0) k.offset = offset_of(k.anchor);
    kept_ = std::move(k);
}

void ReceiptTable::rows_changed() {
    // Nested changes return here until the outermost one has ended. The first test keeps the count
    // from going negative after a reset has cleared it.
    if (changing_ > 0 && --changing_ > 0) return;
    const std::optional<Kept> k = std::exchange(kept_, std::nullopt);
    const auto* proxy = qobject_cast<const ProxyModel*>(model());
    if (!k || !proxy) return;
    const int n = int(k->order.size());
    // The row now of entry `i` of the rows before; -1 when it left the table.
    const auto row_now = [&](int i) { return proxy->row_of(k->order[size_t(i)]); };
    // The row that takes the place of entry `i`: it, unless it left the
    // table or went to another sort place; then the first after it that did
    // neither, else the nearest such before it. -1 when there is none.
    const auto taking_place_of = [&](int i) {
        const auto stays = [&](int j) { return k->moves[size_t(j)] ? -1 : row_now(j); };
        // With A B C D before and B gone, entry 1 gives the row C has now. With D gone nothing
        // follows it, and the backward search gives C.
        for (int j = i; j < n; ++j)
            if (const int row = stays(j); row >= 0) return row;
        for (int j = i - 1; j >= 0; --j)
            if (const int row = stays(j); row >= 0) return row;
        return -1;
    };
    if (k->anchor >= 0) {
        if (const int row = taking_place_of(k->anchor); row >= 0) {
            // The scroll range as the rows now stand.
            executeDelayedItemsLayout();
            place_row(row, k->offset);
        }
    }
    // A current row that merely went to another sort place is still in the table and stays
    // current.
    if (k->current >= 0 && row_now(k->current) < 0) {
        const int row = taking_place_of(k->current);
        if (row >= 0)
            selectionModel()->setCurrentIndex(model()->index(row, k->column),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

bool ReceiptTable::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverMove: pointer_ = static_cast<QHoverEvent*>(event)->position().toPoint(); break;
    case QEvent::Enter: pointer_ = static_cast<QEnterEvent*>(event)->position().toPoint(); break;
    case QEvent::Leave:
    case QEvent::HoverLeave: pointer_.reset(); break;
    default: break;
    }
    return QTableView::viewportEvent(event);
}

QItemSelectionModel::SelectionFlags ReceiptTable::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    if (event && event->type() == QEvent::KeyPress && selectionMode() == ExtendedSelection) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Keys of the numeric keypad carry KeypadModifier, so it is masked out. Ctrl together with
        // Shift does not match and is left to the base class.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            switch (key->key()) {
            case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_PageUp:
            case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
                return QItemSelectionModel::ClearAndSelect |
                       (selectionBehavior() == SelectRows ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
            default: break;
            }
        }
    }
    return QTableView::selectionCommand(index, event);
}

// An area that is hidden or disabled cannot take the focus, so the chain is used instead. Naming
// QWidget skips the item view's override, which would turn the call into a step between cells.
void ReceiptTable::leave(bool forward) {
    if (forward && next_area) {
        if (QWidget* area = next_area(); area && area->isVisible() && area->isEnabled()) {
            area->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // The focus chain as a widget that does not use Tab itself goes through it.
    QWidget::focusNextPrevChild(forward);
}

void ReceiptTable::choose(const std::function<void()>& choice) {
    auto* proxy = qobject_cast<ProxyModel*>(model());
    if (!proxy) {
        choice();
        return;
    }
    // The choice keeps the rows in place itself.
    ++choosing_;
    // Destructors run in reverse order, so if choice() throws, the proxy's choice is closed first
    // and choosing_ is lowered after it; rows that leave in end_choice() still take no snapshot.
    struct Chosen {
        int& depth;
        ~Chosen() { --depth; }
    } chosen{choosing_};
    struct Choice {
        ProxyModel* proxy;
        bool open = true;
        bool end() { return std::exchange(open, false) && proxy->end_choice(); }
        ~Choice() { end(); }
    } scope{proxy};
    proxy->begin_choice();
    choice();
    // Both are taken before the held receipt can leave: the persistent index follows its row, the
    // plain number does not. A chosen row 8 that has become row 7 gives left_above 1.
    const QPersistentModelIndex current = currentIndex();
    const int row = current.row();
    if (!scope.end() || !current.isValid()) return;
    if (const int left_above = row - current.row(); left_above > 0) {
        QScrollBar* bar = verticalScrollBar();
        const int step = verticalScrollMode() == ScrollPerPixel ? rowHeight(current.row()) : 1;
        bar->setValue(bar->value() - left_above * step);
    }
    scrollTo(current);
}

bool within_double_click(quint64 since, quint64 at) {
    // The order is tested first because the unsigned difference would wrap. With an interval of
    // 400, a start at 1000 accepts 1400 but not 1401.
    return at >= since && at - since <= quint64(std::max(0, QApplication::doubleClickInterval()));
}

int ReceiptTable::followed(const QMouseEvent& event, bool press) {
    if (gesture_.dy == 0) return 0;
    const bool near =
        (event.position().toPoint() - gesture_.at).manhattanLength() <= QApplication::startDragDistance();
    // A button may be held for long, so moves and releases are checked for distance alone; a press
    // must also come soon after the gesture's latest event.
    const bool soon = !press || within_double_click(gesture_.last, event.timestamp());
    if (!near || !soon) {
        gesture_ = {};
        return 0;
    }
    gesture_.last = event.timestamp();
    return gesture_.dy;
}

void ReceiptTable::mousePressEvent(QMouseEvent* event) {
    typing_held_ = false;
    QMouseEvent e = moved_by(*event, followed(*event, true));
    e.setTimestamp(event->timestamp());
    const QPersistentModelIndex pressed = indexAt(e.position().toPoint());
    const int top = pressed.isValid() ? visualRect(pressed).top() : 0;
    choose([&] { QTableView::mousePressEvent(&e); });
    event->setAccepted(e.isAccepted());
    if (!pressed.isValid()) return;
    // A row whose top went from 90 to 60 gives dy -30, and a release at y 100 is then handled at y
    // 70. A further shift adds to dy, while `at` stays where the first press was.
    if (const int dy = visualRect(pressed).top() - top; dy != 0) {
        if (gesture_.dy == 0) gesture_.at = event->position().toPoint();
        gesture_.dy += dy;
        gesture_.last = event->timestamp();
    }
}

void ReceiptTable::mouseMoveEvent(QMouseEvent* event) {
    // A move without a button only shows where the pointer is.
    if (event->buttons() == Qt::NoButton) {
        // Tested here without followed(), which would renew gesture_.last and so stretch the time
        // left for a second click.
        if (gesture_.dy != 0 &&
            (event->position().toPoint() - gesture_.at).manhattanLength() > QApplication::startDragDistance())
            gesture_ = {};
        QTableView::mouseMoveEvent(event);
        return;
    }
    QMouseEvent e = moved_by(*event, followed(*event, false));
    e.setTimestamp(event->timestamp());
    QTableView::mouseMoveEvent(&e);
    event->setAccepted(e.isAccepted());
}

void ReceiptTable::mouseReleaseEvent(QMouseEvent* event) {
    QMouseEvent e = moved_by(*event, followed(*event, false));
    e.setTimestamp(event->timestamp());
    QTableView::mouseReleaseEvent(&e);
    event->setAccepted(e.isAccepted());
}

void ReceiptTable::mouseDoubleClickEvent(QMouseEvent* event) {
    QMouseEvent e = moved_by(*event, followed(*event, true));
    e.setTimestamp(event->timestamp());
    choose([&] { QTableView::mouseDoubleClickEvent(&e); });
    event->setAccepted(e.isAccepted());
}

void ReceiptTable::focusOutEvent(QFocusEvent* event) {
    typing_held_ = false;
    QTableView::focusOutEvent(event);
}

void ReceiptTable::keyPressEvent(QKeyEvent* event) {
    // The key may move rows, after which a shift measured for an earlier click no longer holds.
    gesture_ = {};
    // Tab moves between cells; with Ctrl it leaves the table (Qt's way for
    // widgets that use Tab themselves).
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
        typing_held_ = false;
        leave(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    // Moving keys and F2 end the hold and are then handled as usual. Printable text is swallowed
    // and the hold stays; other keys, and combinations with Ctrl, Alt or Meta, pass through
    // without ending it.
    if (typing_held_) {
        switch (event->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_PageUp:
        case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Tab: case Qt::Key_Backtab:
        case Qt::Key_F2:
            typing_held_ = false;
            break;
        default:
            // Typed text (digits, letters, a blank) neither edits nor searches a row.
            if (!event->text().isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                event->text().at(0).isPrint()) {
                event->accept();
                return;
            }
        }
    }
    choose([&] { QTableView::keyPressEvent(event); });
}

}  // namespace belvaro::ui
