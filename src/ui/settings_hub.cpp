#include "ui/settings_hub.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>

namespace belvaro::ui {

SettingsHub::SettingsHub(const std::vector<std::pair<QString, QWidget*>>& rubrics, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsHub"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    nav = new QListWidget();
    nav->setObjectName(QStringLiteral("SubNav"));
    nav->setFixedWidth(180);
    stack = new QStackedWidget();
    for (const auto& [label, page] : rubrics) {
        nav->addItem(label);
        stack->addWidget(page);
    }
    layout->addWidget(nav);
    layout->addWidget(stack, 1);
    connect(nav, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= stack->count()) return;
        stack->setCurrentIndex(row);
        Q_EMIT page_shown(row);
    });
    if (nav->count() > 0) nav->setCurrentRow(0);
}

void SettingsHub::show_page(QWidget* widget) {
    const int row = widget ? stack->indexOf(widget) : -1;
    if (row >= 0) nav->setCurrentRow(row);
}

}  // namespace belvaro::ui
