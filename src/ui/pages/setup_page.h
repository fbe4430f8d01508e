#pragma once
// The first-run setup on one card: working folder, storage folder, firm name,
// interface language and how the first client's chart starts. Finishing
// writes "kanzlei.json", the first client (when the folder has none) and the
// settings, then emits finished.
#include "workspace/workspace.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace belvaro::ui {

class SetupPage : public QWidget {
    Q_OBJECT
public:
    explicit SetupPage(QWidget* parent = nullptr);

    QLineEdit* folder;
    QLineEdit* storage;
    QLineEdit* name;
    QComboBox* lang;
    QComboBox* template_box;  // the first client's chart template
    QRadioButton* r_simple;
    QRadioButton* r_template;
    QRadioButton* r_csv;
    QLabel* error;
    QPushButton* b_browse_folder;
    QPushButton* b_browse_storage;
    QPushButton* b_finish;

    // Lets the user choose a folder for `edit`; a working folder whose
    // "kanzlei.json" names a firm fills an empty name.
    void _browse(QLineEdit* edit);
    // Checks the two fields, then writes the working folder, the first client
    // and the settings and emits finished. A damaged "kanzlei.json" raises
    // before anything is written.
    void _finish();

Q_SIGNALS:
    void finished(const belvaro::Workspace& ws);
};

}  // namespace belvaro::ui
