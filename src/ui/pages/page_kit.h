#pragma once
// Small helpers the setup and master-data pages share: the page head, the
// muted hint text, the mark of a page's main button and the box of chart
// templates. Their look comes from the application style sheet alone.
#include <QString>

#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace belvaro::ui {

// The German label of each VAT method code, in the order of VAT_METHODS; the
// label is shown through belvaro::tr, the code is what a client stores.
inline const std::vector<std::pair<QString, QString>> VAT_METHOD_LABELS = {
    {QStringLiteral("effektiv"), QStringLiteral("Effektiv")},
    {QStringLiteral("saldo"), QStringLiteral("Saldosteuersatz")},
    {QStringLiteral("keine"), QStringLiteral("Nicht MWST-pflichtig")},
};

// Installs a new vertical layout on `widget` (margins 24/16/24/16, spacing
// 10) holding the title label "PageTitle" and, when `hint` is not empty, a
// hint label below it; the page adds its content after them. Both texts come
// translated.
QVBoxLayout* page_layout(QWidget* widget, const QString& title, const QString& hint = {});

// A new word-wrapped label showing `text` (already translated) with the
// dynamic property "hint" set to true.
QLabel* hint_label(const QString& text);

// Sets the button's dynamic property "primary" to true; returns the button.
QPushButton* primary(QPushButton* button);

// A new box with one item per chart template (text the display name, data the
// id), the first one current. When the template list cannot be read the box
// stays empty and the error is logged under "workspace": the pages are built
// at start-up and need their box in any case.
QComboBox* template_combo();

}  // namespace belvaro::ui
