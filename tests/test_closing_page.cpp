// The closing page driven offscreen over months in a temporary folder: the
// preview, the account line, the checks and the state line, the storage
// folder, and the two output actions through recording or real builders.
#include "ui/pages/closing_page.h"

#include "app.h"
#include "config.h"
#include "errors.h"
#include "files.h"
#include "paths_sandbox.h"
#include "report/account_pdf.h"
#include "report/booking.h"
#include "report_fixtures.h"
#include "report_pdf_fixtures.h"
#include "ui/boxes.h"
#include "ui/pages/shell_open.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace belvaro;
using belvaro::testing::make_entry;
using belvaro::ui::ClosingPage;

namespace {

// The tests put a month and its owner into a ClosingPage and read back the table, the labels, the
// list of written files and the closed signal. Warning box, desktop shell and report builders are
// process-wide hooks: the fixture swaps the first two for recorders, and a test may swap the
// builders for ones that record or throw. Tests that leave the builders alone write real workbooks
// and PDFs into a temporary folder. A click on the closing button runs to its end before it
// returns, so results are read right after it; only scroll positions and tooltips need a shown
// window.
std::string s(const QString& t) { return t.toStdString(); }

// What a rich-text label shows.
QString shown(const QLabel* label) {
    // Parsing the HTML drops the tags and turns entities back into characters, so a value that was
    // inserted without escaping would read differently here.
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// A snapshot taken while the warning is being shown. By the time a test looks, the cursor has been
// restored and the list filled, so both must be recorded at that moment.
struct Box {
    QString title;
    QString text;
    bool wait_cursor = false;
    int files_listed = 0;
};

// Holds the page, a company with a small chart and its month of March 2026. What SetUp replaces
// for the whole process, TearDown has to put back, since the recorders capture this object.
class ClosingPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        reset_config_for_tests();
        EMPLOYEE_FILE_NOTES.clear();
        old_box = ui::set_warning_box([this](QWidget* parent, const QString& title, const QString& text) {
            Box b{title, text};
            // A widget without a cursor of its own reports the inherited one, so the attribute is
            // asked as well: only a wait cursor set on the page itself counts.
            b.wait_cursor = parent && parent->testAttribute(Qt::WA_SetCursor) &&
                            parent->cursor().shape() == Qt::WaitCursor;
            b.files_listed = page.files->count();
            boxes.push_back(b);
        });
        old_shell = ui::set_shell_open([this](const QString& path) {
            opened << path;
            return true;
        });
        client = std::make_shared<Client>();
        client->name = "Muster AG";
        client->folder = dir.filePath("kunden/muster");
        client->output_dir = dir.filePath("ablage");
        client->accounts = {{"2850", "Privat"}, {"6500", "Büromaterial"}, {"6640", "Reisespesen"},
                            {"1171", "Vorsteuer"}, {"6940", "Bankspesen"}};
        // Without categories there is no mapping to an account outside the chart, which would
        // otherwise add a third part to the warning line.
        client->category_map = {};
        month = new_month();
    }
    void TearDown() override {
        // Takes out the builders a test installed, whose lambdas point into this object or into
        // locals of the test.
        ui::set_closing_builders({});
        ui::set_warning_box(old_box);
        ui::set_shell_open(old_shell);
        EMPLOYEE_FILE_NOTES.clear();
        reset_config_for_tests();
    }

    // Without an owner the month belongs to the company. The owner decides the folder of the state
    // file, and nothing is on disk until a test saves the month.
    ProjectPtr new_month(const std::shared_ptr<PeriodOwner>& owner = {}) {
        auto p = std::make_shared<Project>(belvaro::testing::make_month(2026, 3));
        p->output_dir = (owner ? owner : std::shared_ptr<PeriodOwner>(client))->period_dir(2026, 3);
        return p;
    }
    EntryPtr entry(const QString& file, double brutto, const QString& account, double rate = 8.1,
                   const QString& status = "ok") {
        // The path points into a receipts folder that does not exist by itself; tests that run the
        // real builders must write the PDFs first.
        return make_entry({.file = file, .status = status, .date = "2026-03-10", .brutto = brutto, .rate = rate,
                           .account = account, .path = dir.filePath("belege/" + file)});
    }
    // The marker tells a cell without an item from one with empty text.
    QString cell(int row, int col) const {
        const QTableWidgetItem* item = page.table->item(row, col);
        return item ? item->text() : QStringLiteral("<none>");
    }
    // The company's storage folder for the month. Employees' output goes into subfolders of it.
    QString out() const { return dir.filePath("ablage/2026-03"); }

