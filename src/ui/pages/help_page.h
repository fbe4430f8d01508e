#pragma once
// The help page: the manual in the interface language, the PDF manual when
// one is shipped for that language, and the libraries the program uses.
#include <QString>
#include <QWidget>

class QPushButton;
class QTableWidget;
class QTextBrowser;

namespace belvaro::ui {

// The folder of the manuals: "docs" in the program folder (in a development
// run the source folder). Need not exist.
QString docs_dir();

class HelpPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(QWidget* parent = nullptr);

    QTextBrowser* view;
    QPushButton* pdf_button;  // none when no PDF manual of the language exists
    QTableWidget* libraries;
};

}  // namespace belvaro::ui
