#pragma once
// One notch of the mouse wheel over the middle of a widget, built as the event
// the window system delivers and sent to the widget (QTest has no wheel).
#include <QApplication>
#include <QPoint>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>

namespace belvaro::testing {

// Down (towards the user, scrolling content up) for a negative delta.
// Returns whether the event was accepted.
inline bool turn_wheel(QWidget* w, int delta = -120) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

}  // namespace belvaro::testing
