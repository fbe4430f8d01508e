#include "ui/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

namespace belvaro::ui {

namespace {

// Hands a wheel event to the scroll areas around `widget`, innermost first,
// until one of them scrolls.
void scroll_around(QWidget* widget, const QWheelEvent& wheel) {
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(p);
        if (area && area->viewport()) {
            QWidget* port = area->viewport();
            QWheelEvent copy(port->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(), wheel.pixelDelta(),
                             wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                             wheel.source(), wheel.pointingDevice());
            QCoreApplication::sendEvent(port, &copy);
            if (copy.isAccepted()) return;
        }
        if (p->isWindow()) return;
    }
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish) return false;
        QWidget* widget = wheel_guarded_widget(watched);
        if (!widget) return false;
        if (type == QEvent::Polish) {
            if (widget != watched) return false;
            // Qt gives a wheel-focus widget the focus before any filter sees
            // the wheel: such a widget takes it by click and Tab only.
            if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        scroll_around(widget, *static_cast<QWheelEvent*>(event));
        event->accept();
        return true;
    }
};

}  // namespace

QWidget* wheel_guarded_widget(QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (qobject_cast<QComboBox*>(object) || qobject_cast<QAbstractSpinBox*>(object)) return static_cast<QWidget*>(object);
    if (qobject_cast<QAbstractSlider*>(object) && !qobject_cast<QScrollBar*>(object)) return static_cast<QWidget*>(object);
    // The edit field of an editable drop-down or of a spin box is part of it.
    if (qobject_cast<QLineEdit*>(object)) {
        QObject* owner = object->parent();
        if (qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner)) return static_cast<QWidget*>(owner);
    }
    return nullptr;
}

void install_wheel_guard(QApplication& app) {
    static const char* const name = "WheelGuard";
    if (app.findChild<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly)) return;
    auto* guard = new WheelGuard(&app);
    guard->setObjectName(QLatin1String(name));
    app.installEventFilter(guard);
}

}  // namespace belvaro::ui
