#pragma once
// The closing of the open month: the booking proposal as a read-only preview
// with its total, the account line, the checks, the closing state and the
// storage folder; the month closing and the employees' month overview.
#include "builder.h"
#include "project.h"
#include "workspace/period_owner.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace belvaro {
class Client;
}

namespace belvaro::ui {

// The output builders the closing page calls, replaceable so tests inject
// failures and record calls. An empty function means the real builder.
struct ClosingBuilders {
    std::function<builder::MonthResult(Project& project, const std::shared_ptr<PeriodOwner>& owner,
                                       const QString& firm, const QString& out)>
        build_month;
    std::function<QStringList(Client& client, const QString& firm, int year, int month, const QString& output_root,
                              bool quarter, bool yearly)>
        build_periodic;
    std::function<QStringList(const std::shared_ptr<Client>& company, int year, int month, const QString& firm,
                              const QString& out)>
        build_team_overview;
};

// Replaces the builders; returns the previous set.
ClosingBuilders set_closing_builders(ClosingBuilders builders);

class ClosingPage : public QWidget {
    Q_OBJECT
public:
    explicit ClosingPage(QWidget* parent = nullptr);

    ProjectPtr project;
    std::shared_ptr<PeriodOwner> client;  // the month's owner, a Client or an Employee

    QPushButton* b_back;
    QLabel* title;
    QLabel* state;
    QLabel* contra;
    QLabel* warn;
    QTableWidget* table;
    QLabel* files_label;
    QListWidget* files;
    QLabel* result;
    QPushButton* b_folder;
    QPushButton* b_team;
    QPushButton* b_go;

    // Stores the month and its owner (either may be absent), decides the
    // overview button, hides the list of written files and refreshes.
    void set_project(ProjectPtr project, std::shared_ptr<PeriodOwner> owner);
    // Rebuilds title, account line, preview, checks and closing state from
    // the month in memory.
    void refresh();
    // The month's storage folder (computed only, nothing is created). Needs a
    // month.
    QString out_dir() const;

    // Opens the storage folder, else its nearest existing ancestor.
    void _open_folder();
    // Writes all month outputs (and the period reports when switched on),
    // lists them and emits closed.
    void _build_outputs();
    // Writes the employees' month overview of the company and lists it.
    void _build_team_overview();

Q_SIGNALS:
    void back_requested();
    void closed();

private:
    // The company of the month: the employee's company, else the client.
    std::shared_ptr<Client> company() const;
    void show_files(const QStringList& paths, const std::function<QString(const QString&)>& text);
    // The expense statement of a single-account month as it lies in the
    // storage folder: its file name, or the names of its size parts when the
    // last closing split it.
    QStringList simple_statement_files() const;
    void fill_preview();
    QString checks_text() const;
    void show_state();
};

}  // namespace belvaro::ui
