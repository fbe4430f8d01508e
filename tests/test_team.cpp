// A company's employees' month overview: the figures per employee and the
// bookings over all of them, and the PDF, workbook and journal written from
// them, with an unreadable month suppressing the journal.
#include "builder/team.h"

#include "csv_read.h"
#include "errors.h"
#include "report_fixtures.h"
#include "report_pdf_fixtures.h"
#include "workspace/client.h"
#include "workspace/employee.h"
#include "workspace/workspace.h"
#include "xlsx_read.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace belvaro;
using namespace belvaro::builder;
using belvaro::testing::make_entry;

namespace {

// One company with five employees around February 2028, each a different case: Anna's month is
// open, Beat's is closed and he is archived, Carla is booked against the company card, Dora's
// month cannot be read and Emil has none. The expected rows, cell references and sums in the tests
// follow from these amounts and this order, so a change here shifts them all.
class TeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ws = Workspace::open(tmp.path());
        company = ws.create_client("Muster AG", false);
        company->employee_contra = "2002";
        company->card_account = "2190";
        company->save();
        // 0.10 and 0.20 are chosen because their sum as doubles is 0.30000000000000004, which
        // tells a plain sum from a rounded one.
        anna = person("Anna Muster", "17", {{0.10, 8.1, "6500"}, {0.20, 8.1, "6500"}});
        beat = person("Beat Keller", "18", {{50.0, 8.1, "6500"}, {10.0, 2.6, "6500"}, {20.0, 0, ""}}, true);
        carla = person("Carla Rossi", "19", {{30.0, 8.1, "6500"}});
        // The override equals the company's card account, which is what turns Carla's payout to
        // zero and her contra account to 2190.
        carla->contra_override = "2190";
        carla->save();
        // Archived only after the month is saved; Beat must still appear in the overview with his
        // figures.
        company->archive_employee(*beat);
        dora = company->create_employee("Dora Frei");
        // The folder is made by hand and the state file cut off in the middle of its JSON, so the
        // month exists but fails to load.
        QDir().mkpath(dora->period_dir(2028, 2));
        QFile broken(dora->period_state_file(2028, 2));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{\"year\": 2028, ");
        broken.close();
        company->create_employee("Emil Graf");  // no folder for the month
    }

    struct Receipt {
        double brutto, rate;
        QString account;
    };
    // Creates an employee with a saved February 2028. Receipts are dated from the first of the
    // month in list order, so the first becomes r1.pdf on 2028-02-01. The month is marked closed
    // before the save, so the flag reaches the disk.
    EmployeePtr person(const QString& name, const QString& no, const std::vector<Receipt>& receipts,
                       bool closed = false) {
        EmployeePtr e = company->create_employee(name, no);
        ProjectPtr m = e->open_period(2028, 2);
        int day = 1;
        for (const Receipt& r : receipts) {
            m->entries.push_back(make_entry({.file = QStringLiteral("r%1.pdf").arg(day),
                                             .date = QStringLiteral("2028-02-%1").arg(day, 2, 10, QLatin1Char('0')),
                                             .brutto = r.brutto, .rate = r.rate, .account = r.account}));
            ++day;
        }
        // A receipt still in review, which must stay out of the figures: Anna is expected with 2
        // receipts and 0.30, not 3 and 99.30.
        m->entries.push_back(make_entry({.file = "open.pdf", .status = "review", .brutto = 99.0, .account = "6500"}));
        if (closed) m->closed_at = "2028-03-01T10:00:00";
        m->save();
        return e;
    }
    QString out() const { return QDir(tmp.path()).filePath("ablage/2028-02"); }
    QString journal() const { return out() + "/Buchungsjournal_Mitarbeitende_2028-02.csv"; }

    QTemporaryDir tmp;
    Workspace ws;
    ClientPtr company;
    EmployeePtr anna, beat, carla, dora;
};

}  // namespace