    // Builders that record their calls and write nothing.
    struct Calls {
        int month = 0, periodic = 0, team = 0;
        QString firm, out, periodic_firm, team_firm, team_out;
        bool quarter = false, yearly = false;
    };
    // The file lists are captured by value because the builders outlive this call. They are
    // returned as if written, so the page must cope with paths that do not exist.
    void record_builders(QStringList month_files, QStringList period_files = {}, QStringList team_files = {}) {
        ui::ClosingBuilders b;
        b.build_month = [this, month_files](Project&, const std::shared_ptr<PeriodOwner>&, const QString& firm,
                                            const QString& o) {
            ++calls.month;
            calls.firm = firm;
            calls.out = o;
            return builder::MonthResult{month_files, {}};
        };
        b.build_periodic = [this, period_files](Client&, const QString& firm, int, int, const QString&, bool q,
                                                bool y) {
            ++calls.periodic;
            calls.periodic_firm = firm;
            calls.quarter = q;
            calls.yearly = y;
            return period_files;
        };
        b.build_team_overview = [this, team_files](const std::shared_ptr<Client>&, int, int, const QString& firm,
                                                   const QString& o) {
            ++calls.team;
            calls.team_firm = firm;
            calls.team_out = o;
            return team_files;
        };
        ui::set_closing_builders(b);
    }
    // The visible texts in list order, which are shortened paths; the full path is in each item's
    // user data.
    QStringList listed() const {
        QStringList texts;
        for (int i = 0; i < page.files->count(); ++i) texts << page.files->item(i)->text();
        return texts;
    }

    QTemporaryDir dir;
    ClosingPage page;
    ClientPtr client;
    ProjectPtr month;
    std::vector<Box> boxes;
    QStringList opened;
    Calls calls;
    ui::WarningBoxFn old_box;
    ui::ShellOpenFn old_shell;
};

}  // namespace

// ---- Preview ---------------------------------------------------------------------

