#include "ui/receipt_table.h"

#include "ui/belege_proxy.h"

#include <QApplication>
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
    const QPointF by(0, dy);
    return QMouseEvent(event.type(), event.position() + by, event.scenePosition() + by,
                       event.globalPosition() + by, event.button(), event.buttons(), event.modifiers(),
                       event.pointingDevice());
}

}  // namespace

void ReceiptTable::choose(const std::function<void()>& choice) {
    auto* proxy = qobject_cast<ProxyModel*>(model());
    if (!proxy) {
        choice();
        return;
    }
    struct Choice {
        ProxyModel* proxy;
        bool open = true;
        bool end() { return std::exchange(open, false) && proxy->end_choice(); }
        ~Choice() { end(); }
    } scope{proxy};
    proxy->begin_choice();
    choice();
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
    return at >= since && at - since <= quint64(std::max(0, QApplication::doubleClickInterval()));
}

int ReceiptTable::followed(const QMouseEvent& event, bool press) {
    if (gesture_.dy == 0) return 0;
    const bool near =
        (event.position().toPoint() - gesture_.at).manhattanLength() <= QApplication::startDragDistance();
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
    if (const int dy = visualRect(pressed).top() - top; dy != 0) {
        if (gesture_.dy == 0) gesture_.at = event->position().toPoint();
        gesture_.dy += dy;
        gesture_.last = event->timestamp();
    }
}

void ReceiptTable::mouseMoveEvent(QMouseEvent* event) {
    // A move without a button only shows where the pointer is.
    if (event->buttons() == Qt::NoButton) {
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
    gesture_ = {};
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