TEST_F(TeamTest, RowsPerEmployeeAndBookingsOverAll) {
    const auto rows = team_rows(company, 2028, 2);
    // Four rows for five employees: Emil has no folder for the month and is left out, while Dora
    // keeps a row marked as an error. The size is asserted because the loop below indexes the
    // expected rows with it.
    ASSERT_EQ(rows.size(), 4u);
    struct Row {
        QString name;
        int count;
        double gross, vat, payout;
        bool pays_out, closed, error;
    };
    // VAT is contained in the gross and rounded per receipt: Beat has 50.00 * 8.1 / 108.1 = 3.75
    // and 10.00 * 2.6 / 102.6 = 0.25, together 4.00. Carla's 30.00 count as gross, but nothing is
    // paid out to her.
    const Row expected[] = {
        {"Anna Muster", 2, 0.3, 0.02, 0.3, true, false, false},
        {"Beat Keller", 3, 80.0, 4.0, 80.0, true, true, false},
        {"Carla Rossi", 1, 30.0, 2.25, 0.0, false, false, false},
        {"Dora Frei", 0, 0.0, 0.0, 0.0, true, false, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(rows[i].employee->name, expected[i].name);
        EXPECT_EQ(rows[i].count, expected[i].count);
        // Compared exactly, not nearly: Anna's row must hold the rounded 0.3, while her booking
        // further down holds the unrounded sum.
        EXPECT_EQ(rows[i].gross, expected[i].gross);
        EXPECT_EQ(rows[i].vat, expected[i].vat);
        EXPECT_EQ(rows[i].payout, expected[i].payout);
        EXPECT_EQ(rows[i].pays_out, expected[i].pays_out);
        EXPECT_EQ(rows[i].closed, expected[i].closed);
        EXPECT_EQ(rows[i].error, expected[i].error);
        EXPECT_EQ(rows[i].month == nullptr, expected[i].error);
    }
    // Both of Anna's receipts share account, contra account and rate, so they merge into one
    // booking.
    ASSERT_EQ(rows[0].bookings.size(), 1u);
    EXPECT_EQ(rows[0].bookings[0].gross, 0.1 + 0.2) << "the booking keeps the plain sum";
    EXPECT_NE(rows[0].bookings[0].gross, 0.3);
    EXPECT_TRUE(rows[3].bookings.empty());

    const auto bookings = team_bookings(rows);
    struct Booking {
        QString account, contra;
        double rate, gross, vat;
        int count;
    };
    // Bookings merge across employees by account, contra account and rate: Anna's two receipts and
    // Beat's 50.00 make the first line with a count of 3, while Carla's stays apart through its
    // contra account. The sums are spelled out in the order of adding, since the doubles are
    // compared exactly. The order of the lines is checked too, with the empty account last.
    const Booking want[] = {
        {"6500", "2002", 8.1, (0.1 + 0.2) + 50.0, (0.01 + 0.01) + 3.75, 3},
        {"6500", "2002", 2.6, 10.0, 0.25, 1},
        {"6500", "2190", 8.1, 30.0, 2.25, 1},
        {"", "2002", 0.0, 20.0, 0.0, 1},
    };
    ASSERT_EQ(bookings.size(), std::size(want));
    for (size_t i = 0; i < bookings.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bookings[i].account, want[i].account);
        EXPECT_EQ(bookings[i].contra, want[i].contra);
        EXPECT_EQ(bookings[i].rate, want[i].rate);
        EXPECT_EQ(bookings[i].gross, want[i].gross);
        EXPECT_EQ(bookings[i].vat, want[i].vat);
        EXPECT_EQ(bookings[i].count, want[i].count);
    }
}

