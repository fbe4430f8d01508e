#pragma once
// The settings hub: a list of rubrics beside a stack with one page per rubric.
// A plain container: it shows the pages it is given, says which one became
// current and can be asked to open one.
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
    // (label, page) pairs in display order; row 0 is current once built (the
    // page_shown of that first change comes before anyone can listen).
    explicit SettingsHub(const std::vector<std::pair<QString, QWidget*>>& rubrics, QWidget* parent = nullptr);

    QListWidget* list;  // object name "SubNav"
    QStackedWidget* stack;

    // Makes the rubric of `widget` current; nothing when it is none of them.
    // page_shown comes only from a real change of the current row.
    void show_page(QWidget* widget);

Q_SIGNALS:
    // Another rubric became current; `stack` already shows it.
    void page_shown(int row);

private:
    void _on_row(int row);
};

}  // namespace belvaro::ui
