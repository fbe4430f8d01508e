// The workbook sheet kit and the month workbooks, read back from the written
// file's XML and through headless LibreOffice.
#include "outputs/sheet_kit.h"
#include "outputs/workbooks.h"
#include "outputs/xlsx.h"

#include "errors.h"
#include "report/booking.h"
#include "report_fixtures.h"
#include "workspace/client.h"
#include "xlsx_read.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace belvaro;
using namespace belvaro::outputs;
using belvaro::testing::EntrySpec;
using belvaro::testing::make_entry;
using belvaro::testing::make_month;
using belvaro::testing::read_xlsx;
using belvaro::testing::XlsxSheet;

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would leave only the helper, and the test would run on.
#define REQUIRE_UNZIP()                                                        \
    if (!belvaro::testing::unzip_available()) GTEST_SKIP() << "unzip is not installed"

// Numbers the entries from 1 in the order given. The number belongs to the entry, not to the row,
// so a split entry shows the same number on each of its rows. Without an account the group stands
// for entries that have none.
report::AccountGroup group_of(std::vector<EntryPtr> entries, const QString& account = {}, const QString& name = {}) {
    report::AccountGroup g;
    g.account = account;
    g.name = name;
    int n = 1;
    for (auto& e : entries) g.entries.push_back({n++, e});
    return g;
}

// Builds a new client on each call, so a test may change its VAT method without touching another
// test. The account names are picked for sheet naming: 6500 and 6510 differ in a character that
// sheet names do not allow, and 6610 contains an apostrophe.
std::shared_ptr<Client> muster_client() {
    auto c = std::make_shared<Client>();
    c->name = QStringLiteral("Muster AG");
    c->vat_method = QStringLiteral("effektiv");
    c->contra_account = QStringLiteral("2850");
    c->accounts = {{QStringLiteral("1170"), QStringLiteral("Vorsteuer")},
                   {QStringLiteral("2850"), QStringLiteral("Privat")},
                   {QStringLiteral("6500"), QStringLiteral("Büro / Verwaltung")},
                   {QStringLiteral("6510"), QStringLiteral("Büro : Verwaltung")},
                   {QStringLiteral("6610"), QStringLiteral("Apéro's")},
                   {QStringLiteral("6640"), QStringLiteral("Reisespesen")}};
    return c;
}

}  // namespace

TEST(SheetKit, SheetNamesAreValidAndUniqueWithoutRegardToCase) {
    SheetNames used;
    // The order of the rows is part of the test, because each name is entered in the shared set
    // and decides the suffix of later ones. "BÜRO" becomes "BÜRO_2" only because "Büro" came
    // before it. A name with nothing usable left, such as "[?]", becomes "Konto".
    const std::vector<std::pair<QString, QString>> seq{
        {"6500 Büro / Verwaltung", "6500 Büro-Verwaltung"},
        {"6500 Büro / Verwaltung", "6500 Büro-Verwaltung_2"},
        {"6500 Büro / Verwaltung", "6500 Büro-Verwaltung_3"},
        {"6570 Informatik: Hardware*Software?", "6570 Informatik HardwareSoftwar"},
        {"6640 Verpflegung und Unterkunft auf Reisen", "6640 Verpflegung und Unterkunft"},
        {"6640 Verpflegung und Unterkunft auf Reisen", "6640 Verpflegung und Unterku_2"},
        {"[?]", "Konto"},
        {" \t ", "Konto_2"},
        {"Büro", "Büro"},
        {"BÜRO", "BÜRO_2"},
        {"büro", "büro_3"},
        // A cut that ends in an apostrophe: the format refuses such a name.
        {"6610 Getränke und Apéro des Bo's Team", "6610 Getränke und Apéro des Bo"},
        {"'quoted'", "quoted"},
    };
    for (const auto& [in, want] : seq) EXPECT_EQ(_sheet_name(in, used), want) << in.toStdString();

    // 150 equal bases stay unique, within 31 characters, and every one is
    // taken by the workbook format.
    QTemporaryDir dir;
    // Serves as an independent judge: the names are handed to the real writer, which must accept
    // them when the sheets are added and when the book is saved.
    xlsx::Workbook book(dir.filePath(QStringLiteral("names.xlsx")));
    // A fresh set, so the numbering does not go on from the names taken above.
    SheetNames many;
    QStringList names;
    for (int i = 0; i < 150; ++i) {
        const QString n = _sheet_name(QStringLiteral("6640 Verpflegung und Unterkunft auf Reisen"), many);
        EXPECT_LE(n.size(), 31) << n.toStdString();
        // Asked before the name is added to the list, otherwise each name would find itself.
        EXPECT_FALSE(names.contains(n, Qt::CaseInsensitive)) << n.toStdString();
        names << n;
        book.add_sheet(n);
    }
    // The suffix takes its room from the base. "_2" above follows 28 characters of it, while
    // "_150" leaves only 27, which makes exactly 31 together.
    EXPECT_EQ(names.last(), QStringLiteral("6640 Verpflegung und Unterk_150"));
    EXPECT_NO_THROW(book.save());

    // The quotes are set even where the name would not need them, and an apostrophe inside is
    // doubled so that it does not end the quoted name early.
    EXPECT_EQ(_ref(QStringLiteral("Büro")), QStringLiteral("'Büro'"));
    EXPECT_EQ(_ref(QStringLiteral("6610 Apéro's")), QStringLiteral("'6610 Apéro''s'"));
}