TEST_F(ClosingPageTest, PreviewRowsTotalsAndChecks) {
    // Five entries with four marked ok: the one in review gets no row but appears in the warning
    // line.
    month->entries = {entry("a.pdf", 1234.5, "6500"), entry("b.pdf", 50.0, "6640"), entry("c.pdf", 20.0, "6640", 0),
                      entry("d.pdf", 10.0, ""), entry("e.pdf", 99.0, "6500", 8.1, "review")};
    page.set_project(month, client);

    // VAT amounts and file names come from the same function the booking uses, so the test checks
    // the page's layout and not that calculation a second time.
    const auto rows = report::booking_rows(*month, client);
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(page.table->rowCount(), 5);
    EXPECT_EQ(s(page.title->text()), "Buchungsvorschlag März 2026");
    // Account 6640 takes two rows because its rates differ. The total is 1234.50 + 50 + 20 + 10 =
    // 1314.50, without the 99.00 in review, and its VAT leaves out row 2, whose rate is 0.
    const QStringList expected[] = {
        {"6500", "Büromaterial", "8.1%", "1'234.50", report::money(rows[0].vat), "1", rows[0].file},
        {"6640", "Reisespesen", "8.1%", "50.00", report::money(rows[1].vat), "1", rows[1].file},
        {"6640", "Reisespesen", "0%", "20.00", "0.00", "1", rows[2].file},
        {"(kein Konto)", "", "8.1%", "10.00", report::money(rows[3].vat), "1", rows[3].file},
        {"Total", "", "", "1'314.50", report::money(rows[0].vat + rows[1].vat + rows[3].vat), "4", ""},
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(cell(r, c), expected[r][c]) << "row " << r << " col " << c;
    EXPECT_FALSE(rows[0].file.isEmpty());
    for (int c = 0; c < 7; ++c) {
        // Row 3 has no account and is coloured across all columns; row 4 is the total and the one
        // in bold.
        EXPECT_EQ(page.table->item(3, c)->foreground().color(), QColor(Qt::darkYellow)) << c;
        EXPECT_NE(page.table->item(0, c)->foreground().color(), QColor(Qt::darkYellow)) << c;
        EXPECT_TRUE(page.table->item(4, c)->font().bold()) << c;
        EXPECT_FALSE(page.table->item(0, c)->font().bold()) << c;
    }
    EXPECT_TRUE(page.table->item(0, 3)->textAlignment() & Qt::AlignRight);
    EXPECT_FALSE(page.table->isColumnHidden(6));
    EXPECT_EQ(page.table->editTriggers(), QAbstractItemView::NoEditTriggers);

    EXPECT_EQ(s(page.warn->text()), "OK-Belege ohne Konto: 1  ·  Noch zu prüfen: 1");
    EXPECT_FALSE(page.warn->isHidden());
    EXPECT_EQ(s(shown(page.contra)),
              "Gegenkonto: 2850 Privat · Währung: CHF · Vorsteuer (MWST-Betrag) auf Konto 1171 Vorsteuer");

    // 6500 is in the chart and is not named. The two missing accounts are listed with 8888 first,
    // although the assignment here starts with 9999.
    client->category_map = {{"Reise", "9999"}, {"Büro", "6500"}, {"Essen", "8888"}};
    page.refresh();
    EXPECT_EQ(s(page.warn->text()),
              "OK-Belege ohne Konto: 1  ·  Noch zu prüfen: 1  ·  Die Zuordnung verwendet Konten, die im Kontenplan "
              "fehlen: 8888, 9999 (Einstellungen → Zuordnung)");

    client->category_map = {};
    // One booked entry with an account and nothing in review: no check has anything to say, so the
    // line disappears. Two rows are the entry and the total.
    month->entries = {entry("a.pdf", 12.0, "6500")};
    page.refresh();
    EXPECT_TRUE(page.warn->isHidden());
    EXPECT_EQ(page.table->rowCount(), 2);
}

TEST_F(ClosingPageTest, AFileNameStaysOnOneLineAndIsWholeInItsTooltipWhereShortened) {
    // The long account name becomes part of the file name, with a hyphen for the space, which
    // gives the column something to shorten.
    client->accounts.push_back({"6700", "Übriger Betriebsaufwand"});
    month->entries = {entry("a.pdf", 80.0, "6700")};
    page.set_project(month, client);
    page.resize(1200, 600);
    page.show();
    // Cell rectangles and tooltips depend on a laid out, visible table.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QString name = cell(0, 6);
    ASSERT_TRUE(name.contains(QStringLiteral("Übriger-Betriebsaufwand"))) << s(name);
    QWidget* viewport = page.table->viewport();
    // The tooltip a pause of the mouse over the file cell shows.
    const auto tip_over_file = [&] {
        const QRect cell_rect = page.table->visualRect(page.table->model()->index(0, 6));
        // Sent straight to the viewport, this event does what a resting mouse would cause, without
        // waiting for the tooltip delay.
        QHelpEvent help(QEvent::ToolTip, cell_rect.center(), viewport->mapToGlobal(cell_rect.center()));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Measured in the table's own font. The extra 40 pixels leave room for the cell's margins,
    // while half the width is sure to cut the name.
    const int whole = QFontMetrics(page.table->font()).horizontalAdvance(name);
    page.table->setColumnWidth(6, whole + 40);
    EXPECT_EQ(s(tip_over_file()), "") << "the whole name shows";
    page.table->setColumnWidth(6, whole / 2);
    EXPECT_EQ(s(tip_over_file()), s(name)) << "shortened";
    // One line: the row keeps the height of one line of text.
    page.table->resizeRowToContents(0);
    // Less than two line spacings means the name was not wrapped, even though its column is too
    // narrow.
    EXPECT_LT(page.table->rowHeight(0), 2 * QFontMetrics(page.table->font()).lineSpacing());
    // The tooltip belongs to the application, not to the page, and would still be visible for the
    // next test.
    QToolTip::hideText();
}

// In single-account mode the closing writes one expense statement, which the
// "Datei" column names on every booking row, or its size parts once a
// closing has split it; the booking rows keep their account documents.
TEST_F(ClosingPageTest, SingleAccountModeNamesTheExpenseStatementOrItsParts) {
    client->single_account = "6640";
    // The two closings below run the real builders, which need receipts to read.
    QDir().mkpath(dir.filePath("belege"));
    for (const char* name : {"a.pdf", "b.pdf"})
        fixtures::write(dir.filePath(QString("belege/") + name), fixtures::receipt_pdf(1, name));
    month->entries = {entry("a.pdf", 12.5, "6500"), entry("b.pdf", 40.0, "6640", 2.6)};
    month->save();
    page.set_project(month, client);
    const auto rows = report::booking_rows(*month, client);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(page.table->rowCount(), 3);
    const auto file_cells = [this] {
        QStringList cells;
        for (int r = 0; r < page.table->rowCount(); ++r) cells << cell(r, 6);
        return cells;
    };
    // The separator at the end belongs to the empty file cell of the total row.
    EXPECT_EQ(s(file_cells().join(" | ")), "Spesenabrechnung_2026-03.pdf | Spesenabrechnung_2026-03.pdf | ");
    for (const auto& row : rows)  // the booking rows keep naming account documents
        EXPECT_TRUE(row.file.endsWith("_2026-03.pdf") && !row.file.startsWith("Spesenabrechnung")) << s(row.file);

    // A closing that splits the statement: the rows name its parts, in order.
    struct Limit {
        // Runs on every way out, also when an ASSERT ends the test early. A limit left behind
        // would split the PDFs of later tests.
        ~Limit() { report::set_max_pdf_bytes_for_tests(std::nullopt); }
    } limit;
    // No PDF fits into one byte, so the statement is split as far as it goes.
    report::set_max_pdf_bytes_for_tests(1);
    page.b_go->click();
    ASSERT_TRUE(boxes.empty()) << s(boxes.front().text);
    QStringList parts;
    // Parts are recognised by the bracket after the month, which the whole statement's name does
    // not have.
    for (const QString& path : listed())
        if (path.startsWith("Spesenabrechnung_2026-03 (")) parts << path;
    ASSERT_GE(parts.size(), 2) << s(listed().join(", "));
    EXPECT_EQ(s(parts.first()), s(QString("Spesenabrechnung_2026-03 (Teil 1 von %1).pdf").arg(parts.size())));
    // Both booking rows name the same parts, since the statement covers the whole month. The cell
    // joins them with commas, the tooltip gives each a line.
    EXPECT_EQ(s(cell(0, 6)), s(parts.join(", ")));
    EXPECT_EQ(s(cell(1, 6)), s(parts.join(", ")));
    EXPECT_EQ(s(page.table->item(0, 6)->toolTip()), s(parts.join("\n")));

    // Written whole again, the statement is one file again.
    report::set_max_pdf_bytes_for_tests(0);
    // With the limit at 0 the statement is written in one piece. The page must then name that file
    // again and drop the parts of the closing before.
    page.b_go->click();
    EXPECT_EQ(s(file_cells().join(" | ")), "Spesenabrechnung_2026-03.pdf | Spesenabrechnung_2026-03.pdf | ");
    EXPECT_TRUE(page.table->item(0, 6)->toolTip().isEmpty());

    // Booked by account, the rows name their account documents again.
    client->single_account.clear();
    page.refresh();
    ASSERT_EQ(page.table->rowCount(), 3);
    // Computed again after the mode was switched off, so that the comparison uses the names valid
    // now.
    const auto by_account = report::booking_rows(*month, client);
    EXPECT_EQ(s(cell(0, 6)), s(by_account[0].file));
    EXPECT_EQ(s(cell(1, 6)), s(by_account[1].file));
    EXPECT_TRUE(cell(0, 6).endsWith("_2026-03.pdf") && !cell(0, 6).startsWith("Spesenabrechnung")) << s(cell(0, 6));
}

TEST_F(ClosingPageTest, TotalOfResiduesShowsZero) {
    // In binary floating point 10.10 + 20.20 - 30.30 need not be exactly zero, and a tiny negative
    // rest would print as "-0.00". Three accounts keep the amounts in separate rows, so the
    // cancelling happens in the total.
    month->entries = {entry("a.pdf", 10.10, "6500"), entry("b.pdf", 20.20, "6640"), entry("c.pdf", -30.30, "6641")};
    page.set_project(month, client);
    ASSERT_EQ(page.table->rowCount(), 4);
    EXPECT_EQ(s(cell(3, 3)), "0.00");
    EXPECT_EQ(s(cell(3, 0)), "Total");
}

// Without a booking there is no total row either. The closing button stays enabled; the refusal
// comes when it is clicked.
TEST_F(ClosingPageTest, MonthWithoutOkEntriesHasNoRowsButShowsChecks) {
    month->entries = {entry("r.pdf", 5.0, "", 8.1, "review")};
    page.set_project(month, client);
    EXPECT_EQ(page.table->rowCount(), 0);
    EXPECT_EQ(s(page.warn->text()), "Noch zu prüfen: 1");
    EXPECT_TRUE(page.b_go->isEnabled());
    // Neither month nor owner is a valid state and must clear the table without touching a null
    // pointer.
    page.set_project(nullptr, nullptr);
    EXPECT_EQ(page.table->rowCount(), 0);
}

// ---- State line ------------------------------------------------------------------

TEST_F(ClosingPageTest, StateLineFollowsTheClosingState) {
    struct Case {
        const char* name;
        QString closed_at, updated_at;
        const char* text;
        const char* colour;
        const char* button;
    };
    // The state follows from the two time stamps: an empty closed_at is open, equal stamps are
    // closed, and an updated_at after closed_at asks for new output. Closing sets both alike, so
    // equality must not count as a change.
    const Case cases[] = {
        {"not closed", "", "2026-03-20T10:00:00", "Noch nicht abgeschlossen.", "#5B6470",
         "Abschliessen und Ausgabe erzeugen"},
        {"closed", "2026-03-31T18:02:11", "2026-03-31T18:02:11",
         "✓ Abgeschlossen am 31.03.2026. Änderungen sind weiterhin möglich.", "#1E6B2E", "Ausgabe neu erzeugen"},
        {"changed since closing", "2026-03-31T18:02:11", "2026-04-02T08:00:00",
         "Seit dem Abschluss geändert – bitte Ausgabe neu erzeugen.", "#8A5300", "Ausgabe neu erzeugen"},
    };
    for (const Case& c : cases) {
        month->closed_at = c.closed_at;
        month->updated_at = c.updated_at;
        page.set_project(month, client);
        EXPECT_EQ(s(shown(page.state)), std::string(c.text) + "\nAblage: " + s(QDir::toNativeSeparators(out())))
            << c.name;
        // The colour exists only in the label's markup, so it is looked up in the raw text;
        // shown() would have removed it.
        EXPECT_NE(page.state->text().indexOf(QStringLiteral("color:%1").arg(c.colour)), -1) << c.name;
        EXPECT_EQ(s(page.b_go->text()), c.button) << c.name;
    }
}

TEST_F(ClosingPageTest, InsertedValuesShowLiterally) {
    // Names and folders come from the user and land in rich-text labels. Read as markup, the tags
    // would vanish and the text would turn bold or italic, so they have to come out as typed.
    client->accounts = {{"2850", "Privat <b>& Co</b>"}};
    client->output_dir = dir.filePath("A<i>&B");
    page.set_project(month, client);
    EXPECT_NE(shown(page.contra).indexOf(QStringLiteral("2850 Privat <b>& Co</b>")), -1) << s(page.contra->text());
    EXPECT_NE(shown(page.state).indexOf(dir.filePath("A<i>&B/2026-03")), -1) << s(page.state->text());
    EXPECT_EQ(page.title->textFormat(), Qt::PlainText);
}

// ---- Owners ----------------------------------------------------------------------

TEST_F(ClosingPageTest, EmployeeOwner) {
    client->base_currency = "EUR";
    // The contra account for all employees of the company; the override set further down belongs
    // to one of them and wins.
    client->employee_contra = "2850";
    EmployeePtr anna = client->create_employee("Anna Muster");
    month = new_month(anna);
    month->entries = {entry("a.pdf", 30.0, "6640")};
    page.set_project(month, anna);

    EXPECT_EQ(s(page.title->text()), "Buchungsvorschlag März 2026 · Anna Muster");
    // The file column is hidden for an employee's month.
    EXPECT_TRUE(page.table->isColumnHidden(6));
    EXPECT_EQ(s(shown(page.contra)),
              "Gegenkonto: 2850 Privat · Währung: EUR · Vorsteuer (MWST-Betrag) auf Konto 1171 Vorsteuer");
    // Below the company's month folder, one subfolder per employee id keeps their files apart.
    EXPECT_EQ(s(page.out_dir()), s(out() + "/Mitarbeitende/" + anna->id));
    EXPECT_FALSE(page.b_team->isHidden());

    anna->contra_override = "6500";
    page.refresh();
    EXPECT_NE(shown(page.contra).indexOf(QStringLiteral("Gegenkonto: 6500 Büromaterial")), -1);
}

TEST_F(ClosingPageTest, TeamButtonShowsForAnyEmployee) {
    page.set_project(month, client);
    EXPECT_TRUE(page.b_team->isHidden()) << "no employees";

    EmployeePtr anna = client->create_employee("Anna Muster");
    // Archiving takes her out of the active list, but the button must remain: the overview may
    // still concern people who have left.
    client->archive_employee(*anna);
    ASSERT_TRUE(client->employees().empty());
    page.set_project(month, client);
    EXPECT_FALSE(page.b_team->isHidden()) << "only inactive employees";

    page.set_project(month, nullptr);
    EXPECT_TRUE(page.b_team->isHidden()) << "no owner";
    // Without an owner there is no storage folder to derive, so the month's own folder is the
    // answer.
    EXPECT_EQ(s(page.out_dir()), s(month->output_dir));
}

TEST_F(ClosingPageTest, OpenFolderHandsTheNearestExistingAncestorAndCreatesNothing) {
    // Three levels are missing, with the month folder below them. The page walks up to the
    // temporary folder, the first one that exists, and must not create the others merely to show
    // them.
    client->output_dir = dir.filePath("noch/nicht/da");
    page.set_project(month, client);
    page.b_folder->click();
    EXPECT_EQ(opened, QStringList{dir.path()});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("noch")));

    QDir().mkpath(page.out_dir());
    page.b_folder->click();
    EXPECT_EQ(opened.last(), page.out_dir());
}

