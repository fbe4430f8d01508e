#pragma once
// Small helpers the setup and master-data pages share: the page head, the
// muted hint text, the mark of a page's main button and the box of chart
// templates. Their look comes from the application style sheet alone.
#include "app.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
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

// The libraries and outside programs the system uses, each with the short
// identifier of its licence; the help page lists them and defines the rows.
extern const std::vector<std::pair<QString, QString>> LIBRARIES;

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

// The folder `path` names when it exists, else its nearest ancestor that
// exists; when none does (a drive that is not there), the path's top-most
// folder. Relative paths are taken from the current folder; "" for "".
// Creates nothing.
QString nearest_existing_folder(const QString& path);

// The rows holding a selected cell, each once, bottom row first: removing
// them in this order keeps every index naming the row that was selected.
QList<int> selected_rows_descending(const QTableWidget* table);

// A slot that runs the page's operation and reports what escapes it, so no
// exception unwinds through Qt; `where` names the action in the report.
template <typename Page>
auto guarded_op(Page* page, const char* where, void (Page::*op)()) {
    return [page, where, op] { guarded(QString::fromUtf8(where), [page, op] { (page->*op)(); }); };
}

}  // namespace belvaro::ui
