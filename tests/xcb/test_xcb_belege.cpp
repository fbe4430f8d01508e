// The receipts table on the X server: a doubted date typed into the table's
// date cell files the receipt into its month once the cell's editor is
// closed, without a warning of view or model, and the keys typed next reach
// no other receipt.
#include "xcb_fixture.h"

#include "belege_fixture.h"
#include "config.h"
#include "files.h"
#include "paths.h"
#include "platform.h"
#include "ui/belege_page.h"
#include "ui/text_fit.h"
#include "view_typing.h"
#include "workspace/client.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace belvaro::xcbtest {

class XcbBelege : public XcbTest {
protected:
    void SetUp() override {
        XcbTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(tmp.isValid());
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        sandbox_paths(base);
        company = testing::belege_company(base + QStringLiteral("/kunden/acme"));
        page = std::make_unique<ui::BelegePage>();
        page->reading->start_worker_hook = [] {};
        page->resize(1400, 800);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    void TearDown() override {
        page.reset();
        reset_config_for_tests();
    }

    QTemporaryDir tmp;
    ClientPtr company;
    std::unique_ptr<ui::BelegePage> page;
};

TEST_F(XcbBelege, ADoubtedDateTypedIntoTheCellFilesTheReceiptCleanly) {
    auto doubted = testing::belege_entry(QStringLiteral("oct.pdf"), QStringLiteral("Migros"), 20.0, "2026-10-28",
                                         QStringLiteral("review"));
    doubted->review_reasons = {QStringLiteral("Texterkennung unsicher: Datum 28.10.2026 – bitte prüfen")};
    ProjectPtr p = company->open_period(2026, 11);
    p->entries = {testing::belege_entry(QStringLiteral("a.pdf"), QStringLiteral("Coop"), 12.0, "2026-11-02",
                                        QStringLiteral("review")),
                  doubted,
                  testing::belege_entry(QStringLiteral("c.pdf"), QStringLiteral("Coop"), 14.0, "2026-11-09",
                                        QStringLiteral("review"))};
    p->save();
    page->set_project(company->open_period(2026, 11), company);
    const auto object_at = [&](int r) {
        return page->model->row_object(page->proxy->mapToSource(page->proxy->index(r, 0)).row()).entry;
    };
    const EntryPtr e = page->project->entries.at(1);
    const int row = page->proxy->mapFromSource(page->model->index(page->model->row_of(e), 0)).row();
    // The row now at its place, else the one above.
    const EntryPtr next = object_at(row + 1 < page->proxy->rowCount() ? row + 1 : row - 1);
    const std::optional<QString> next_date = next->date_iso;

    QStringList warnings;
    {
        const testing::QtWarnings seen;
        ASSERT_TRUE(testing::type_into_cell(page->table, page->proxy->index(row, ui::COL_DATE), QStringLiteral("28.10.2026")));
        testing::settle_events();
        QTest::keyClicks(page->table, QStringLiteral("12"));
        QTest::keyClick(page->table, Qt::Key_Return);
        testing::settle_events();
        warnings = seen.seen;
    }

    EXPECT_EQ(page->model->row_of(e), -1);
    ASSERT_TRUE(QFileInfo::exists(company->period_state_file(2026, 10)));
    EXPECT_EQ(page->_current_object().entry, next);
    EXPECT_TRUE(page->table->selectionModel()->isRowSelected(page->table->currentIndex().row(), QModelIndex()));
    EXPECT_EQ(page->pane->d_file->full_text(), next->source_filename);
    EXPECT_EQ(QApplication::focusWidget(), page->table);
    EXPECT_FALSE(page->table->indexWidget(page->table->currentIndex())) << "no editor opened";
    EXPECT_EQ(next->date_iso, next_date) << "the digits typed changed no date";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// A double-click on «✓ OK» through the window makes one receipt OK: its
// second press lands on the receipt the pane moved on to and does nothing.
// Two clicks further apart than the double-click time make two.
TEST_F(XcbBelege, ADoubleClickOnOkMakesOneReceiptOk) {
    ProjectPtr p = company->open_period(2026, 11);
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
        auto e = testing::belege_entry(QString::fromLatin1(name), QStringLiteral("Coop"), 12.0, "2026-11-02",
                                       QStringLiteral("review"));
        e->account = QStringLiteral("6640");
        p->entries.push_back(e);
    }
    p->save();
    page->set_project(company->open_period(2026, 11), company);
    page->_select_entry(page->project->entries.front());
    QWidget* ok = page->pane->status_buttons.at(0);
    QWindow* window = page->windowHandle();
    const QPoint at = window->mapFromGlobal(ok->mapToGlobal(ok->rect().center()));
    const auto oks = [&] {
        int n = 0;
        const ProjectPtr month = Project::load(company->period_state_file(2026, 11));
        for (const EntryPtr& e : month->entries)
            n += e->status == Status::OK;
        return n;
    };

    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    testing::settle_events();
    EXPECT_EQ(oks(), 1);
    EXPECT_EQ(page->_current_object().entry, page->project->entries.at(1));

    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at, QApplication::doubleClickInterval() + 50);
    testing::settle_events();
    EXPECT_EQ(oks(), 3);
    EXPECT_EQ(page->_current_object().entry, page->project->entries.at(3));
}

}  // namespace belvaro::xcbtest