TEST(SheetKit, WholeLayoutInTheSheetXml) {
    REQUIRE_UNZIP();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kit.xlsx"));
    // Two receipts at 8.1 % with one at 2.6 % between them, so the sum per rate has to collect
    // rows 7 and 9 and leave out row 8.
    auto a = make_entry({.file = "a.pdf", .date = "2026-10-03", .brutto = 10.0, .rate = 8.1});
    auto b = make_entry({.file = "b.pdf", .date = "2026-10-04", .brutto = 3.0, .rate = 2.6});
    auto c = make_entry({.file = "c.pdf", .date = "2026-10-05", .brutto = 2.0, .rate = 8.1});
    {
        // The inner block ends the workbook's life before the file is read back.
        xlsx::Workbook book(path);
        xlsx::Sheet& ws = book.add_sheet(QStringLiteral("Spesen"));
        // The return value is the row for the table header: title in row 1, three info lines in
        // rows 2 to 4, row 5 left empty, header in row 6.
        EXPECT_EQ(_write_title(ws, QStringLiteral("Titel"), {"a", "b", "c"}), 6);
        _write_item_header(ws, 6);
        const auto [first, last] = _write_items(ws, 7, group_of({a, b, c}), {});
        EXPECT_EQ(first, 7);
        EXPECT_EQ(last, 9);
        // Starting at row 11, the heading takes one row, the two rates rows 12 and 13 and the
        // total row 14, so the next free row is 15.
        EXPECT_EQ(_write_rate_summary(ws, 11, first, last, {8.1, 2.6}, QStringLiteral("CHF")), 15);
        _finish_sheet(ws, 6);
        book.save();
    }
    const auto sheets = read_xlsx(path);
    ASSERT_EQ(sheets.size(), 1u);
    const XlsxSheet& s = sheets[0];
    EXPECT_EQ(s.cell("E11")->value, QStringLiteral("Total pro MWST-Satz"));
    // Takes the VAT out of a gross amount. With 10.00 at 8.1 % this is 10 × 0.081 / 1.081 = 0.749,
    // rounded to 0.75, the stored value checked below.
    EXPECT_EQ(s.cell("H7")->formula, QStringLiteral("ROUND(G7*F7/(1+F7),2)"));
    // The sum is tied to the rate in column F of its own row and the ranges are absolute, so each
    // summary row covers the same item rows 7 to 9.
    EXPECT_EQ(s.cell("G12")->formula, QStringLiteral("SUMIFS($G$7:$G$9,$F$7:$F$9,F12)"));
    EXPECT_EQ(s.cell("H13")->formula, QStringLiteral("SUMIFS($H$7:$H$9,$F$7:$F$9,F13)"));
    EXPECT_EQ(s.cell("G14")->formula, QStringLiteral("SUM(G12:G13)"));
    // Stored results: 12.00 at 8.1 %, 3.00 at 2.6 %, total 15.
    EXPECT_DOUBLE_EQ(s.cell("G12")->value.toDouble(), 12.0);
    // The results are stored beside the formulas, so a program that reads the file without
    // calculating still finds the amounts.
    EXPECT_DOUBLE_EQ(s.cell("G14")->value.toDouble(), 15.0);
    EXPECT_DOUBLE_EQ(s.cell("H7")->value.toDouble(), 0.75);
    EXPECT_EQ(s.cell("E12")->value, QStringLiteral("MWST 8.1%"));
    EXPECT_EQ(s.cell("E14")->value, QStringLiteral("Total CHF"));
    EXPECT_EQ(s.cell("C6")->value, QStringLiteral("Vendor"));

    // The header row passed to _finish_sheet decides where the sheet is frozen: rows 1 to 6 stay
    // in view and scrolling starts at A7.
    EXPECT_TRUE(s.xml.contains(QStringLiteral("ySplit=\"6\"")));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("topLeftCell=\"A7\"")));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("showGridLines=\"0\"")));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("fitToPage=\"1\"")));
    EXPECT_TRUE(s.xml.contains(QStringLiteral("orientation=\"landscape\"")));
    // One page wide, as many tall as needed.
    EXPECT_TRUE(s.xml.contains(QStringLiteral("fitToHeight=\"0\"")));
    // One page wide is already the format's default and needs no attribute, whereas the default
    // height is also one page and has to be lifted with the 0 above.
    EXPECT_FALSE(s.xml.contains(QStringLiteral("fitToWidth")));
    EXPECT_TRUE(s.xml.contains(QRegularExpression(QStringLiteral("<row r=\"6\"[^>]*ht=\"20\""))));

    const QString styles = belvaro::testing::xlsx_part(path, QStringLiteral("xl/styles.xml"));
    // The last number format has three parts, for positive, negative and zero amounts, and shows a
    // zero as a dash. Its quotes appear as &quot; because the raw XML is searched.
    for (const char* want : {"<name val=\"Arial\"/>", "rgb=\"FF1F1F23\"", "<sz val=\"14\"/>", "rgb=\"FF55555F\"",
                             "<b/>", "patternType=\"solid\"", "rgb=\"FFE7E7EC\"", "rgb=\"FFF3F3F6\"",
                             "rgb=\"FFBFBFC6\"", "formatCode=\"DD.MM.YYYY\"", "formatCode=\"0.0%\"",
                             "formatCode=\"#,##0.00;-#,##0.00;&quot;-&quot;\""})
        EXPECT_TRUE(styles.contains(QString::fromUtf8(want))) << want;
    EXPECT_FALSE(styles.contains(QStringLiteral("<i/>")));
    // Every written cell carries a format of its own (all of them Arial);
    // only the workbook's unused default format names another font.
    for (const auto& [ref, cell] : s.cells) EXPECT_GT(cell.style, 0) << ref.toStdString();
}

