#pragma once
// The help page: the manual in the interface language, the PDF manual when
// one is shipped for that language, and the libraries the program uses.
#include <QString>
#include <QWidget>

#include <array>
#include <utility>

class QPushButton;
class QTableWidget;
class QTextBrowser;

namespace belvaro::ui {

// Every library the program links and every outside program it runs, with
// the SPDX identifier of its licence, in the order the help page lists them.
inline constexpr std::array<std::pair<const char*, const char*>, 9> LIBRARIES{{
    {"Qt 6", "LGPL-3.0-only"},
    {"Poppler (Qt 6)", "GPL-2.0-or-later"},
    {"qpdf", "Apache-2.0"},
    {"libxlsxwriter", "BSD-2-Clause"},
    {"zlib", "Zlib"},
    {"spdlog", "MIT"},
    {"{fmt}", "MIT"},
    {"JSON for Modern C++ (nlohmann/json)", "MIT"},
    {"Tesseract OCR", "Apache-2.0"},
}};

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
