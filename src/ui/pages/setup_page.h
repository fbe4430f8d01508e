#pragma once
// The first-run setup: the working folder, the firm name and the first client.
#include "workspace/workspace.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace belvaro::ui {

class SetupPage : public QWidget {
    Q_OBJECT
public:
    explicit SetupPage(QWidget* parent = nullptr);

    QLineEdit* folder;
    QLineEdit* firm;
    QLineEdit* first_client;
    QPushButton* b_start;
    QLabel* hint;

    // Writes "kanzlei.json", creates the first client, stores the folder and
    // the client in the settings and saves them; then emits finished. A
    // failure is shown in the hint and emits nothing.
    void _finish();

Q_SIGNALS:
    void finished(const belvaro::Workspace& ws);
};

}  // namespace belvaro::ui
