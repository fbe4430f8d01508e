#pragma once
// What a person would see wrong in a shown window: fixed texts that do not fit
// their widget, widgets of one layout lying over each other, characters that
// no font of the widget draws. Each finding is one line naming the widget.
#include <QString>
#include <QStringList>

#include <functional>

class QFont;
class QWidget;

namespace belvaro::xcbtest {

struct LookRules {
    // Widgets whose text may be cut (their own rule says so).
    std::function<bool(const QWidget*)> may_cut;
    // Columns of a table whose cell texts are fixed texts of the program and
    // must be whole, by the table's object name.
    std::function<QList<int>(const QWidget* table)> fixed_columns;
};

// The findings over every shown widget of `top`.
QStringList inspect_window(QWidget* top, const LookRules& rules);

// The characters of `text` that `font` (with the fallbacks Qt takes for it)
// cannot draw, as "U+XXXX" items; format marks and spaces are not drawn.
QStringList missing_glyphs(const QString& text, const QFont& font);

// "Parent/child" object names (class names where a widget has none).
QString widget_path(const QWidget* w);

}  // namespace belvaro::xcbtest
