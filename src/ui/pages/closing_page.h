#pragma once
// The closing of the open month: its booking proposal and the way back.
#include "project.h"
#include "workspace/period_owner.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace belvaro::ui {

class ClosingPage : public QWidget {
    Q_OBJECT
public:
    explicit ClosingPage(QWidget* parent = nullptr);

    ProjectPtr project;
    std::shared_ptr<PeriodOwner> client;  // the month's owner
    QLabel* title;
    QLabel* summary;
    QPushButton* b_back;

    // Stores the month and its owner (either may be absent) and refreshes.
    void set_project(ProjectPtr project, std::shared_ptr<PeriodOwner> owner);
    // Rebuilds the page for the open month.
    void refresh();

Q_SIGNALS:
    void back_requested();
    void closed();
};

}  // namespace belvaro::ui
