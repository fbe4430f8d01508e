/*
 * Builds the help page once, in the constructor: a button for the PDF manual if there is one, the
 * manual itself in a text browser, and a table of libraries with their licences. The language is
 * read at that moment, so a page built earlier keeps its manual when the language changes. Missing
 * manuals are no error; each case has its own fallback.
 */
#include "ui/pages/help_page.h"

#include "app.h"
#include "i18n.h"
#include "paths.h"
#include "ui/pages/page_kit.h"
#include "ui/pages/shell_open.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace belvaro::ui {

// Every library the program links and every outside program it runs, with the
// SPDX identifier of its licence, in the order the help page lists them.
const std::vector<std::pair<QString, QString>> LIBRARIES = {
    {QStringLiteral("Qt 6"), QStringLiteral("LGPL-3.0-only")},
    {QStringLiteral("Poppler (Qt 6)"), QStringLiteral("GPL-2.0-or-later")},
    {QStringLiteral("qpdf"), QStringLiteral("Apache-2.0")},
    {QStringLiteral("libxlsxwriter"), QStringLiteral("BSD-2-Clause")},
    {QStringLiteral("zlib"), QStringLiteral("Zlib")},
    {QStringLiteral("spdlog"), QStringLiteral("MIT")},
    {QStringLiteral("{fmt}"), QStringLiteral("MIT")},
    {QStringLiteral("JSON for Modern C++ (nlohmann/json)"), QStringLiteral("MIT")},
    {QStringLiteral("Tesseract OCR"), QStringLiteral("Apache-2.0")},
};

// Only joins the path; whether the folder or a file in it exists is tested where it is used.
QString docs_dir() { return QDir(exe_dir()).filePath(QStringLiteral("docs")); }

HelpPage::HelpPage(QWidget* parent) : QWidget(parent), pdf_button(nullptr) {
    setObjectName(QStringLiteral("HelpPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    const QDir docs(docs_dir());
    const QString lang = get_language();

    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    // The two manuals differ in case: for the language "de" the PDF is "Handbuch_DE.pdf" and the
    // page "handbuch_de.html". This matters on file systems that tell case apart.
    const QString pdf = docs.filePath(QStringLiteral("Handbuch_") + lang.toUpper() + QStringLiteral(".pdf"));
    if (QFileInfo::exists(pdf)) {
        pdf_button = new QPushButton(belvaro::tr("Handbuch als PDF öffnen"));
        pdf_button->setObjectName(QStringLiteral("HelpPdf"));
        // Copies the path into the handler, because the local variable is gone when the click
        // comes.
        connect(pdf_button, &QPushButton::clicked, this,
                [pdf] { guarded(QStringLiteral("HelpPage::pdf"), [&pdf] { open_in_explorer_file(pdf); }); });
        bar->addWidget(pdf_button);
    }
    layout->addLayout(bar);

    view = new QTextBrowser();
    view->setObjectName(QStringLiteral("HelpView"));
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("QTextBrowser{border:none}"));
    view->setOpenExternalLinks(true);
    QString page = docs.filePath(QStringLiteral("handbuch_") + lang + QStringLiteral(".html"));
    // A language without its own page gets the German one. If that is missing too, the view shows
    // the path it looked for as plain text.
    if (!QFileInfo::exists(page)) page = docs.filePath(QStringLiteral("handbuch_de.html"));
    if (QFileInfo::exists(page)) view->setSource(QUrl::fromLocalFile(page));
    else view->setPlainText(page);
    layout->addWidget(view, 1);

    auto* head = new QLabel(QStringLiteral("<b>") + belvaro::tr("Verwendete Bibliotheken").toHtmlEscaped() +
                            QStringLiteral("</b>"));
    head->setTextFormat(Qt::RichText);
    layout->addWidget(head);
    libraries = new QTableWidget(int(LIBRARIES.size()), 2);
    libraries->setObjectName(QStringLiteral("HelpLibraries"));
    libraries->setHorizontalHeaderLabels({belvaro::tr("Name"), belvaro::tr("Lizenz")});
    libraries->verticalHeader()->setVisible(false);
    libraries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    libraries->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    libraries->setColumnWidth(1, 200);
    for (int r = 0; r < int(LIBRARIES.size()); ++r) {
        libraries->setItem(r, 0, new QTableWidgetItem(LIBRARIES[size_t(r)].first));
        libraries->setItem(r, 1, new QTableWidgetItem(LIBRARIES[size_t(r)].second));
    }
    // Grows with the list: nine entries give 31 * 9 + 40 = 319 pixels. A new entry in LIBRARIES
    // needs no change here.
    libraries->setMinimumHeight(31 * int(LIBRARIES.size()) + 40);
    layout->addWidget(libraries);
}

}  // namespace belvaro::ui