TEST_F(ClosingPageTest, ADesktopThatCannotOpenIsToldPlainly) {
    QStringList criticals;
    const CriticalBoxFn old_critical = set_critical_box([&](const QString&, const QString& text) { criticals << text; });
    // Answers like a desktop that has no program for the path. The previous hook is kept so that
    // the fixture's recorder can be put back.
    const ui::ShellOpenFn shell = ui::set_shell_open([](const QString&) { return false; });
    page.set_project(month, client);
    QDir().mkpath(page.out_dir());
    page.b_folder->click();
    const QString file = dir.filePath("ablage/a.pdf");
    // Entered by hand in the form a closing leaves behind, visible name plus full path in the user
    // data. The list owns the item through its parent argument.
    auto* item = new QListWidgetItem(QStringLiteral("a.pdf"), page.files);
    item->setData(Qt::UserRole, file);
    Q_EMIT page.files->itemDoubleClicked(page.files->item(0));
    // Both hooks are put back before the first ASSERT, which would leave the function at once. The
    // critical box captures a local list by reference and must not stay installed after the test.
    ui::set_shell_open(shell);
    set_critical_box(old_critical);
    // A refusal by the desktop is an expected answer, shown in the page's own warning box and not
    // as an unhandled error.
    EXPECT_TRUE(criticals.isEmpty()) << s(criticals.join('|'));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(s(boxes[0].text), s(QStringLiteral("Konnte nicht geöffnet werden: ") + page.out_dir()));
    EXPECT_EQ(s(boxes[1].text), s(QStringLiteral("Konnte nicht geöffnet werden: ") + file));
    EXPECT_EQ(s(boxes[0].title), "Abschluss");
}