TEST(SheetKit, ItemRows) {
    REQUIRE_UNZIP();
    auto client = muster_client();
    // In francs this is 1234.50 × 0.9345 = 1153.64025, so the row must show 1153.64 and keep the
    // foreign amount and the rate in column I.
    auto eur = make_entry({.file = "eur.pdf", .date = "2026-10-02", .brutto = 1234.5, .rate = 8.1, .account = "6640"});
    eur->currency = QStringLiteral("EUR");
    eur->fx_rate = 0.9345;
    // Text from a receipt that looks like a formula. It must arrive in the cell as plain text,
    // hence the check below that the vendor cell has no formula.
    eur->vendor = QStringLiteral("=SUM(A1)");
    // Account 9999 is not among the client's accounts, so the row can show only the number. The
    // exchange rate of 1 tests that the original amount is still given for a foreign currency.
    auto one = make_entry({.file = "one.pdf", .date = "2026-10-03", .brutto = 10.0, .rate = 8.1, .account = "9999"});
    one->currency = QStringLiteral("EUR");
    one->fx_rate = 1.0;
    auto big = make_entry({.file = "big.pdf", .brutto = 12345678.9, .rate = 0.0});
    auto split = make_entry({.file = "split.pdf", .date = "2026-10-05", .brutto = 100.0, .rate = -1, .account = "6500"});
    // The two parts make up the gross of 100.00 and each gets a row of its own, so these four
    // entries fill five rows.
    split->splits = {{60.0, 8.1}, {40.0, 2.6}};
    split->note = QStringLiteral("Notiz");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.xlsx"));
    {
        xlsx::Workbook book(path);
        xlsx::Sheet& ws = book.add_sheet(QStringLiteral("S"));
        // Head and widths of unequal length: only the pairs, height 20 still.
        _write_header(ws, 1, {QStringLiteral("Nr."), QStringLiteral("Datum"), QStringLiteral("Vendor")}, {6, 12});
        const auto [first, last] = _write_items(ws, 2, group_of({eur, one, big, split}), client);
        EXPECT_EQ(first, 2);
        EXPECT_EQ(last, 6);
        // A group without parts writes nothing.
        const auto empty = _write_items(ws, 20, group_of({}), client);
        // For a group without rows the last row is one less than the first, so last - first + 1
        // gives 0 rows here as well.
        EXPECT_EQ(empty, std::make_pair(20, 19));
        book.save();
    }
    const XlsxSheet s = read_xlsx(path).at(0);
    EXPECT_EQ(s.cell("B1")->value, QStringLiteral("Datum"));
    // Three titles meet two widths, so the third title has no partner and its cell is not written.
    EXPECT_EQ(s.cell("C1"), nullptr);
    EXPECT_TRUE(s.xml.contains(QRegularExpression(QStringLiteral("<row r=\"1\"[^>]*ht=\"20\""))));
    struct Row {
        int row;
        const char* nr;
        const char* vendor;
        const char* account;
        const char* rate;
        double gross;
        const char* original;
    };
    // Rows 5 and 6 are the two parts of the split entry: both carry number 4 and the same account,
    // but each has its own rate and amount.
    const Row rows[] = {
        {2, "1", "=SUM(A1)", "6640 Reisespesen", "0.081", 1153.64, "EUR 1'234.50 × 0.9345"},
        {3, "2", "", "9999", "0.081", 10.0, "EUR 10.00 × 1"},
        {4, "3", "", "", "0", 12345678.9, ""},
        {5, "4", "", "6500 Büro / Verwaltung", "0.081", 60.0, ""},
        {6, "4", "", "6500 Büro / Verwaltung", "0.026", 40.0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        const QString n = QString::number(r.row);
        EXPECT_EQ(s.cell("A" + n)->value, QString::fromUtf8(r.nr));
        // An empty text may leave no cell at all, in which case the lookup gives a null pointer.
        // Vendor, account and original amount are therefore tested first, while number, rate and
        // gross are expected in every row.
        const auto* vendor = s.cell("C" + n);
        EXPECT_EQ(vendor ? vendor->value : QString(), QString::fromUtf8(r.vendor));
        if (vendor) {
            EXPECT_TRUE(vendor->formula.isEmpty());
        }
        const auto* account = s.cell("E" + n);
        EXPECT_EQ(account ? account->value : QString(), QString::fromUtf8(r.account));
        EXPECT_DOUBLE_EQ(s.cell("F" + n)->value.toDouble(), QString::fromUtf8(r.rate).toDouble());
        EXPECT_NEAR(s.cell("G" + n)->value.toDouble(), r.gross, 1e-9);
        const auto* original = s.cell("I" + n);
        EXPECT_EQ(original ? original->value : QString(), QString::fromUtf8(r.original));
    }
    // Undated: the date cell is there (with its format) but holds no value.
    ASSERT_NE(s.cell("B4"), nullptr);
    EXPECT_TRUE(s.cell("B4")->value.isEmpty());
    EXPECT_FALSE(s.cell("B2")->value.isEmpty());
    EXPECT_EQ(s.cell("J6")->value, QStringLiteral("Notiz"));
}

TEST(SheetKit, SpreadsheetRoundingIsHalfAwayFromZeroOnFifteenDigits) {
    // 2.675 and 1.005 have no exact binary form and are stored slightly too low, so rounding the
    // raw value would give 2.67 and 1.00. Taken to fifteen digits first, they are true halves and
    // go up to 2.68 and 1.01.
    const std::vector<std::pair<double, double>> cases{
        {0.015, 0.02}, {-0.015, -0.02}, {2.675, 2.68}, {1.005, 1.01}, {0.125, 0.13}, {1234.5649, 1234.56},
        {0.0, 0.0},    {1e-9, 0.0},     {0.005, 0.01}, {99.995, 100.0}};
    for (const auto& [in, want] : cases) EXPECT_DOUBLE_EQ(xlsx::sheet_round(in, 2), want) << in;
    // The documented difference: 1.89 at 0.8 % is 0.01 in the journal.
    EXPECT_DOUBLE_EQ(report::vat_of(1.89, 0.8), 0.01);
    // 1.89 × 0.008 / 1.008 is exactly 0.015, a half cent. The spreadsheet rule rounds it up to
    // 0.02.
    EXPECT_DOUBLE_EQ(xlsx::sheet_round(1.89 * 0.008 / (1 + 0.008), 2), 0.02);
}

TEST(SheetKit, WorkbookFailuresNameThePathAndLeaveNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blocked.xlsx"));
    // A folder with content stands where the file should go. A finished workbook cannot replace
    // it, so the failure comes at the end of writing, when a temporary file could be left behind.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    auto month = make_month(2026, 10);
    auto e = make_entry({.file = "a.pdf", .date = "2026-10-03", .brutto = 10.0});
    month.entries = {e};
    // Caught by hand and not with EXPECT_THROW, because the path and the reason inside the error
    // are checked too.
    try {
        build_simple_excel(month, {}, QStringLiteral("F"), path, group_of({e}));
        FAIL() << "no error";
    } catch (const WriteError& err) {
        EXPECT_EQ(err.path(), path);
        EXPECT_FALSE(err.reason().isEmpty());
    }
    // Lists files only, hidden ones included, so the blocking folder does not count but a leftover
    // temporary file would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});

    // A missing folder: the error names the workbook.
    EXPECT_THROW(build_simple_excel(month, {}, QStringLiteral("F"), dir.filePath(QStringLiteral("no/such.xlsx")),
                                    group_of({e})),
                 WriteError);
}

namespace {

// The client is held by shared pointer, so a change made through the fixture is seen by each later
// build that is given the same client.
struct Fixture {
    std::shared_ptr<Client> client = muster_client();
    Project month = make_month(2026, 10);
};

// A month with the cases that shape the workbooks: accounts with two rates, a split receipt, a fee
// linked to another entry, a foreign currency and entries without an account. Tests rely on its
// accounts and rates for sheet names and row numbers, so an added entry can shift their
// expectations.
Fixture closing_fixture() {
    Fixture f;
    // Returns the entry that was just put into the month. Both are the same object, so splits or a
    // currency set afterwards also apply in the month.
    auto add = [&](EntrySpec s) {
        auto e = make_entry(s);
        f.month.entries.push_back(e);
        return e;
    };
    add({.file = "a.pdf", .date = "2026-10-01", .brutto = 108.1, .rate = 8.1, .account = "6640"});
    add({.file = "b.pdf", .date = "2026-10-02", .brutto = 20.5, .rate = 2.6, .account = "6640"});
    add({.file = "c.pdf", .date = "2026-10-03", .brutto = 38.0, .rate = 3.8, .account = "6500"});
    add({.file = "d.pdf", .date = "2026-10-04", .brutto = 12.0, .rate = 0.0, .account = "6500"});
    auto split = add({.file = "s.pdf", .date = "2026-10-05", .brutto = 100.0, .rate = -1, .account = "6610"});
    split->splits = {{60.0, 8.1}, {40.0, 2.6}};
    add({.file = "fee", .status = "ok", .date = "2026-10-05", .brutto = 2.5, .rate = 0.0, .account = "6610",
         .kind = "fee", .linked_to = "s.pdf"});
    auto eur = add({.file = "eur.pdf", .date = "2026-10-06", .brutto = 50.0, .rate = 8.1, .account = "6510"});
    eur->currency = QStringLiteral("EUR");
    // 50.00 × 0.95 gives 47.50 in francs.
    eur->fx_rate = 0.95;
    add({.file = "n.pdf", .date = "2026-10-07", .brutto = 9.9, .rate = 8.1});
    add({.file = "x.pdf", .status = "review", .date = "2026-10-08", .brutto = 999.0});
    return f;
}

// A number of the CSV; LibreOffice writes percentages with their sign.
double field(const std::vector<QStringList>& rows, int row, int col) {
    // Row and column count from 1 as in the sheet, so column 6 is F. The direct accesses with at()
    // and value() in the tests count from 0.
    return belvaro::testing::csv_number(rows, row, col);
}

}  // namespace

TEST(MonthWorkbooks, AccountantWorkbookLayout) {
    REQUIRE_UNZIP();
    Fixture f = closing_fixture();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Buchhaltung.xlsx"));
    const auto groups = report::account_groups(f.month, f.client);
    build_accountant_excel(f.month, f.client, QStringLiteral("Muster AG"), path, groups);
    const auto sheets = read_xlsx(path);
    QStringList names;
    for (const auto& s : sheets) names << s.name;
    // "6500 Büro / Verwaltung" and "6510 Büro : Verwaltung" stay apart.
    EXPECT_EQ(names, (QStringList{"Übersicht", "6500 Büro-Verwaltung", "6510 Büro Verwaltung", "6610 Apéro's",
                                  "6640 Reisespesen", "Ohne Konto"}));
    const XlsxSheet& ov = sheets[0];
    // "effektiv": three info lines and the note, header in row 7.
    EXPECT_EQ(ov.cell("A2")->value, QStringLiteral("Muster AG · Oktober 2026"));
    EXPECT_EQ(ov.cell("A3")->value, QStringLiteral("Gegenkonto: 2850 Privat · Währung: CHF"));
    EXPECT_EQ(ov.cell("A7")->value, QStringLiteral("Konto"));
    // 6500: 3.8 then 0; first booking row 8.
    EXPECT_EQ(ov.cell("A8")->value, QStringLiteral("6500"));
    EXPECT_EQ(ov.cell("D8")->value, QStringLiteral("2850"));
    // Rates are stored as fractions and shown as per cent by the cell format, so 3.8 % is 0.038 in
    // the file.
    EXPECT_DOUBLE_EQ(ov.cell("F8")->value.toDouble(), 0.038);
    EXPECT_DOUBLE_EQ(ov.cell("F9")->value.toDouble(), 0.0);
    // The apostrophe is doubled in the quoted reference.
    bool quoted = false;
    // Searches all formulas of the overview, since the row of this account depends on how many
    // bookings come before it.
    for (const auto& [ref, cell] : ov.cells)
        if (cell.formula.contains(QStringLiteral("'6610 Apéro''s'!$G$"))) quoted = true;
    EXPECT_TRUE(quoted);
    // The group without account last.
    const XlsxSheet& none = sheets.back();
    EXPECT_EQ(none.cell("A1")->value, QStringLiteral("Ohne Konto"));
    bool no_account_row = false;
    for (const auto& [ref, cell] : ov.cells)
        if (cell.value == QStringLiteral("(kein Konto)")) no_account_row = true;
    EXPECT_TRUE(no_account_row);
    // The sheet title of an account.
    EXPECT_EQ(sheets[4].cell("A1")->value, QStringLiteral("Konto 6640 Reisespesen"));
}

TEST(MonthWorkbooks, HeaderRowsFollowTheInfoLines) {
    REQUIRE_UNZIP();
    Fixture f = closing_fixture();
    QTemporaryDir dir;
    // One group is enough here, because the header row depends on the info lines above it and not
    // on the items.
    const auto group = report::account_groups(f.month, f.client).at(0);
    struct Case {
        const char* method;
        const char* firm;
        int simple_header;
        int overview_header;
    };
    // The header stands two rows below the last info line. "effektiv" has one line more than
    // "saldo", which moves the header from row 5 to 6 on the simple sheet and from 6 to 7 on the
    // overview.
    for (const Case c : {Case{"effektiv", "Muster AG", 6, 7}, Case{"saldo", "", 5, 6}}) {
        f.client->vat_method = QString::fromUtf8(c.method);
        const QString simple = dir.filePath(QStringLiteral("s-%1.xlsx").arg(c.method));
        const QString acc = dir.filePath(QStringLiteral("a-%1.xlsx").arg(c.method));
        build_simple_excel(f.month, f.client, QString::fromUtf8(c.firm), simple, group);
        build_accountant_excel(f.month, f.client, QString::fromUtf8(c.firm), acc, {group});
        const XlsxSheet s = read_xlsx(simple).at(0);
        EXPECT_EQ(s.name, QStringLiteral("Spesen"));
        EXPECT_EQ(s.cell(QStringLiteral("A%1").arg(c.simple_header))->value, QStringLiteral("Nr.")) << c.method;
        EXPECT_EQ(s.cell("A1")->value, QStringLiteral("Spesenabrechnung Oktober 2026"));
        const XlsxSheet o = read_xlsx(acc).at(0);
        EXPECT_EQ(o.cell(QStringLiteral("A%1").arg(c.overview_header))->value, QStringLiteral("Konto")) << c.method;
        // Without a firm name the separator stays, so the line starts with a blank and the dot.
        if (QString::fromUtf8(c.firm).isEmpty()) {
            EXPECT_EQ(s.cell("A2")->value, QStringLiteral(" · Oktober 2026"));
        }
    }
    // An employee-style sheet: five lines above the info lines' end, header 8
    // with two info lines, 9 with three.
    f.client->vat_method = QStringLiteral("saldo");
    const QString emp = dir.filePath(QStringLiteral("e.xlsx"));
    build_simple_excel(f.month, f.client, QStringLiteral("F"), emp, group, QStringLiteral("Spesenabrechnung Anna"),
                       {"Auszuzahlen an Anna: CHF 1.00", "Gegenkonto", "Mitarbeiter/in: Anna"});
    // Title in row 1, the three extra lines in rows 2 to 4, the two usual info lines for "saldo"
    // in 5 and 6, an empty row 7, then the header.
    EXPECT_EQ(read_xlsx(emp).at(0).cell("A8")->value, QStringLiteral("Nr."));
    EXPECT_EQ(read_xlsx(emp).at(0).cell("A2")->value, QStringLiteral("Auszuzahlen an Anna: CHF 1.00"));

    // No owner: "—" as contra text, no "Haben", CHF.
    const QString bare = dir.filePath(QStringLiteral("bare.xlsx"));
    build_accountant_excel(f.month, {}, QStringLiteral("F"), bare, {group});
    const XlsxSheet o = read_xlsx(bare).at(0);
    EXPECT_EQ(o.cell("A3")->value, QStringLiteral("Gegenkonto: — · Währung: CHF"));
    // With no client there is no contra account to book against. A cell that is absent and one
    // that is merely empty are both accepted.
    EXPECT_TRUE(o.cell("D7") == nullptr || o.cell("D7")->value.isEmpty());
}

TEST(MonthWorkbooks, SameSheetXmlUnderADecimalCommaLocale) {
    REQUIRE_UNZIP();
    Fixture f = closing_fixture();
    QTemporaryDir dir;
    const auto groups = report::account_groups(f.month, f.client);
    const QString c_path = dir.filePath(QStringLiteral("c.xlsx"));
    const QString de_path = dir.filePath(QStringLiteral("de.xlsx"));
    build_accountant_excel(f.month, f.client, QStringLiteral("F"), c_path, groups);
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the text setlocale returns may be overwritten by the next call, and
    // it is needed to put the locale back.
    const std::string saved = had ? had : "C";
    // A refused locale leaves the old one in force, so there is nothing to restore before
    // skipping.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale is not installed";
    build_accountant_excel(f.month, f.client, QStringLiteral("F"), de_path, groups);
    // Restored before the files are read and compared, since the setting holds for the whole
    // process and would reach later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    const auto a = read_xlsx(c_path);
    const auto b = read_xlsx(de_path);
    ASSERT_EQ(a.size(), b.size());
    // Compares the whole XML, so one number written with a comma, such as 108,1 for 108.1, is
    // enough to fail.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].xml, b[i].xml) << a[i].name.toStdString();
}

TEST(MonthWorkbooks, LibreOfficeShowsTheBookedSumsRecalculatedAndStored) {
    REQUIRE_UNZIP();
    if (!belvaro::testing::soffice_available()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    Fixture f = closing_fixture();
    // The documented half cent: 1.89 at 0.8 %.
    f.month.entries.push_back(
        make_entry({.file = "h.pdf", .date = "2026-10-09", .brutto = 1.89, .rate = 0.8, .account = "6640"}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Buchhaltung.xlsx"));
    const auto groups = report::account_groups(f.month, f.client);
    build_accountant_excel(f.month, f.client, QStringLiteral("Muster AG"), path, groups);
    // The journal's rows are the expected values. The overview must list the same bookings in the
    // same order, because the loop below pairs them by index.
    const auto rows = report::booking_rows(f.month, f.client);

    // The first pass has LibreOffice work out the formulas, the second reads the results stored in
    // the file. Checking both shows that the writer's own arithmetic agrees with the formulas it
    // writes.
    for (bool recalc : {true, false}) {
        SCOPED_TRACE(recalc ? "recalculated" : "stored");
        QString error;
        const auto csv = belvaro::testing::libreoffice_csv(path, recalc, &error);
        ASSERT_TRUE(csv.count(QStringLiteral("Übersicht"))) << error.toStdString();
        const auto& ov = csv.at(QStringLiteral("Übersicht"));
        const int first = 8;  // header in row 7 ("effektiv")
        double gross = 0, vat = 0;
        int count = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = first + static_cast<int>(i);
            const auto& b = rows[i];
            EXPECT_EQ(ov.at(static_cast<size_t>(r - 1)).value(2), b.account) << r;
            EXPECT_NEAR(field(ov, r, 6) * 100.0, b.rate, 1e-9) << r << ": " << ov.at(static_cast<size_t>(r - 1)).join('|').toStdString();
            EXPECT_NEAR(field(ov, r, 7), b.gross, 0.005) << r;
            // The only booking where workbook and journal differ: the journal has 0.01 of VAT, the
            // workbook 0.02. The tolerance of half a cent would not cover that cent, so the
            // expected value is switched.
            const bool half_cent = b.account == QLatin1String("6640") && b.rate == 0.8;
            EXPECT_NEAR(field(ov, r, 8), half_cent ? 0.02 : b.vat, 0.005) << r;
            EXPECT_EQ(static_cast<int>(field(ov, r, 9)), b.count) << r;
            gross += b.gross;
            vat += b.vat;
            count += b.count;
        }
        // The total follows directly after the last booking, without an empty row.
        const int t = first + static_cast<int>(rows.size());
        EXPECT_EQ(ov.at(static_cast<size_t>(t - 1)).value(0), QStringLiteral("Total CHF"));
        EXPECT_NEAR(field(ov, t, 7), gross, 0.005);
        EXPECT_NEAR(field(ov, t, 8), vat + 0.01, 0.005);  // the half cent rounds up in the workbook
        EXPECT_EQ(static_cast<int>(field(ov, t, 9)), count);
        // Goes through the cells of all sheets, because a broken reference may show only on an
        // account sheet. LibreOffice writes errors as texts such as Err:502 or #REF!.
        for (const auto& [name, sheet] : csv)
            for (const auto& line : sheet)
                for (const auto& cell : line)
                    EXPECT_FALSE(cell.startsWith(QLatin1String("Err:")) || cell.startsWith(QLatin1Char('#')))
                        << name.toStdString() << ": " << cell.toStdString();
    }
}

TEST(MonthWorkbooks, AnEmptyGroupTotalsZeroWithoutErrors) {
    REQUIRE_UNZIP();
    Fixture f = closing_fixture();
    QTemporaryDir dir;
    const QString simple = dir.filePath(QStringLiteral("empty.xlsx"));
    build_simple_excel(f.month, f.client, QStringLiteral("F"), simple, group_of({}));
    const XlsxSheet s = read_xlsx(simple).at(0);
    // header 6, no items, summary from row 8: heading, total in row 9.
    EXPECT_EQ(s.cell("E8")->value, QStringLiteral("Total pro MWST-Satz"));
    EXPECT_EQ(s.cell("E9")->value, QStringLiteral("Total CHF"));
    // A plain 0 instead of a sum: with no rate rows between heading and total, SUM over the rows
    // above would become G9:G8 and include the total's own cell.
    EXPECT_TRUE(s.cell("G9")->formula.isEmpty());
    EXPECT_EQ(s.cell("G9")->value, QStringLiteral("0"));
    const QString acc = dir.filePath(QStringLiteral("none.xlsx"));
    build_accountant_excel(f.month, f.client, QStringLiteral("F"), acc, {});
    const XlsxSheet o = read_xlsx(acc).at(0);
    // With no groups there are no booking rows, so the total moves up to the row right under the
    // header in row 7.
    EXPECT_EQ(o.cell("A8")->value, QStringLiteral("Total CHF"));
    EXPECT_EQ(o.cell("G8")->value, QStringLiteral("0"));
    // Returns instead of skipping, so the checks above still count as a passed test where
    // LibreOffice is not installed.
    if (!belvaro::testing::soffice_available()) return;
    QString error;
    const auto csv = belvaro::testing::libreoffice_csv(simple, true, &error);
    ASSERT_FALSE(csv.empty()) << error.toStdString();
    for (const auto& [name, sheet] : csv)
        for (const auto& line : sheet)
            for (const auto& cell : line) EXPECT_FALSE(cell.startsWith(QLatin1String("Err:"))) << cell.toStdString();
}