TEST_F(TeamTest, UnreadableMonthLeavesOutTheJournal) {
    ASSERT_TRUE(QDir().mkpath(out()));
    // A journal left by an earlier run would pass for the current one, so the build has to delete
    // it when a month cannot be read.
    fixtures::write(journal(), "earlier run");
    const QStringList files = build_team_overview(company, 2028, 2, "Muster AG", out());
    EXPECT_EQ(files, QStringList({out() + "/Uebersicht_Mitarbeitende_2028-02.pdf",
                                  out() + "/Uebersicht_Mitarbeitende_2028-02.xlsx"}));
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_TRUE(fixtures::qpdf_check(files[0]));

    if (!belvaro::testing::unzip_available()) GTEST_SKIP() << "unzip is not installed";
    const auto sheets = belvaro::testing::read_xlsx(files[1]);
    ASSERT_EQ(sheets.size(), 2u);
    const auto& people = sheets[0];
    const auto text = [&](const char* ref) {
        // A cell that is absent comes back as a null pointer; the placeholder makes that a
        // readable failure instead of a crash.
        const auto* c = people.cell(ref);
        return c ? c->value : QStringLiteral("<none>");
    };
    // Employees start in row 5, so Dora as the fourth is in row 8 and the totals follow in row 9.
    // Her unreadable month shows zeros and counts as not closed.
    EXPECT_EQ(text("A8"), "Dora Frei");
    for (const char* ref : {"D8", "E8", "F8", "H8"}) EXPECT_EQ(text(ref), "0") << ref;
    EXPECT_EQ(text("G8"), "nein");
    EXPECT_EQ(people.cell("E9")->formula, "SUM(E5:E8)");

    // A journal that cannot be deleted stops the run with its name.
    ASSERT_TRUE(QDir().mkpath(journal() + "/inside"));
    // A folder with something inside now stands at the journal's path, and removing it as a file
    // fails.
    try {
        build_team_overview(company, 2028, 2, "Muster AG", out());
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.path(), journal());
    }
}

