/*
 * Builds the widgets that pages are put together from, and answers two questions about existing
 * state: which folder on a path is there, and which table rows are selected. The functions keep no
 * state of their own. Labels and boxes returned here have no parent yet, so the caller places
 * them.
 */
#include "ui/pages/page_kit.h"

#include "log.h"
#include "ui/text_fit.h"
#include "workspace/templates.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

namespace belvaro::ui {

QVBoxLayout* page_layout(QWidget* widget, const QString& title, const QString& hint) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(10);
    auto* head = new QLabel(title);
    head->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(head);
    if (!hint.isEmpty()) layout->addWidget(hint_label(hint));
    return layout;
}

QLabel* hint_label(const QString& text) {
    auto* label = new QLabel(text);
    // Style sheet rules on a dynamic property are matched when the widget is polished, so it is
    // set before the label is shown.
    label->setProperty("hint", true);
    label->setWordWrap(true);
    return label;
}

QPushButton* primary(QPushButton* button) {
    button->setProperty("primary", true);
    return button;
}

QComboBox* template_combo() {
    // A long template name is shortened with "…" where the box is narrow.
    auto* box = new ElidingComboBox(false);
    try {
        for (const auto& [id, name] : workspace::list_templates()) box->addItem(name, id);
    } catch (const std::exception& e) {
        log::get("workspace")->error("Vorlagenliste nicht lesbar: {}", e.what());
    }
    return box;
}

QString nearest_existing_folder(const QString& path) {
    if (path.isEmpty()) return {};
    QString folder = QDir::cleanPath(QDir(path).absolutePath());
    for (;;) {
        if (QFileInfo(folder).isDir()) return folder;
        const QString parent = QFileInfo(folder).absolutePath();
        // A root is its own parent, which ends the loop. With only "/a" present, "/a/b/c" steps to
        // "/a/b" and then returns "/a".
        if (parent == folder) return folder;
        folder = parent;
    }
}

QList<int> selected_rows_descending(const QTableWidget* table) {
    QList<int> rows;
    // The selection lists cells, so a selected row of four columns comes up four times.
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row())) rows << index.row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    return rows;
}

}  // namespace belvaro::ui
