#pragma once
// The mouse wheel scrolls and never edits: over a drop-down, a spin box or a
// slider (scroll bars aside) it changes no value, focused or not, and goes to
// the nearest scroll area around the widget that can still scroll; nor does
// it give those widgets the keyboard focus. Values change by click, keys and
// typing. One filter on the application serves every window; other widgets
// (the PDF preview's wheel zoom, lists, tables, scroll bars) keep the wheel.
class QApplication;
class QObject;
class QWidget;

namespace belvaro::ui {

// Installs the filter on `app`, once however often it is called.
void install_wheel_guard(QApplication& app);

// The widget the guard keeps the wheel from, or null: a QComboBox, a
// QAbstractSpinBox or a QAbstractSlider that is no QScrollBar; for the edit
// field of a drop-down or spin box, that drop-down or spin box.
QWidget* wheel_guarded_widget(QObject* object);

}  // namespace belvaro::ui