// ---- Closing the month -------------------------------------------------------------

TEST_F(ClosingPageTest, NothingToBookStopsBeforeAnyWrite) {
    struct Case {
        const char* name;
        std::vector<const char*> statuses;
    };
    const Case cases[] = {{"empty", {}},
                          {"review", {"review"}},
                          {"other month", {"other_month"}},
                          {"excluded", {"excluded"}},
                          {"duplicate", {"duplicate"}},
                          {"cross-month duplicate", {"cross_month_dupe"}}};
    // For each status other than ok the click must stop before anything happens: no signal, no
    // wait cursor, no storage folder and no state file.
    for (const Case& c : cases) {
        month->entries.clear();
        for (const char* st : c.statuses) month->entries.push_back(entry("x.pdf", 5.0, "6500", 8.1, st));
        page.set_project(month, client);
        QSignalSpy closed(&page, &ClosingPage::closed);
        page.b_go->click();
        EXPECT_EQ(s(page.result->text()), "Keine OK-Belege vorhanden.") << c.name;
        EXPECT_EQ(closed.count(), 0) << c.name;
        EXPECT_FALSE(page.testAttribute(Qt::WA_SetCursor)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(out())) << c.name;
        EXPECT_FALSE(QFileInfo::exists(month->state_file())) << c.name;
    }

    // The counterpart: a fee as the only entry is enough to book, so the month closes and the
    // signal comes once.
    record_builders({out() + "/Spesen_2026-03.xlsx"});
    month->entries = {make_entry({.file = "fee.pdf", .brutto = 2.0, .rate = 0, .account = "6940", .kind = "fee"})};
    page.set_project(month, client);
    QSignalSpy closed(&page, &ClosingPage::closed);
    page.b_go->click();
    EXPECT_EQ(calls.month, 1);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ClosingPageTest, RealClosingListsWrittenFiles) {
    QDir().mkpath(dir.filePath("belege"));
    // The real builders read these receipts, so they must exist before the closing starts.
    for (const char* name : {"a.pdf", "b.pdf"}) fixtures::write(dir.filePath(QString("belege/") + name), fixtures::receipt_pdf(1, name));
    month->entries = {entry("a.pdf", 12.5, "6500"), entry("b.pdf", 40.0, "6640")};
    month->save();
    page.set_project(month, client);
    QSignalSpy closed(&page, &ClosingPage::closed);
    page.b_go->click();

    ASSERT_TRUE(boxes.empty()) << s(boxes.front().text);
    ASSERT_GT(page.files->count(), 0);
    EXPECT_FALSE(page.files->isHidden());
    EXPECT_FALSE(page.files_label->isHidden());
    for (int i = 0; i < page.files->count(); ++i) {
        // Each entry shows the path relative to the month folder and keeps the full one, which has
        // to be a file that was really written.
        const QString full = page.files->item(i)->data(Qt::UserRole).toString();
        EXPECT_TRUE(QFileInfo(full).isFile()) << s(full);
        EXPECT_EQ(page.files->item(i)->text(), QDir(out()).relativeFilePath(full));
    }
    EXPECT_TRUE(listed().contains("Spesen_2026-03.xlsx")) << s(listed().join(", "));
    EXPECT_EQ(s(page.result->text()), s(QString("%1 Dateien erstellt.").arg(page.files->count())));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_NE(page.cursor().shape(), Qt::WaitCursor);
    // Read from disk again: the closing must be saved, not merely noted in the object the page
    // holds.
    EXPECT_FALSE(Project::load(month->state_file())->closed_at.isEmpty());
    EXPECT_EQ(s(page.b_go->text()), "Ausgabe neu erzeugen");
    EXPECT_NE(shown(page.state).indexOf("Abgeschlossen am"), -1);
}

