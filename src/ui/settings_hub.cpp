/*
 * List rows and stack pages are paired by index alone, filled in one loop; a click and show_page()
 * both change the list's current row, and _on_row() then switches the page and emits page_shown.
 */
#include "ui/settings_hub.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>

namespace belvaro::ui {

SettingsHub::SettingsHub(const std::vector<std::pair<QString, QWidget*>>& rubrics, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsHub"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list = new QListWidget();
    list->setObjectName(QStringLiteral("SubNav"));
    list->setFixedWidth(200);
    stack = new QStackedWidget();
    for (const auto& [label, page] : rubrics) {
        list->addItem(label);
        stack->addWidget(page);
    }
    auto* line = new QFrame();
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color:#E3E5E8"));
    layout->addWidget(list);
    layout->addWidget(line);
    layout->addWidget(stack, 1);
    connect(list, &QListWidget::currentRowChanged, this, &SettingsHub::_on_row);
    if (list->count() > 0) list->setCurrentRow(0);
}

void SettingsHub::_on_row(int row) {
    // A list without a current row reports -1.
    if (row < 0 || row >= stack->count()) return;
    stack->setCurrentIndex(row);
    Q_EMIT page_shown(row);
}

// A null or unknown widget gives -1 and is ignored. Going through the list keeps its highlight in
// step with the page.
void SettingsHub::show_page(QWidget* widget) {
    const int row = widget ? stack->indexOf(widget) : -1;
    if (row >= 0) list->setCurrentRow(row);
}

}  // namespace belvaro::ui
