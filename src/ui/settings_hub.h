#pragma once
// The settings hub: a list of rubrics beside a stack with one page per rubric.
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QListWidget;
class QStackedWidget;

namespace belvaro::ui {

class SettingsHub : public QWidget {
    Q_OBJECT
public:
    // (label, page) pairs in display order; row 0 is current once built.
    explicit SettingsHub(const std::vector<std::pair<QString, QWidget*>>& rubrics, QWidget* parent = nullptr);

    QListWidget* nav;  // object name "SubNav"
    QStackedWidget* stack;

    // Makes the rubric of `widget` current; nothing when it is none of them.
    void show_page(QWidget* widget);

Q_SIGNALS:
    // Another rubric became current; `stack` already shows it.
    void page_shown(int row);
};

}  // namespace belvaro::ui