TEST_F(ClosingPageTest, PeriodReportsThroughTheSeam) {
    // Year reports lie beside the month folder, not inside it. The list therefore names them from
    // the storage root as "2026-Jahr/..." and avoids a path that climbs up with "..".
    const QString year_pdf = dir.filePath("ablage/2026-Jahr/Jahresbericht_2026.pdf");
    const QString year_xlsx = dir.filePath("ablage/2026-Jahr/Jahresbericht_2026.xlsx");
    record_builders({out() + "/Uebersicht_2026-03.pdf", out() + "/Konten/6500_2026-03.pdf"}, {year_pdf, year_xlsx});
    month->entries = {entry("a.pdf", 12.5, "6500")};

    // Only the yearly switch is on; both flags reach the same builder in one call, so the quarter
    // must arrive as false.
    get_config().report_year = true;
    page.set_project(month, client);
    page.b_go->click();
    EXPECT_EQ(calls.periodic, 1);
    EXPECT_TRUE(calls.yearly);
    EXPECT_FALSE(calls.quarter);
    EXPECT_EQ(s(calls.periodic_firm), "Muster AG");
    EXPECT_EQ(listed(), (QStringList{"Uebersicht_2026-03.pdf", "Konten/6500_2026-03.pdf",
                                     "2026-Jahr/Jahresbericht_2026.pdf", "2026-Jahr/Jahresbericht_2026.xlsx"}));
    EXPECT_EQ(s(page.result->text()), "4 Dateien erstellt.");

    // An employee's month: the company's name goes on, no period report.
    get_config().report_quarter = true;
    EmployeePtr anna = client->create_employee("Anna Muster");
    ProjectPtr hers = new_month(anna);
    hers->entries = {entry("a.pdf", 12.5, "6500")};
    // Both switches are on now, yet the count of period reports stays at 1, because these reports
    // belong to the company's closing alone.
    page.set_project(hers, anna);
    page.b_go->click();
    EXPECT_EQ(calls.month, 2);
    EXPECT_EQ(calls.periodic, 1);
    EXPECT_EQ(s(calls.firm), "Muster AG");
    EXPECT_EQ(s(calls.out), s(out() + "/Mitarbeitende/" + anna->id));

    // Both switches off.
    get_config().report_quarter = get_config().report_year = false;
    page.set_project(month, client);
    page.b_go->click();
    EXPECT_EQ(calls.month, 3);
    // With both switches off the builder is not called at all, instead of being called with two
    // false flags.
    EXPECT_EQ(calls.periodic, 1);
}