TEST_F(TeamTest, AllMonthsReadableGiveWorkbookAndJournal) {
    // Without the folder Dora drops out as Emil does. That leaves three readable rows, 5 to 7,
    // moves the totals to row 8 and lets the journal be written.
    ASSERT_TRUE(QDir(dora->period_dir(2028, 2)).removeRecursively());
    // With no currency set, the outputs are expected to show CHF.
    company->base_currency.clear();
    const QStringList files = build_team_overview(company, 2028, 2, "Muster AG", out());
    // The journal is written but not listed: the result names the PDF and the workbook, in that
    // order.
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(fixtures::qpdf_check(files[0]));

    const auto j = csvtest::read_journal(read_file(journal()).value_or(""));
    ASSERT_EQ(j.error, QString());
    // The journal rounds what the bookings kept exact: 0.10 + 0.20 + 50.00 gives 50.30, VAT 0.02 +
    // 3.75 gives 3.77, and the net is the difference, 46.53. The date is the last day of the
    // month, the 29th as 2028 is a leap year. A booking without an account leaves its text ending
    // in a blank.
    const std::vector<QStringList> records = {
        {"Datum", "Beleg", "Text", "KontoSoll", "KontoHaben", "Betrag", "MWST-Satz", "MWST-Betrag", "Netto", "Währung"},
        {"29.02.2028", "2028-02", "Spesen Mitarbeitende 02.2028 6500", "6500", "2002", "50.30", "8.1", "3.77", "46.53", "CHF"},
        {"29.02.2028", "2028-02", "Spesen Mitarbeitende 02.2028 6500", "6500", "2002", "10.00", "2.6", "0.25", "9.75", "CHF"},
        {"29.02.2028", "2028-02", "Spesen Mitarbeitende 02.2028 6500", "6500", "2190", "30.00", "8.1", "2.25", "27.75", "CHF"},
        {"29.02.2028", "2028-02", "Spesen Mitarbeitende 02.2028 ", "", "2002", "20.00", "0", "0.00", "20.00", "CHF"},
    };
    EXPECT_EQ(j.records, records);

    if (!belvaro::testing::unzip_available()) GTEST_SKIP() << "unzip is not installed";
    const auto sheets = belvaro::testing::read_xlsx(files[1]);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Mitarbeitende");
    EXPECT_EQ(sheets[1].name, "Buchungsvorschlag");
    const auto& people = sheets[0];
    EXPECT_EQ(people.cell("A2")->value, "Muster AG \u00B7 Währung: CHF");
    EXPECT_EQ(people.cell("A8")->value, "Total CHF");
    const std::pair<const char*, const char*> totals[] = {
        {"D8", "SUM(D5:D7)"}, {"E8", "SUM(E5:E7)"}, {"F8", "SUM(F5:F7)"}, {"H8", "SUM(H5:H7)"}};
    for (const auto& [ref, formula] : totals) EXPECT_EQ(people.cell(ref)->formula, formula) << ref;
    // The four rows above the first employee stay in view when scrolling.
    EXPECT_TRUE(people.xml.contains("ySplit=\"4\""));
    // Carla's row names the company card as the reason for her zero payout.
    EXPECT_EQ(people.cell("J7")->value, "Firmenkarte");
    EXPECT_EQ(people.cell("H7")->value, "0");
    EXPECT_EQ(people.cell("G6")->value, "ja");
    const auto& book = sheets[1];
    // Rates are stored as fractions, 8.1 percent as 0.081. Bookings fill rows 6 to 9, and the one
    // without an account comes last with a label in place of the number.
    EXPECT_EQ(book.cell("C6")->value, "0.081");
    EXPECT_EQ(book.cell("A9")->value, "(kein Konto)");
    EXPECT_EQ(book.cell("D6")->value, "50.3");
    EXPECT_EQ(book.cell("A10"), nullptr) << "no totals row";

    if (!belvaro::testing::soffice_available()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QString error;
    const auto csv = belvaro::testing::libreoffice_csv(files[1], true, &error);
    ASSERT_TRUE(csv.count("Mitarbeitende")) << error.toStdString();
    // Adds up the journal's gross and VAT columns, 110.30 and 6.27 here, and holds them against
    // the workbook's totals as LibreOffice computes them. The loop starts at 1 to skip the header.
    double gross = 0, vat = 0;
    for (size_t i = 1; i < j.records.size(); ++i) {
        gross += j.records[i].value(5).toDouble();
        vat += j.records[i].value(7).toDouble();
    }
    // Without this flag a missing totals row would pass, as nothing would be compared.
    bool found = false;
    for (const QStringList& row : csv.at("Mitarbeitende")) {
        if (row.value(0) != "Total CHF") continue;
        found = true;
        EXPECT_NEAR(row.value(4).toDouble(), gross, 0.005);
        EXPECT_NEAR(row.value(5).toDouble(), vat, 0.005);
    }
    EXPECT_TRUE(found);
}

TEST_F(TeamTest, NoEmployeeWithTheMonth) {
    EXPECT_TRUE(team_rows(company, 2028, 3).empty());
    const QString march = QDir(tmp.path()).filePath("ablage/2028-03");
    // The target folder is not made beforehand; the build has to create it. No employee also means
    // no unreadable month, so the journal is written.
    build_team_overview(company, 2028, 3, "Muster AG", march);
    const auto j = csvtest::read_journal(read_file(march + "/Buchungsjournal_Mitarbeitende_2028-03.csv").value_or(""));
    EXPECT_EQ(j.error, QString());
    EXPECT_EQ(j.records.size(), 1u) << "the header alone";
    if (!belvaro::testing::unzip_available()) GTEST_SKIP() << "unzip is not installed";
    const auto sheets = belvaro::testing::read_xlsx(march + "/Uebersicht_Mitarbeitende_2028-03.xlsx");
    ASSERT_FALSE(sheets.empty());
    // With no employees the totals move up to row 5, where there is nothing to sum and zeros are
    // expected.
    EXPECT_EQ(sheets[0].cell("A5")->value, "Total CHF");
    for (const char* ref : {"D5", "E5", "F5", "H5"}) EXPECT_EQ(sheets[0].cell(ref)->value, "0") << ref;
}
