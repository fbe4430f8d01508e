#pragma once
// Small helpers the setup and master-data pages share: the muted hint text
// and the mark of a page's main button. Their look comes from the
// application style sheet alone.
#include <QString>

class QLabel;
class QPushButton;

namespace belvaro::ui {

// A new word-wrapped label showing `text` (already translated) with the
// dynamic property "hint" set to true.
QLabel* hint_label(const QString& text);

// Sets the button's dynamic property "primary" to true; returns the button.
QPushButton* primary(QPushButton* button);

}  // namespace belvaro::ui