// The list of a second closing is read from its first entry, however far
// the list of the first one was scrolled (down and to the right).
TEST_F(ClosingPageTest, TheListOfASecondClosingStartsAtItsFirstEntry) {
    QStringList written;
    // Thirty entries with very long names in a window 420 pixels wide make the list scroll both
    // ways, and the two ASSERTs below make sure of it.
    for (int i = 1; i <= 30; ++i)
        written << out() + QString("/Konten/%1_%2_2026-03.pdf").arg(6500 + i).arg(QString("Ein_recht_langer_Kontenname_").repeated(8));
    record_builders(written);
    month->entries = {entry("a.pdf", 12.5, "6500")};
    page.resize(420, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.set_project(month, client);
    page.b_go->click();
    // The list lays out its items later in the event loop; before that the scroll bars' ranges are
    // not up to date.
    QApplication::processEvents();
    QScrollBar* down = page.files->verticalScrollBar();
    QScrollBar* right = page.files->horizontalScrollBar();
    ASSERT_GT(down->maximum(), 0) << "the list must be longer than its place";
    ASSERT_GT(right->maximum(), 0) << "and wider";
    page.files->scrollToBottom();
    right->setValue(right->maximum());
    // A current row at the end is a further pull downwards that the second closing has to undo.
    page.files->setCurrentRow(page.files->count() - 1);

    page.b_go->click();
    QApplication::processEvents();
    EXPECT_EQ(calls.month, 2);
    EXPECT_EQ(down->value(), down->minimum());
    EXPECT_EQ(right->value(), right->minimum());
    // Asks which entry lies in the top left corner, which holds whatever the scroll bars count in.
    EXPECT_EQ(page.files->indexAt(QPoint(2, 2)).row(), 0) << "the first entry shows at the top";
}

TEST_F(ClosingPageTest, AccessDeniedShowsThePathUnderTheWaitCursor) {
    const QString book = out() + "/Spesen_2026-03.xlsx";
    ui::ClosingBuilders b;
    // Throws in place of writing. The third argument marks the error as a refused access, which
    // the page words as a file still open in another program.
    b.build_month = [&](Project&, const std::shared_ptr<PeriodOwner>&, const QString&, const QString&)
        -> builder::MonthResult { throw WriteError(book, "Keine Berechtigung", true); };
    ui::set_closing_builders(b);
    month->entries = {entry("a.pdf", 12.5, "6500")};
    page.set_project(month, client);
    QSignalSpy closed(&page, &ClosingPage::closed);
    page.b_go->click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(s(boxes[0].title), "Abschluss");
    EXPECT_EQ(s(boxes[0].text), s("Datei ist noch geöffnet (z.B. in Excel): " + book));
    // The box appears while the closing is still under way; the wait cursor has to be gone once
    // the click returns.
    EXPECT_TRUE(boxes[0].wait_cursor);
    EXPECT_NE(page.cursor().shape(), Qt::WaitCursor);
    // A failed month must look untouched: no signal, not closed, no file list, and the button
    // still offers a first closing.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(month->is_closed());
    EXPECT_TRUE(page.files->isHidden());
    EXPECT_EQ(s(page.b_go->text()), "Abschliessen und Ausgabe erzeugen");

    // The same error without the refusal mark is an ordinary failure.
    b.build_month = [&](Project&, const std::shared_ptr<PeriodOwner>&, const QString&, const QString&)
        -> builder::MonthResult { throw WriteError(book, "Kein Speicherplatz mehr auf dem Gerät"); };
    // Installing takes a copy of the set, so the changed member has no effect until the set is
    // handed over again.
    ui::set_closing_builders(b);
    page.b_go->click();
    ASSERT_EQ(boxes.size(), 2u);
    // An ordinary failure gives the path and the system's reason, joined by a colon.
    EXPECT_EQ(s(boxes[1].text), s("Fehler beim Erzeugen: " + book + ": Kein Speicherplatz mehr auf dem Gerät"));
}

TEST_F(ClosingPageTest, RealFailureLeavesTheMonthOpen) {
    QDir().mkpath(out() + "/Spesen_2026-03.xlsx");  // a folder where the workbook goes
    month->entries = {entry("a.pdf", 12.5, "6500")};
    month->save();
    page.set_project(month, client);
    QSignalSpy closed(&page, &ClosingPage::closed);
    page.b_go->click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("Fehler beim Erzeugen: ")) << s(boxes[0].text);
    // The state file on disk must not carry a closing date, or the month would appear closed after
    // the next start.
    EXPECT_TRUE(Project::load(month->state_file())->closed_at.isEmpty());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_NE(page.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(page.result->text().isEmpty());
}

TEST_F(ClosingPageTest, PeriodReportFailureStillReportsTheClosedMonth) {
    record_builders({out() + "/Uebersicht_2026-03.pdf", out() + "/Spesen_2026-03.xlsx"});
    // Taking the recorders out hands them back, so they can be wrapped below and installed again.
    ui::ClosingBuilders b = ui::set_closing_builders({});
    // The capture copies the recording builder before the member is overwritten; otherwise the
    // wrapper would end up calling itself.
    b.build_month = [inner = b.build_month](Project& p, const std::shared_ptr<PeriodOwner>& o, const QString& f,
                                             const QString& d) {
        builder::MonthResult r = inner(p, o, f, d);
        // The recorder leaves the month alone, so the stamps a real closing sets are added here.
        // Both are equal, which the page reads as closed and unchanged.
        p.closed_at = p.updated_at = "2026-04-01T09:00:00";
        r.warnings = {"a.pdf fehlt", "b.pdf geteilt"};
        return r;
    };
    b.build_periodic = [](Client&, const QString&, int, int, const QString&, bool, bool) -> QStringList {
        // Fails after the month itself has been written, so the page has to warn and still carry
        // on to the result.
        throw WriteError("/ablage/2026-Q1", "Ist kein Ordner");
    };
    ui::set_closing_builders(b);
    get_config().report_quarter = true;
    month->entries = {entry("a.pdf", 12.5, "6500")};
    page.set_project(month, client);
    QSignalSpy closed(&page, &ClosingPage::closed);
    page.b_go->click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(s(boxes[0].text), "Fehler beim Erzeugen: /ablage/2026-Q1: Ist kein Ordner");
    EXPECT_TRUE(boxes[0].wait_cursor);
    EXPECT_EQ(boxes[0].files_listed, 0) << "the box comes first";
    EXPECT_EQ(listed(), (QStringList{"Uebersicht_2026-03.pdf", "Spesen_2026-03.xlsx"}));
    // The warnings follow the count after two spaces and are joined by a middle dot.
    EXPECT_EQ(s(page.result->text()), "2 Dateien erstellt.  a.pdf fehlt · b.pdf geteilt");
    EXPECT_EQ(s(page.b_go->text()), "Ausgabe neu erzeugen");
    // The month did close, so the signal is due in spite of the failed period report.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_NE(page.cursor().shape(), Qt::WaitCursor);
}

TEST_F(ClosingPageTest, TeamOverviewForAnEmployeesMonth) {
    EmployeePtr anna = client->create_employee("Anna Muster");
    const QString pdf = out() + "/Uebersicht_Mitarbeitende_2026-03.pdf";
    const QString book = out() + "/Uebersicht_Mitarbeitende_2026-03.xlsx";
    // Only the team builder returns files, so any entry in the list must come from the team
    // button.
    record_builders({}, {}, {pdf, book});
    month = new_month(anna);
    month->entries = {entry("a.pdf", 12.5, "6500")};
    page.set_project(month, anna);
    const QString state_before = page.state->text();
    QSignalSpy closed(&page, &ClosingPage::closed);
    ASSERT_FALSE(page.b_team->isHidden());
    page.b_team->click();

    EXPECT_EQ(calls.team, 1);
    // The overview covers all employees and goes to the company's month folder, although an
    // employee's month is on the page.
    EXPECT_EQ(s(calls.team_out), s(out()));
    EXPECT_EQ(s(calls.team_firm), "Muster AG");
    EXPECT_EQ(listed(), (QStringList{"Uebersicht_Mitarbeitende_2026-03.pdf", "Uebersicht_Mitarbeitende_2026-03.xlsx"}));
    EXPECT_EQ(page.files->item(0)->data(Qt::UserRole).toString(), pdf);
    EXPECT_EQ(s(page.result->text()), "2 Dateien erstellt.");
    // The overview closes nothing: state line, button text and signal count are as they were
    // before the click.
    EXPECT_EQ(page.state->text(), state_before);
    EXPECT_EQ(s(page.b_go->text()), "Abschliessen und Ausgabe erzeugen");
    EXPECT_EQ(closed.count(), 0);

    // A double click opens the file through the shell; a new month hides the list.
    QListWidgetItem* first = page.files->item(0);
    Q_EMIT page.files->itemDoubleClicked(first);
    EXPECT_EQ(opened, QStringList{pdf});
    // Setting a month clears the list even when it is the same one, so files of an earlier action
    // are not taken for the new month's.
    page.set_project(month, anna);
    EXPECT_TRUE(page.files->isHidden());
    EXPECT_EQ(page.files->count(), 0);
}
