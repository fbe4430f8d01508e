/*
 * Exercises the receipts table: the entries model, the proxy that filters and sorts it, the combo
 * box delegate and the item lists feeding that delegate. The BelegeModel fixture builds one
 * company, one month of five receipts and two pending files, and set_project followed by
 * add_pending puts the receipts in rows 0 to 4 and the files below them. Edits enter through
 * setData or through real editors in a shown view and come out as changed ReceiptEntry objects
 * plus the dataChanged and edited signals. Model and tests share those objects by pointer, so
 * results are read straight from the month. Proxy tests translate shown rows back to source rows,
 * which makes filter and order comparable as plain lists of numbers.
 */
#include "ui/belege_model.h"
#include "ui/belege_proxy.h"

#include "app.h"
#include "belege_fixture.h"
#include "config.h"
#include "money.h"
#include "workspace/employee.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace belvaro::ui {
namespace {

// Collects what QAbstractItemModelTester reports while it lives.
class ModelTestLog {
public:
    // The message list is static and outlives each log object, so it is emptied here. The handler
    // that was installed before is kept and put back by the destructor, which is why a log has to
    // enclose the testers whose reports it collects.
    ModelTestLog() {
        messages().clear();
        previous_ = qInstallMessageHandler(&ModelTestLog::handle);
    }
    ~ModelTestLog() { qInstallMessageHandler(previous_); }
    // Qt takes a plain function pointer as message handler, with no room for an object, so the
    // collected texts sit in a function-local static that both the handler and the tests can
    // reach.
    static QStringList& messages() {
        static QStringList list;
        return list;
    }

private:
    // Messages of other categories are dropped while a log lives; they are not passed on to the
    // previous handler. The category pointer can be null, hence the test before it is used.
    static void handle(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
        if (ctx.category && QByteArray(ctx.category).startsWith("qt.modeltest")) messages() << msg;
    }
    QtMessageHandler previous_;
};

// Key and path are read as Latin-1, so literals with umlauts do not belong here. The key ends up
// as text in the sort key of pending rows, and its zero padding makes the text order follow the
// numbers.
PendingPtr pending(const char* key, const char* path, const QString& state = PENDING_WAITING) {
    auto p = std::make_shared<Pending>(QString::fromLatin1(key), QString::fromLatin1(path));
    p->state = state;
    return p;
}

// Binding is left to the tests, since some need an empty model, an employee instead of the
// company, or a month altered beforehand. Objects are handed over as shared pointers, so a test
// may still change the month or the company after binding.
class BelegeModel : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps googletest from running the test body, so nothing is
        // written when there is no temporary directory.
        ASSERT_TRUE(tmp.isValid());
        client = testing::belege_company(tmp.filePath(QStringLiteral("kunden/acme")));
        month = testing::belege_month();
        p0 = pending("000001", "/in/scan eins.pdf");
        p1 = pending("000002", "/in/zwei.PDF", PENDING_READING);
    }
    void bind() {
        // The order matters: set_project starts the table over and drops pending rows too, as the
        // row count of 0 after binding null shows, so files added before it would be lost.
        model.set_project(month, client);
        model.add_pending({p0, p1});
    }
    // The index is the position in the month, which is also the model row as long as receipts
    // stand first. After a removal the same number names a different receipt.
    EntryPtr entry(int i) const { return month->entries[size_t(i)]; }
    // For a row or column outside the table, index() gives an invalid index, whose data() is an
    // invalid QVariant. Tests use this to ask for rows 7 and -1.
    QVariant cell(int row, int col, int role = Qt::DisplayRole) const { return model.index(row, col).data(role); }
    QString kunde_file() const { return tmp.filePath(QStringLiteral("kunden/acme/kunde.json")); }

    // Members are destroyed in reverse order, so the model goes first and the directory last,
    // after the objects whose files lie in it.
    QTemporaryDir tmp;
    ClientPtr client;
    ProjectPtr month;
    PendingPtr p0, p1;
    EntriesModel model;
};

TEST_F(BelegeModel, RowOperationsPassTheModelTester) {
    // The log has to stand before the testers, because they check the model as soon as they are
    // constructed, and being declared first it also outlives them. Warning mode turns a broken
    // rule into a message for the log, where Fatal would abort the program.
    ModelTestLog log;
    ProxyModel proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester model_tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester proxy_tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refresh_all();  // empty table: nothing
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(model.row_object(0));
    EXPECT_TRUE(model.entries().empty());
    model.append_entry(entry(0));  // nowhere to go: no month bound
    EXPECT_EQ(model.rowCount(), 0);

    model.set_project(month, client);
    model.add_pending({p0, p1});
    // Five receipts and two pending files. Row 4 is therefore the last receipt and row 5 the first
    // file, and 7 is the first row beyond the end.
    ASSERT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.row_object(4).entry, entry(4));
    EXPECT_EQ(model.row_object(5).pending, p0);
    EXPECT_FALSE(model.row_object(7));
    EXPECT_FALSE(model.row_object(-1));
    EXPECT_FALSE(cell(7, COL_VENDOR).isValid());

    auto fresh = testing::belege_entry("neu.pdf", "Neu", 10.0, "2026-03-01", "ok");
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.append_entry(fresh);
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row. A receipt goes behind the five existing
    // ones but ahead of the pending files, so it lands in row 5 and p0 moves from 5 to 6.
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(model.row_of(fresh), 5);
    EXPECT_EQ(model.row_of(p0), 6);
    EXPECT_EQ(month->entries.back(), fresh);

    // Identity, not equal contents.
    auto twin = std::make_shared<ReceiptEntry>(*fresh);
    EXPECT_EQ(model.row_of(twin), -1);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.remove_pending(p0);
    // The second call finds nothing to remove and must stay silent; a stray rowsRemoved would put
    // the proxy and views out of step with the model.
    model.remove_pending(p0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.row_of(p1), 6);

    // Filter and sort are both active when receipts are removed below, so the proxy tester also
    // watches removals from a filtered, reordered table.
    proxy.set_filter(QStringLiteral("o"), {});
    for (int col = 0; col < COLUMN_COUNT; ++col) {
        proxy.sort(col, Qt::AscendingOrder);
        proxy.sort(col, Qt::DescendingOrder);
    }
    proxy.set_filter({}, QStringLiteral("ok"));

    // The twin is not in the model and is skipped. Rows 1 and 5 are not adjacent, so they go in
    // two separate signals, which lifts the count from 1 to 3 and leaves four of the six receipts.
    model.remove_entries({twin, entry(1), fresh});
    EXPECT_EQ(removed.count(), 3);
    EXPECT_EQ(month->entries.size(), 4u);
    // Signals from the steps above are discarded so that the count below belongs to refresh_all
    // alone. Four receipts and p1 remain, so the refreshed range ends in row 4.
    changed.clear();
    model.refresh_all();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model.index(4, COL_NOTE));
    // A pending row can be refreshed like a receipt. The twin has no row and causes no signal, so
    // the count goes from 1 to 2 and not to 3.
    model.refresh_row(p1);
    model.refresh_row(twin);
    EXPECT_EQ(changed.count(), 2);

    // Binding no month empties the table completely, including p1, which was still pending.
    model.set_project(nullptr, nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // collected reports.
    EXPECT_EQ(ModelTestLog::messages(), QStringList());
}

// One cell asked for one role. An empty string and no data are different answers: the edit text of
// an account that is not set is a valid empty string, while a pending row has no edit text at all.
struct CellCase {
    int row;
    int col;
    int role;
    QVariant want;  // invalid: none
};

// The UserRole cases pin the sort keys. Status sorts by a rank and then by date: review has rank
// 1, reading 6, waiting 7, an unknown status 9. A receipt without a date uses the text 9999, which
// puts it behind real dates. Pending rows give the same rank and key pair in other columns too, so
// they stay together wherever the table is sorted.
TEST_F(BelegeModel, CellsOfTheFixtureMonthInAShownView) {
    bind();
    QTableView view;
    view.setModel(&model);
    view.show();
    const QVariant none;
    const QString dash = QStringLiteral("\u2014");
    const int D = Qt::DisplayRole, E = Qt::EditRole, F = Qt::ForegroundRole, B = Qt::BackgroundRole, A = Qt::TextAlignmentRole,
              T = Qt::ToolTipRole, U = Qt::UserRole;
    // Reasons for review come first, joined by a middle dot, and warnings follow on a second line.
    // Status and vendor cells of row 1 share this text; row 0 has neither kind, so its tooltip is
    // absent.
    const QString tip = QStringLiteral("Probleme: Datum prüfen \u00B7 Betrag prüfen\nWarnungen: Hoher Betrag");
    // Display and edit texts differ on purpose in several cells. The gross is shown as 1'234.50
    // but edited as 1234.50; an account is shown with its name but edited as the bare number. Row
    // 3 shows a dash for its negative gross while the edit text still carries -50.00. Row 1 is
    // shown rounded as 1'234'567.89, yet its sort key keeps 1234567.891, so rounding cannot make
    // two different amounts equal in the order.
    const std::vector<CellCase> cases = {
        {0, COL_STATUS, D, QStringLiteral("\u2713  OK")},
        {0, COL_STATUS, B, QColor(QStringLiteral("#EAF6EC"))},
        {0, COL_STATUS, F, QColor(QStringLiteral("#1E6B2E"))},
        {0, COL_DATE, B, none},
        {0, COL_DATE, D, QStringLiteral("20.03.2026")},
        {0, COL_DATE, E, QStringLiteral("20.03.2026")},
        {0, COL_GROSS, D, QStringLiteral("1'234.50")},
        {0, COL_GROSS, E, QStringLiteral("1234.50")},
        {0, COL_GROSS, A, int(Qt::AlignRight | Qt::AlignVCenter)},
        {0, COL_CUR, D, QStringLiteral("CHF")},
        {0, COL_CUR, F, none},
        {0, COL_CUR, A, int(Qt::AlignCenter)},
        {0, COL_VAT, D, QStringLiteral("8.1%")},
        {0, COL_VAT, E, QStringLiteral("8.1")},
        {0, COL_VAT, A, int(Qt::AlignCenter)},
        {0, COL_ACCOUNT, D, dash},
        {0, COL_ACCOUNT, E, QString()},
        {0, COL_ACCOUNT, F, QColor(QStringLiteral("#B35C00"))},
        {0, COL_VENDOR, A, none},
        {0, COL_NOTE, T, none},
        {1, COL_STATUS, D, QStringLiteral("\u26A0  Prüfen  \u2022")},
        {1, COL_STATUS, B, QColor(QStringLiteral("#FFF4E0"))},
        {1, COL_DATE, D, QStringLiteral("02.03.2026")},
        {1, COL_GROSS, D, QStringLiteral("1'234'567.89")},
        {1, COL_CUR, D, QStringLiteral("EUR")},
        {1, COL_CUR, F, QColor(QStringLiteral("#1A4F8A"))},
        {1, COL_VAT, D, QStringLiteral("split")},
        {1, COL_VAT, E, QStringLiteral("split")},
        {1, COL_ACCOUNT, D, QStringLiteral("6640 Reisespesen")},
        {1, COL_ACCOUNT, E, QStringLiteral("6640")},
        {1, COL_ACCOUNT, F, none},
        {1, COL_VENDOR, T, tip},
        {1, COL_STATUS, T, tip},
        {1, COL_DATE, U, QVariant::fromValue(SortKey::of_text(QStringLiteral("2026-03-02T14:30")))},
        {1, COL_STATUS, U, QVariant::fromValue(SortKey::pair(1, QStringLiteral("2026-03-02T14:30")))},
        {1, COL_GROSS, U, QVariant::fromValue(SortKey::of_number(1234567.891))},
        {1, COL_VENDOR, U, QVariant::fromValue(SortKey::of_text(QStringLiteral("hotel adler")))},
        {2, COL_DATE, D, dash},
        {2, COL_DATE, E, QString()},
        {2, COL_DATE, U, QVariant::fromValue(SortKey::of_text(QStringLiteral("9999")))},
        {2, COL_STATUS, U, QVariant::fromValue(SortKey::pair(1, QStringLiteral("9999")))},
        {2, COL_GROSS, D, dash},
        {2, COL_GROSS, E, QString()},
        {2, COL_VAT, D, QStringLiteral("0%")},
        {2, COL_ACCOUNT, F, none},  // review without account: default colour
        {3, COL_GROSS, D, dash},
        {3, COL_GROSS, E, QStringLiteral("-50.00")},
        {3, COL_VAT, D, dash},
        {3, COL_VAT, E, QString()},
        {3, COL_ACCOUNT, D, QStringLiteral("9999")},  // not in the chart
        {4, COL_STATUS, D, QStringLiteral("  weird")},
        {4, COL_STATUS, B, QColor(QStringLiteral("#FFFFFF"))},
        {4, COL_STATUS, F, QColor(QStringLiteral("#000000"))},
        {4, COL_STATUS, U, QVariant::fromValue(SortKey::pair(9, QStringLiteral("2026-03-11")))},
        {4, COL_NOTE, D, QStringLiteral("von Hand")},
        {4, COL_NOTE, U, QVariant::fromValue(SortKey::of_text(QStringLiteral("von hand")))},
        {5, COL_STATUS, D, QStringLiteral("\u23F3  Wartet")},
        {5, COL_VENDOR, D, QStringLiteral("scan eins.pdf")},
        {5, COL_NOTE, B, QColor(QStringLiteral("#FAFAFB"))},
        {5, COL_DATE, F, QColor(QStringLiteral("#9A9AA3"))},
        {6, COL_VENDOR, B, QColor(QStringLiteral("#EEF3FF"))},
        {6, COL_STATUS, F, QColor(QStringLiteral("#1A4F8A"))},
        {5, COL_GROSS, D, QString()},
        {5, COL_GROSS, E, none},
        {5, COL_GROSS, A, none},
        {5, COL_GROSS, T, none},
        {5, COL_NOTE, U, QVariant::fromValue(SortKey::pair(7, QStringLiteral("000001")))},
        {6, COL_STATUS, D, QStringLiteral("\U0001F50D  Wird gelesen\u2026")},
        {6, COL_DATE, U, QVariant::fromValue(SortKey::pair(6, QStringLiteral("000002")))},
        {7, COL_STATUS, D, none},
        {-1, COL_VENDOR, D, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " col " << c.col << " role " << c.role);
        const QVariant got = cell(c.row, c.col, c.role);
        // Validity is compared on its own first, so a cell that answers with an empty string where
        // it should have no data fails with a clear message.
        EXPECT_EQ(got.isValid(), c.want.isValid()) << got.toString().toStdString();
        if (c.want.isValid()) {
            EXPECT_EQ(got, c.want) << got.toString().toStdString();
        }
    }
    for (int col = 0; col < COLUMN_COUNT; ++col)
        EXPECT_EQ(model.headerData(col, Qt::Horizontal).toString(), QString::fromUtf8(COLUMNS[size_t(col)]));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(period_label(2026, 12), QStringLiteral("Dezember 2026"));
}

TEST_F(BelegeModel, FlagsOpenNoEditorOnPendingRowsOrTheStatusColumn) {
    bind();
    QTableView view;
    view.setModel(&model);
    view.show();
    for (int row = 0; row < model.rowCount(); ++row)
        for (int col = 0; col < COLUMN_COUNT; ++col) {
            // Receipts occupy rows 0 to 4. The status is decided by classification and is not
            // typed, so its column stays closed even there.
            const bool want = row < 5 && col != COL_STATUS;
            EXPECT_EQ(bool(model.flags(model.index(row, col)) & Qt::ItemIsEditable), want) << row << "," << col;
            EXPECT_TRUE(model.flags(model.index(row, col)) & Qt::ItemIsSelectable);
        }
    // Editors are created as children of the viewport, so finding no line edit there proves that
    // neither call opened one.
    view.edit(model.index(5, COL_VENDOR));
    view.edit(model.index(0, COL_STATUS));
    EXPECT_EQ(view.viewport()->findChild<QLineEdit*>(), nullptr);
    // setData can be called without asking flags() first, so it has to refuse the same cells by
    // itself. It also refuses any role but editing, here on a cell that is otherwise editable.
    EXPECT_FALSE(model.setData(model.index(5, COL_VENDOR), QStringLiteral("x")));
    EXPECT_FALSE(model.setData(model.index(0, COL_STATUS), QStringLiteral("ok")));
    EXPECT_FALSE(model.setData(model.index(0, COL_VENDOR), QStringLiteral("x"), Qt::DisplayRole));
}

// What a cell's rule wrote, in one text per column.
QString fields(const ReceiptEntry& e, int col) {
    switch (col) {
    // A date that is not set is written as null, to keep it apart from an empty text stored as a
    // date.
    case COL_DATE: return e.date_iso.value_or(QStringLiteral("null"));
    case COL_VENDOR: return e.vendor;
    case COL_GROSS: return float_repr_q(e.brutto);
    case COL_CUR:
        return e.currency + QLatin1Char('@') + float_repr_q(e.fx_rate) + QStringLiteral(" vat ") +
               float_repr_q(e.mwst_rate) + QLatin1Char('/') + QString::number(e.splits.size()) +
               QLatin1Char(' ') + e.review_reasons.filter(QStringLiteral("Kurs")).join(QLatin1Char(','));
    case COL_VAT: {
        QString s = float_repr_q(e.mwst_rate);
        for (const auto& p : e.splits) s += QLatin1Char(' ') + float_repr_q(p.amount) + '@' + float_repr_q(p.rate);
        return s;
    }
    // The account is included because choosing a category can set it: Reise brings 6640,
    // Verpflegung leaves it empty, and the vendor of row 1, already learned, keeps 6640 whatever
    // the category.
    case COL_CAT: return e.category + QLatin1Char('/') + e.account;
    case COL_ACCOUNT: return e.account;
    case COL_NOTE: return e.note;
    }
    return {};
}

struct TypeCase {
    // The text is borrowed, not copied, so a case built from a std::string needs that string to
    // outlive the table.
    const char* typed;
    int row;
    int col;
    bool taken;
    const char* want;  // fields() after the edit; unused when refused
};

// Opens the cell's editor in the view, replaces its text by typing and
// confirms with Enter.
void type_into(QTableView& view, const QModelIndex& index, const QString& text) {
    view.setCurrentIndex(index);
    view.edit(index);
    // The search takes the first line edit under the viewport, so there must not be another editor
    // open. Callers use a new view for each case.
    auto* line = view.viewport()->findChild<QLineEdit*>();
    // A failed assertion leaves only this helper, not the test that called it. It also requires
    // the function to return void.
    ASSERT_NE(line, nullptr);
    line->selectAll();
    // Deleting the selection first lets an empty text stand for a cleared cell, since nothing is
    // typed after it.
    QTest::keyClick(line, Qt::Key_Delete);
    if (!text.isEmpty()) QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    // On Enter the delegate only queues the commit, so that the editor can handle the key first.
    // Without running the event loop here the model would still hold the old value.
    QCoreApplication::processEvents();
}

TEST_F(BelegeModel, TypedEditsFollowTheColumnRules) {
    // Used through c_str() in the table, so it has to live as long as the loop below. With 309
    // nines the number is beyond the range of a double, which makes it a test of overflow while
    // parsing.
    const std::string digits309(309, '9');
    // Dates accept dots, slashes or dashes. A date without a year falls in 2026, a short year
    // counts from 2000 (26 gives 2026, 0 gives 2000), and row 1 keeps its time 14:30 when only the
    // day is typed. Amounts accept a comma or a point as decimal sign and apostrophes between
    // groups, but not both signs at once. The largest accepted gross is just below
    // 1'000'000'000'000. Clearing empties a date and a vendor and sets the gross to 0.0, but an
    // empty VAT rate is refused.
    const std::vector<TypeCase> cases = {
        {"5.3.26", 0, COL_DATE, true, "2026-03-05"},
        {"5/3/2026", 0, COL_DATE, true, "2026-03-05"},
        {"5-3-2026", 0, COL_DATE, true, "2026-03-05"},
        {" 5 . 3 ", 0, COL_DATE, true, "2026-03-05"},
        {"", 0, COL_DATE, true, "null"},
        {"06.03.2026", 1, COL_DATE, true, "2026-03-06T14:30"},
        {"2026-03-05", 0, COL_DATE, false, ""},
        {"31.02.2026", 0, COL_DATE, false, ""},
        {"15", 0, COL_DATE, false, ""},
        {"1.1.0", 0, COL_DATE, true, "2000-01-01"},
        {"1.1.10000", 0, COL_DATE, false, ""},
        {"", 0, COL_VENDOR, true, ""},
        {"1'234,50", 0, COL_GROSS, true, "1234.5"},
        {"2,555", 0, COL_GROSS, false, ""},  // a third decimal is refused, never rounded
        {"1,234.50", 0, COL_GROSS, false, ""},
        {"", 0, COL_GROSS, true, "0.0"},
        {"-20", 0, COL_GROSS, true, "-20.0"},
        {"12.50 CHF", 0, COL_GROSS, false, ""},
        {"1 234", 0, COL_GROSS, false, ""},
        {"1e3", 0, COL_GROSS, false, ""},
        {"nan", 0, COL_GROSS, false, ""},
        {"999'999'999'999,99", 0, COL_GROSS, true, "999999999999.99"},
        {"1'000'000'000'000", 0, COL_GROSS, false, ""},
        {digits309.c_str(), 0, COL_GROSS, false, ""},
        {"1000000000000", 1, COL_VAT, false, ""},
        {"7,7%", 1, COL_VAT, true, "7.7"},
        {"split", 0, COL_VAT, true, "-1.0 1234.5@8.1"},
        {"split", 1, COL_VAT, true, "-1.0 1000000.0@8.1 234567.891@2.6"},
        {"abc", 1, COL_VAT, false, ""},
        {"", 1, COL_VAT, false, ""},
        {"inf", 1, COL_VAT, false, ""},
        {"eur", 0, COL_CUR, true, "EUR@0.95 vat 0.0/0 Kurs für EUR eintragen"},
        {"chf", 1, COL_CUR, true, "@1.0 vat -1.0/2 "},
        {"EUR", 1, COL_CUR, true, "EUR@0.95 vat -1.0/2 "},
        {"Reise", 0, COL_CAT, true, "Reise/6640"},
        {"Andere", 1, COL_CAT, true, "Andere/6640"},  // learned vendor keeps its account
        {"Verpflegung", 0, COL_CAT, true, "Verpflegung/"},
        {"Notiz x", 4, COL_NOTE, true, "Notiz x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.typed << " into column " << c.col);
        // Edits write into the shared entries, so each case gets a new month. It has to be bound
        // before entry() is used, or the test would look at an object the model does not show.
        month = testing::belege_month();
        model.set_project(month, client);
        QTableView view;
        view.setModel(&model);
        view.show();
        const EntryPtr e = entry(c.row);
        // A planted warning that classification would not produce itself. Its disappearance shows
        // that the receipt was classified again.
        e->warnings = {QStringLiteral("veraltet")};
        const ReceiptEntry before = *e;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy edited(&model, &EntriesModel::edited);
        type_into(view, model.index(c.row, c.col), QString::fromUtf8(c.typed));
        if (!c.taken) {
            // A refused text must leave the entire receipt untouched, including the planted
            // warning, and must not announce a change.
            EXPECT_EQ(*e, before);
            EXPECT_EQ(changed.count(), 0);
            EXPECT_EQ(edited.count(), 0);
            continue;
        }
        EXPECT_EQ(fields(*e, c.col), QString::fromUtf8(c.want));
        // Only the fields reading's VAT doubts are about mark the receipt edited.
        EXPECT_EQ(e->user_edited, c.col == COL_GROSS || c.col == COL_VAT || c.col == COL_CUR) << c.col;
        EXPECT_FALSE(e->warnings.contains(QStringLiteral("veraltet")));  // re-classified
        ASSERT_EQ(changed.count(), 1);
        // The signal spans the row from the first column to the last, because one edit can alter
        // other cells as well, such as the account after a category or the status after
        // classification.
        EXPECT_EQ(changed[0][0].value<QModelIndex>(), model.index(c.row, 0));
        EXPECT_EQ(changed[0][1].value<QModelIndex>(), model.index(c.row, COL_NOTE));
        ASSERT_EQ(edited.count(), 1);
        EXPECT_EQ(edited[0][0].value<EntryPtr>(), e);
    }
    EXPECT_FALSE(QFile::exists(kunde_file()));  // nothing learned by these
}

TEST_F(BelegeModel, CreditNoteSurvivesOpeningAndLeavingItsGrossCell) {
    model.set_project(month, client);
    QTableView view;
    view.setModel(&model);
    view.show();
    // The cell displays a dash, but its editor must start from the stored amount. If it opened
    // empty, leaving it with Enter would count as a cleared gross and turn the credit of -50 into
    // 0.
    view.edit(model.index(3, COL_GROSS));
    auto* line = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("-50.00"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(entry(3)->brutto, -50.0);
    EXPECT_EQ(cell(3, COL_GROSS), QVariant(QStringLiteral("\u2014")));
}

TEST_F(BelegeModel, CurrencyTakesTheMonthsRateAndRateReasonsSurviveOtherEdits) {
    // In this mode the rate comes from the month, 0.93, and not the 0.95 that the typed cases get
    // under the fixture's own setting. As the rate is known, no reason to enter one is added. The
    // VAT rate still drops to 0.0.
    client->fx_mode = QStringLiteral("monat");
    model.set_project(month, client);
    ASSERT_TRUE(model.setData(model.index(0, COL_CUR), QStringLiteral("eur")));
    EXPECT_EQ(entry(0)->currency, "EUR");
    EXPECT_DOUBLE_EQ(entry(0)->fx_rate, 0.93);
    EXPECT_TRUE(entry(0)->review_reasons.filter(QStringLiteral("Kurs")).isEmpty());
    EXPECT_EQ(entry(0)->mwst_rate, 0.0);

    // A month without a configured rate: the stored rate and the reason,
    // which a later note edit keeps.
    month->month = 4;
    // Month and date are changed directly, without binding again; the next edit works with the
    // values it finds in the month at that moment.
    month->entries[0]->date_iso = QStringLiteral("2026-04-20");
    ASSERT_TRUE(model.setData(model.index(0, COL_CUR), QStringLiteral("GBP")));
    EXPECT_DOUBLE_EQ(entry(0)->fx_rate, 1.0);
    const QString reason = QStringLiteral("Kurs für GBP eintragen");
    EXPECT_TRUE(entry(0)->review_reasons.contains(reason));
    EXPECT_EQ(entry(0)->status, "review");
    ASSERT_TRUE(model.setData(model.index(0, COL_NOTE), QStringLiteral("Bahn")));
    // The note edit classifies the receipt again. Counting, instead of only looking for the
    // reason, catches a second copy being added as well as the first being lost.
    EXPECT_EQ(entry(0)->review_reasons.count(reason), 1);
    EXPECT_EQ(entry(0)->status, "review");
}

// Every cell edit decides the status again; the reasons of reading and
// filing stay through it, and only an edit of the field a reason is about
// ends it.
TEST_F(BelegeModel, EditsEndOnlyTheReasonsAboutTheirOwnField) {
    const QString vat = QStringLiteral("Mehrere MWST-Sätze ohne lesbare Beträge – Aufteilung prüfen");
    // The placeholder takes a list of doubtful figures joined by a comma and a space. Later edits
    // take single figures out of that list, so these texts have to match the stored ones exactly.
    const QString ocr = QStringLiteral("Texterkennung unsicher: %1 – bitte prüfen");
    const QString gross = QStringLiteral("Brutto 1234.50"), date = QStringLiteral("Datum 20.03.2026"),
                  cur = QStringLiteral("Währung CHF");
    // An empty set means that none of the eight edits ends the reason. The reasons about the VAT
    // end with a change of gross, rate or currency, those about moving to another month with a
    // change of date.
    const struct {
        const char* name;
        QString reason;
        std::set<int> ending;  // the columns whose edit ends it
    } kinds[] = {
        {"several", QStringLiteral("Mehrere Belege (2) in einer PDF"), {}},
        {"empty", QStringLiteral("PDF leer oder nicht lesbar"), {}},
        {"error", QStringLiteral("Fehler beim Lesen: kaputt"), {}},
        {"closed", QStringLiteral("Februar 2026 ist abgeschlossen – nicht automatisch verschoben"), {COL_DATE}},
        {"unopened", QStringLiteral("Februar 2026 konnte nicht geöffnet werden – nicht automatisch verschoben"),
         {COL_DATE}},
        {"VAT note", vat, {COL_GROSS, COL_VAT, COL_CUR}},
        {"estimated rate", QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen"),
         {COL_GROSS, COL_VAT, COL_CUR}},
    };
    // Gross and currency repeat what row 0 already holds. Confirming a value must therefore count
    // as an edit, even though the figure stays the same.
    const std::pair<int, const char*> edits[] = {
        {COL_VENDOR, "Migros AG"}, {COL_NOTE, "Znüni"},   {COL_CAT, "Verpflegung"}, {COL_ACCOUNT, "6500"},
        {COL_DATE, "21.03.2026"},  {COL_GROSS, "1234.50"}, {COL_VAT, "2.6"},          {COL_CUR, "CHF"},
    };
    for (const auto& kind : kinds) {
        for (const auto& [col, typed] : edits) {
            SCOPED_TRACE(std::string(kind.name) + " / column " + std::to_string(col));
            month = testing::belege_month();
            model.set_project(month, client);
            const EntryPtr e = entry(0);
            e->status = QStringLiteral("review");
            e->review_reasons = {kind.reason};
            // The two VAT reasons need matching data on the receipt: the first is also stored as
            // its VAT note, the second belongs to a guessed rate. A reason text alone would
            // describe a state that does not fit the rest of the receipt.
            if (kind.reason == vat) e->vat_note = vat;
            if (kind.reason.startsWith(QStringLiteral("MWST-Satz nicht"))) {
                e->mwst_rate = 2.6;
                e->vat_source = QStringLiteral("guess");
            }
            ASSERT_TRUE(model.setData(model.index(0, col), QString::fromUtf8(typed)));
            const bool ends = kind.ending.count(col) != 0;
            // With its only reason ended, the receipt goes back to ok in the same edit. Otherwise
            // the reason stays word for word and keeps it in review.
            EXPECT_EQ(e->review_reasons, ends ? QStringList() : QStringList{kind.reason});
            EXPECT_EQ(e->status, ends ? "ok" : "review");
        }
    }
    // A doubt reason, of OCR or of a text layer that contradicts itself,
    // loses the figure whose field is edited, also when the same value is
    // entered again.
    for (const QString& doubt : {ocr, QStringLiteral("Beleg widerspricht sich: %1 – bitte prüfen")}) {
        for (const auto& [col, typed] : edits) {
            SCOPED_TRACE(doubt.left(12).toStdString() + " / column " + std::to_string(col));
            month = testing::belege_month();
            model.set_project(month, client);
            const EntryPtr e = entry(0);
            e->status = QStringLiteral("review");
            e->review_reasons = {doubt.arg(QStringList{gross, date, cur}.join(QStringLiteral(", ")))};
            // The table above holds a different date, so the date is replaced by the one already
            // stored. This makes the date column test a plain confirmation too.
            const QString again = col == COL_DATE ? QStringLiteral("20.03.2026") : QString::fromUtf8(typed);
            ASSERT_TRUE(model.setData(model.index(0, col), again));
            // An edit of the gross leaves "Datum 20.03.2026, Währung CHF"; an edit of the VAT
            // rate, the vendor or the note leaves the three figures as they are. Something
            // doubtful remains in each case, so the status stays review.
            QStringList left{gross, date, cur};
            if (col == COL_GROSS) left.removeOne(gross);
            if (col == COL_DATE) left.removeOne(date);
            if (col == COL_CUR) left.removeOne(cur);
            EXPECT_EQ(e->review_reasons, QStringList{doubt.arg(left.join(QStringLiteral(", ")))});
            EXPECT_EQ(e->status, "review");
        }
        // The last figure confirmed ends the reason.
        const EntryPtr e = entry(0);
        // The month from the last pass of the loop is still bound. Its reasons are replaced by one
        // naming a single figure, so that confirming the date leaves nothing in doubt.
        e->review_reasons = {doubt.arg(date)};
        ASSERT_TRUE(model.setData(model.index(0, COL_DATE), QStringLiteral("20.03.2026")));
        EXPECT_EQ(e->review_reasons, QStringList());
        EXPECT_EQ(e->status, "ok");
    }
}

TEST_F(BelegeModel, AccountLearningForTheCompany) {
    auto employee = std::make_shared<Employee>();
    employee->id = QStringLiteral("anna");
    employee->name = QStringLiteral("Anna");
    employee->folder = tmp.filePath(QStringLiteral("kunden/acme/mitarbeitende/anna"));
    // The employee is bound in place of the company and only points to it. A learned account
    // belongs to the company, so the company's file is written and the employee's is not.
    employee->company = client;
    model.set_project(month, employee);

    ASSERT_TRUE(model.setData(model.index(0, COL_ACCOUNT), QStringLiteral("6500")));
    EXPECT_EQ(entry(0)->account, "6500");
    EXPECT_EQ(client->vendor_map.value(QStringLiteral("Migros")), "6500");
    // Loading from disk into a new object proves that the choice was saved, and not merely kept in
    // the map in memory.
    const auto saved = Client::load(tmp.filePath(QStringLiteral("kunden/acme")));
    EXPECT_EQ(saved->vendor_map.value(QStringLiteral("Migros")), "6500");
    EXPECT_FALSE(QFile::exists(employee->file()));

    // Nothing learned: no account, an empty vendor, a placeholder vendor,
    // single-account mode.
    QFile::remove(kunde_file());
    // The company file was removed just above, so any further learning would show by bringing it
    // back.
    ASSERT_TRUE(model.setData(model.index(1, COL_ACCOUNT), QString()));
    EXPECT_EQ(entry(1)->account, "");
    entry(2)->vendor.clear();
    ASSERT_TRUE(model.setData(model.index(2, COL_ACCOUNT), QStringLiteral("6640")));
    entry(4)->vendor = QStringLiteral("Unbekannt");
    ASSERT_TRUE(model.setData(model.index(4, COL_ACCOUNT), QStringLiteral("6640")));
    // This mode is switched on last. Had it been set earlier, the cases before it would learn
    // nothing for this reason alone and prove nothing about empty accounts or vendors.
    client->single_account = QStringLiteral("6000");
    ASSERT_TRUE(model.setData(model.index(3, COL_ACCOUNT), QStringLiteral("6640")));
    EXPECT_EQ(entry(3)->account, "6640");
    EXPECT_FALSE(QFile::exists(kunde_file()));
    // The map in memory is checked as well as the file, because a vendor could be remembered
    // without having been saved.
    EXPECT_EQ(client->vendor_map.size(), 2u);
    EXPECT_FALSE(client->vendor_map.find(QStringLiteral("Unbekannt")));
}

TEST_F(BelegeModel, BlockedCompanyFileFinishesTheEditAndReportsOnce) {
    // A directory of that name makes the write fail whatever rights the test runs with, which
    // changing file permissions would not guarantee.
    ASSERT_TRUE(QDir().mkpath(kunde_file()));  // a directory where the file must go
    QStringList boxes;
    // Replaces the message box, which would otherwise wait for someone to close it. The
    // replacement refers to the local list, so the old box has to be put back before the test
    // ends; the check in between is an EXPECT so that execution reaches that line.
    auto old_box = set_critical_box([&](const QString&, const QString& text) { boxes << text; });
    model.set_project(month, client);
    QSignalSpy edited(&model, &EntriesModel::edited);
    entry(0)->warnings = {QStringLiteral("veraltet")};
    EXPECT_TRUE(model.setData(model.index(0, COL_ACCOUNT), QStringLiteral("6500")));
    set_critical_box(old_box);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(entry(0)->account, "6500");
    EXPECT_FALSE(entry(0)->user_edited);  // an account settles no VAT doubt
    EXPECT_FALSE(entry(0)->warnings.contains(QStringLiteral("veraltet")));  // re-classified
    EXPECT_EQ(edited.count(), 1);
    // The account is kept in memory although the file could not be written, so the choice holds
    // for the rest of the session.
    EXPECT_EQ(client->vendor_map.value(QStringLiteral("Migros")), "6500");
}

// --- the drop-down editor -------------------------------------------------

class DropDown : public BelegeModel {
protected:
    void SetUp() override {
        // The base fixture creates the company and the month, so it has to run before they are
        // bound. Pending files are not added here, and the table has only the five receipt rows.
        BelegeModel::SetUp();
        model.set_project(month, client);
        view.setModel(&model);
        // A view does not take ownership of its delegates. They are members of this fixture and
        // have to outlive the view.
        view.setItemDelegateForColumn(COL_ACCOUNT, &accounts);
        view.setItemDelegateForColumn(COL_CUR, &currencies);
        view.setItemDelegateForColumn(COL_CAT, &categories);
        view.resize(900, 400);
        view.show();
    }
    QComboBox* open(int row, int col) {
        // A closed editor is only marked for deletion and stays a child of the viewport until
        // these events are delivered. Without this step the search at the end could return the
        // previous box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the last editor
        view.setCurrentIndex(model.index(row, col));
        view.edit(model.index(row, col));
        QCoreApplication::processEvents();
        return view.viewport()->findChild<QComboBox*>();
    }
    // Clicks the item in the open list as a user would, since setting the index from code does not
    // count as a choice made by the user. The list must be showing, and the rectangle is in the
    // coordinates of its viewport, which is therefore the widget clicked.
    void choose(QComboBox* box, int i) {
        QAbstractItemView* list = box->view();
        const QRect r = list->visualRect(list->model()->index(i, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }

    // Read by the category delegate through its function, so a test can extend the list while the
    // view is in use.
    ComboItems category_list{{QStringLiteral("Reise"), QStringLiteral("Reise")},
                             {QStringLiteral("Verpflegung"), QStringLiteral("Verpflegung")}};
    // The function captures this and reads the company when it is called. That is needed because
    // the members are built before SetUp has created the company.
    ComboDelegate accounts{[this] { return account_items(client); }};
    ComboDelegate currencies{[] { return ComboItems{{QStringLiteral("CHF"), QStringLiteral("CHF")},
                                                   {QStringLiteral("EUR"), QStringLiteral("EUR")}}; },
                             true};
    ComboDelegate categories{[this] { return category_list; }};
    // Declared last so that it is destroyed first, ahead of the delegates above and the model in
    // the base class that it still points to.
    QTableView view;
};

TEST_F(DropDown, ChoiceWritesTheValueAndCloses) {
    QSignalSpy edited(&model, &EntriesModel::edited);
    QComboBox* box = open(1, COL_ACCOUNT);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->view()->isVisible());
    EXPECT_EQ(box->currentText(), QStringLiteral("6640 Reisespesen"));
    // Item 0 stands for no account, 1 is 6640 and 2 is 6500.
    choose(box, 2);
    EXPECT_EQ(entry(1)->account, "6500");
    // Exactly one signal: closing the editor after a choice must not commit the value a second
    // time.
    EXPECT_EQ(edited.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.viewport()->findChild<QComboBox*>(), nullptr);

    // The entry already current is a choice too.
    box = open(1, COL_ACCOUNT);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentIndex(), 2);
    // Picking the item that is already current changes no index, yet it must still write the value
    // and close the editor, as the second edited signal shows.
    choose(box, 2);
    EXPECT_EQ(edited.count(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.viewport()->findChild<QComboBox*>(), nullptr);
}

TEST_F(DropDown, UnmatchedValueOpensTheListAndLeavingWritesNothing) {
    QSignalSpy edited(&model, &EntriesModel::edited);
    // This category is not in the fixture's list, so the editor for row 0 has nothing to select.
    entry(0)->category = QStringLiteral("Alt");
    for (int row : {3, 0}) {  // account missing from the chart; category no longer configured
        SCOPED_TRACE(row);
        const int col = row == 3 ? COL_ACCOUNT : COL_CAT;
        const ReceiptEntry before = *entry(row);
        QComboBox* box = open(row, col);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->view()->isVisible());
        EXPECT_EQ(box->currentIndex(), -1);
        // Only the list is closed here; the editor itself stays open until the current cell
        // changes.
        box->hidePopup();
        view.setCurrentIndex(model.index(4, COL_NOTE));  // leaving the cell commits
        QCoreApplication::processEvents();
        // With no item selected the editor has nothing to write. If it wrote an empty value
        // instead, merely visiting the cell would erase account 9999 or the old category.
        EXPECT_EQ(*entry(row), before);
    }
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(DropDown, EnterInAnEditableOneKeepsTheTypedCode) {
    QComboBox* box = open(0, COL_CUR);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("CHF"));
    // The list opens together with the editor and has to be closed before text can be typed into
    // the line.
    box->hidePopup();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("sek"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(entry(0)->currency, "SEK");
    // By default an editable QComboBox adds a text confirmed with Enter to its own list. The typed
    // code belongs in the cell only, where it arrives in capitals, so the list keeps its two
    // items.
    EXPECT_EQ(box->count(), 2);
}

TEST_F(DropDown, ItemsAddedLaterShowInTheNextEditor) {
    QComboBox* box = open(0, COL_CAT);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 2);
    box->hidePopup();
    view.setCurrentIndex(model.index(4, COL_NOTE));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Repeats an existing item on purpose: the next editor shows four items, so duplicates are
    // listed as they come and are not merged.
    category_list.push_back({QStringLiteral("Verpflegung"), QStringLiteral("Verpflegung")});
    category_list.push_back({QStringLiteral("Bücher"), QStringLiteral("Bücher")});
    box = open(0, COL_CAT);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 4);
    choose(box, 3);
    EXPECT_EQ(entry(0)->category, QStringLiteral("Bücher"));
}

// An index of -1 stands for no selected item. The text can still be filled then, because an
// editable box shows a value that its list does not contain.
struct EditorCase {
    const char* name;
    QVariant cell;
    bool editable;
    int want_index;
    QString want_text;
    QVariant written;  // what leaving the editor writes; invalid: nothing
};

// Drives the delegate by hand on a small standard model, without a view, in the order a view would
// use: create the editor, load the cell, write back.
TEST(ComboDelegateAlone, StartsFromTheCellValue) {
    const ComboItems items{{QStringLiteral("8.1%"), QStringLiteral("8.1")},
                           {QStringLiteral("Zehn"), 10},
                           {QStringLiteral("split"), QStringLiteral("split")}};
    // A cell can match an item by value or by label. The cell "Zehn" selects item 1 and is written
    // back as the number 10, so a label is replaced by its value. With no match, a plain box
    // writes nothing, while an editable one returns its text unless that is empty.
    const std::vector<EditorCase> cases = {
        {"value equals data", QStringLiteral("8.1"), false, 0, QStringLiteral("8.1%"), QStringLiteral("8.1")},
        {"number data", 10, false, 1, QStringLiteral("Zehn"), 10},
        {"value equals label", QStringLiteral("Zehn"), false, 1, QStringLiteral("Zehn"), 10},
        {"no match, plain", QStringLiteral("7.7"), false, -1, QString(), QVariant()},
        {"no match, editable", QStringLiteral("7.7"), true, -1, QStringLiteral("7.7"), QStringLiteral("7.7")},
        {"empty, editable", QString(), true, -1, QString(), QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), c.cell, Qt::EditRole);
        ComboDelegate delegate([&] { return items; }, c.editable);
        // Declared before the editor, which is its child widget. The editor is then destroyed
        // first and takes itself out of the parent; in the opposite order it would be deleted
        // twice.
        QWidget parent;
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, {}, model.index(0, 0)));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->count(), 3);
        EXPECT_EQ(box->isEditable(), c.editable);
        delegate.setEditorData(box, model.index(0, 0));
        EXPECT_EQ(box->currentIndex(), c.want_index);
        EXPECT_EQ(box->currentText(), c.want_text);
        const QString untouched = QStringLiteral("unberührt");
        // The cell is overwritten with a marker before the write-back. If the marker survives,
        // nothing was written; with the old value in place that could not be told from writing the
        // same value again.
        model.setData(model.index(0, 0), untouched, Qt::EditRole);
        delegate.setModelData(box, &model, model.index(0, 0));
        EXPECT_EQ(model.index(0, 0).data(Qt::EditRole), c.written.isValid() ? c.written : QVariant(untouched));
    }
}

// --- filter and sort ------------------------------------------------------

std::vector<int> shown_rows(const ProxyModel& proxy) {
    std::vector<int> rows;
    // Gives source row numbers in the order shown, so one comparison covers both which rows pass
    // the filter and how they are sorted.
    for (int i = 0; i < proxy.rowCount(); ++i) rows.push_back(proxy.mapToSource(proxy.index(i, 0)).row());
    return rows;
}

struct FilterCase {
    const char* text;
    const char* status;
    std::vector<int> rows;  // model rows shown, pending rows 5 and 6 always
};

TEST_F(BelegeModel, FilterTable) {
    bind();
    // Written past the model, so no signal tells anyone about it. That is why both changes come
    // before the proxy is attached.
    entry(4)->account = QStringLiteral("6500");
    entry(0)->category = QStringLiteral("Essen");
    ProxyModel proxy;
    proxy.setSourceModel(&model);
    // The search ignores case and outer spaces and looks for the text anywhere, so 2.5 finds
    // 12.50. Amounts are searched in the form 1234.50, which is why the grouped form and a decimal
    // comma find nothing. Vendor and category are joined by a space, as "migros ess" shows. Text
    // and status must both fit: "von hand" with ok leaves only the pending files.
    const std::vector<FilterCase> cases = {
        {"", "", {0, 1, 2, 3, 4, 5, 6}},
        {"   ", "", {0, 1, 2, 3, 4, 5, 6}},
        {"", "ok", {0, 3, 5, 6}},
        {"", "weird", {4, 5, 6}},
        {"12.50", "", {4, 5, 6}},
        {"2.5", "", {4, 5, 6}},
        {"12,50", "", {5, 6}},
        {"1'234.50", "", {5, 6}},
        {"1234.50", "", {0, 5, 6}},
        {"6500", "", {4, 5, 6}},
        {"büromaterial", "", {5, 6}},  // account names are not searched
        {"  MIGROS ", "", {0, 5, 6}},
        {"migros ess", "", {0, 5, 6}},  // across vendor and category
        {"hoher betrag", "", {5, 6}},   // warnings are not searched
        {"eur", "", {5, 6}},            // nor the currency
        {"2026", "", {5, 6}},           // nor the date
        {"adler.pdf", "", {1, 5, 6}},
        {"von hand", "ok", {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" / " << c.status);
        proxy.set_filter(QString::fromUtf8(c.text), QString::fromUtf8(c.status));
        EXPECT_EQ(shown_rows(proxy), c.rows);
    }
    EXPECT_EQ(proxy.filter_text(), QStringLiteral("von hand"));
}

// A choice of row lets the held receipt go only when it ends, so the rows
// stand still while the view makes it; a receipt chosen back stays held.
TEST_F(BelegeModel, AChoiceOfRowLetsTheHeldReceiptGoWhenItEnds) {
    bind();
    ProxyModel proxy;
    proxy.setSourceModel(&model);
    // Fatal mode aborts at the first broken model rule, so the hold and release steps below are
    // checked for correct row signals as they happen.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QItemSelectionModel selection(&proxy);
    // Connects the proxy to the selection, so that it learns when the current row leaves the held
    // receipt.
    proxy.release_on_leaving(&selection);
    proxy.set_filter(QString(), QStringLiteral("review"));
    // Looks the row up anew at each use, because its place in the proxy shifts when others come or
    // go. A row that is filtered out gives an invalid index.
    const auto row_of = [&](int i) { return proxy.mapFromSource(model.index(i, 0)); };
    const EntryPtr held = entry(1);
    selection.setCurrentIndex(row_of(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The proxy is given a bare pointer here; the local shared pointer keeps the receipt alive
    // throughout the test.
    proxy.hold(held.get());
    held->status = QStringLiteral("ok");
    // The receipt is now ok and no longer fits the review filter. The refresh makes the proxy
    // decide about the row again, and only the hold keeps it visible.
    model.refresh_row(held);
    ASSERT_TRUE(row_of(1).isValid()) << "held";

    proxy.begin_choice();
    // Choices can be nested. Only the end of the outer one may release the receipt, and end_choice
    // returns true just when that happens.
    proxy.begin_choice();
    selection.setCurrentIndex(row_of(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(row_of(1).isValid()) << "still there while the choice is made";
    EXPECT_FALSE(proxy.end_choice()) << "the inner choice";
    EXPECT_TRUE(row_of(1).isValid());
    EXPECT_TRUE(proxy.end_choice());
    EXPECT_FALSE(row_of(1).isValid());
    EXPECT_EQ(proxy.held(), nullptr);
    // Receipt 2 moves up from the second shown row to the first when the held one goes. Current
    // index and selection have to move with it and must not jump to a neighbour.
    EXPECT_EQ(selection.currentIndex(), row_of(2));
    EXPECT_EQ(selection.selectedRows(), QModelIndexList{row_of(2)});

    // Chosen away and back within one choice.
    proxy.set_filter(QString(), QString());
    // The status filter was cleared first, because the receipt is ok by now and would not be shown
    // under review.
    selection.setCurrentIndex(row_of(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    proxy.hold(held.get());
    proxy.begin_choice();
    selection.setCurrentIndex(row_of(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection.setCurrentIndex(row_of(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // What counts is the current row at the end of the choice, not the rows passed on the way, so
    // the hold remains.
    EXPECT_FALSE(proxy.end_choice());
    EXPECT_EQ(proxy.held(), held.get());
    // Outside a choice, leaving it lets it go at once.
    selection.setCurrentIndex(row_of(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(proxy.held(), nullptr);
    EXPECT_FALSE(proxy.end_choice()) << "no choice open";
}

struct SortCase {
    int col;
    Qt::SortOrder order;
    std::vector<int> rows;
};

TEST_F(BelegeModel, SortTable) {
    // Equal keys: rows 0 and 5 share the date, vendor and gross of the
    // first; a second waiting file stands after the reading one.
    auto same = std::make_shared<ReceiptEntry>(*entry(0));
    // Its own file name marks the copy as another receipt; date, vendor and gross stay equal to
    // those of row 0.
    same->source_path = QStringLiteral("/belege/same.pdf");
    // Added to the month before binding, so it becomes row 5 and the three pending files move to
    // rows 6, 7 and 8.
    month->entries.push_back(same);
    auto p2 = pending("000003", "/in/drei.pdf");
    model.set_project(month, client);
    model.add_pending({p0, p1, p2});
    ProxyModel proxy;
    proxy.setSourceModel(&model);
    // Rows 0 and 5 have equal keys and keep the order 0, 5 in both directions, so descending is
    // not simply the ascending list reversed. Pending files stand below the receipts when
    // ascending and above them when descending, except by status, where the unknown status of row
    // 4 goes beyond them. Among themselves they sort by rank and key: reading (7) before waiting
    // (6, then 8).
    const std::vector<SortCase> cases = {
        // ok by date (2026-03-11 credit, 2026-03-20 twice), review by date then undated, reading, waiting, unknown
        {COL_STATUS, Qt::AscendingOrder, {3, 0, 5, 1, 2, 7, 6, 8, 4}},
        {COL_STATUS, Qt::DescendingOrder, {4, 8, 6, 7, 2, 1, 0, 5, 3}},
        {COL_DATE, Qt::AscendingOrder, {1, 3, 4, 0, 5, 2, 7, 6, 8}},
        {COL_DATE, Qt::DescendingOrder, {8, 6, 7, 2, 0, 5, 3, 4, 1}},
        {COL_GROSS, Qt::AscendingOrder, {3, 2, 4, 0, 5, 1, 7, 6, 8}},
        {COL_GROSS, Qt::DescendingOrder, {8, 6, 7, 1, 0, 5, 4, 2, 3}},
        {COL_VENDOR, Qt::AscendingOrder, {3, 1, 2, 0, 5, 4, 7, 6, 8}},
        {COL_VENDOR, Qt::DescendingOrder, {8, 6, 7, 4, 0, 5, 2, 1, 3}},
        {COL_CUR, Qt::AscendingOrder, {0, 2, 3, 4, 5, 1, 7, 6, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << c.col << " order " << c.order);
        proxy.sort(c.col, c.order);
        EXPECT_EQ(shown_rows(proxy), c.rows);
    }
    // A time of day sorts after the same date without one.
    entry(3)->date_iso = QStringLiteral("2026-03-20T08:00");
    // The date was changed without a signal from the model, so this sort is what brings it into
    // the order. Row 3 then stands behind rows 0 and 5, which have the same day without a time,
    // and ahead of row 2, which has no date.
    proxy.sort(COL_DATE, Qt::AscendingOrder);
    EXPECT_EQ(shown_rows(proxy), (std::vector<int>{1, 4, 0, 5, 3, 2, 7, 6, 8}));
}

// A sorted table keeps its order through edits, new and removed rows
// without being sorted again: after each change it shows what a fresh sort
// of the same rows shows.
TEST_F(BelegeModel, SortedTableFollowsEditsOfDateAndGross) {
    bind();
    ProxyModel kept;
    kept.setSourceModel(&model);
    // Builds a new proxy that has nothing stored from earlier states and sorts it once. Its result
    // is the reference for the proxy that lived through the changes.
    const auto fresh = [&](int column) {
        ProxyModel p;
        p.setSourceModel(&model);
        p.sort(column, Qt::AscendingOrder);
        return shown_rows(p);
    };
    struct Step {
        const char* what;
        int column;
        std::function<void()> change;
    };
    // The steps share one month and build on each other, so their order is part of the test. Row 3
    // is first raised above most amounts and then lowered to 0.5; row 2 has no date until the
    // third step gives it one.
    const std::vector<Step> steps = {
        {"gross raised", COL_GROSS, [&] { ASSERT_TRUE(model.setData(model.index(3, COL_GROSS), "99999")); }},
        {"gross lowered", COL_GROSS, [&] { ASSERT_TRUE(model.setData(model.index(3, COL_GROSS), "0.5")); }},
        {"date moved back", COL_DATE, [&] { ASSERT_TRUE(model.setData(model.index(2, COL_DATE), "1.1.2026")); }},
        {"date moved ahead", COL_DATE, [&] { ASSERT_TRUE(model.setData(model.index(1, COL_DATE), "31.12.2026")); }},
        {"receipt added", COL_DATE,
         [&] {
             // Dated 1 February, the copy belongs between 1 January of row 2 and the receipts of
             // March, so it has to be sorted into the middle although the model appends it behind
             // the other receipts.
             auto e = std::make_shared<ReceiptEntry>(*entry(0));
             e->date_iso = QStringLiteral("2026-02-01");
             model.append_entry(e);
         }},
        {"receipt removed", COL_GROSS, [&] { model.remove_entries({entry(0)}); }},
        {"file read", COL_GROSS, [&] { model.remove_pending(p0); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Sorted before the change and not after it, so a correct order afterwards can only come
        // from the proxy reacting to the model's signals.
        kept.sort(step.column, Qt::AscendingOrder);
        const std::vector<int> before = shown_rows(kept);
        step.change();
        EXPECT_EQ(shown_rows(kept), fresh(step.column));
        EXPECT_NE(shown_rows(kept), before) << "the step changes what is shown";
    }
}

// The search texts and sort ranks a proxy keeps follow edits: after each
// change, and after the filter is set anew, it shows what a fresh proxy with
// the same filter and sort shows.
TEST_F(BelegeModel, KeptSearchTextsAndRanksFollowEdits) {
    bind();
    ProxyModel kept;
    kept.setSourceModel(&model);
    // Sorting by vendor while searching means that a renamed vendor has to update both the search
    // text and the sort rank of its row.
    kept.sort(COL_VENDOR, Qt::AscendingOrder);
    const auto fresh = [&](const QString& text) {
        ProxyModel p;
        p.setSourceModel(&model);
        p.sort(COL_VENDOR, Qt::AscendingOrder);
        p.set_filter(text, {});
        return shown_rows(p);
    };
    struct Step {
        const char* what;
        const char* filter;
        std::function<void()> change;
    };
    // Each step starts from what the earlier ones left behind. The first brings row 2 into the
    // search for "zz", the second takes the same receipt out again.
    const std::vector<Step> steps = {
        {"vendor renamed into the search", "zz", [&] { ASSERT_TRUE(model.setData(model.index(2, COL_VENDOR), "Zz Kiosk")); }},
        {"vendor renamed out of it", "zz kiosk", [&] { ASSERT_TRUE(model.setData(model.index(2, COL_VENDOR), "Aa Laden")); }},
        {"gross typed", "77.70", [&] { ASSERT_TRUE(model.setData(model.index(0, COL_GROSS), "77.70")); }},
        {"note typed", "notiz", [&] { ASSERT_TRUE(model.setData(model.index(4, COL_NOTE), "Notiz")); }},
        {"receipt added", "coop", [&] {
             auto e = std::make_shared<ReceiptEntry>(*entry(3));
             e->vendor = QStringLiteral("Coop Bahnhof");
             model.append_entry(e);
         }},
        {"receipt removed", "coop", [&] { model.remove_entries({entry(3)}); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QString text = QString::fromUtf8(step.filter);
        kept.set_filter(text, {});
        const std::vector<int> before = shown_rows(kept);
        step.change();
        EXPECT_EQ(shown_rows(kept), fresh(text));
        EXPECT_NE(shown_rows(kept), before) << "the step changes what is shown";
        // Lifting the filter brings back rows that were hidden during the change, which shows
        // whether their sort rank was kept up to date. Setting it again below checks the stored
        // search texts.
        kept.set_filter({}, {});
        EXPECT_EQ(shown_rows(kept), fresh({}));
        kept.set_filter(text, {});
        EXPECT_EQ(shown_rows(kept), fresh(text));
    }
}

// An edit that makes a receipt the twin of another gives both the duplicate
// warning and repaints the other's row too; the edit that parts them takes
// it back from both.
TEST_F(BelegeModel, EditsGiveTheirTwinsTheDuplicateWarning) {
    bind();
    const QString dup = QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie '%1'");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Reads only the top row of each signal, which is enough because an edit announces single
    // rows. It also empties the spy, so each call reports just the rows changed since the last
    // one.
    const auto rows_changed = [&] {
        std::set<int> rows;
        for (const auto& args : changed) rows.insert(args[0].value<QModelIndex>().row());
        changed.clear();
        return rows;
    };
    // Coop -50 on the 11th beside Odd 12.50 on the 11th.
    ASSERT_TRUE(model.setData(model.index(3, COL_VENDOR), "ODD"));
    // The vendors now match regardless of case and the dates are the same, but -50 and 12.50 still
    // differ. There is no duplicate yet, and row 4 is left alone.
    EXPECT_EQ(rows_changed(), std::set<int>{3});
    // With the gross equal as well, the two become twins. Each warning names the file of the other
    // receipt, and both rows have to be repainted although only row 3 was edited.
    ASSERT_TRUE(model.setData(model.index(3, COL_GROSS), "12.50"));
    EXPECT_TRUE(entry(3)->warnings.contains(dup.arg("odd.pdf")));
    EXPECT_TRUE(entry(4)->warnings.contains(dup.arg("coop.pdf")));
    EXPECT_EQ(rows_changed(), (std::set<int>{3, 4}));
    ASSERT_TRUE(model.setData(model.index(3, COL_DATE), "12.3.2026"));
    EXPECT_FALSE(entry(3)->warnings.contains(dup.arg("odd.pdf")));
    EXPECT_FALSE(entry(4)->warnings.contains(dup.arg("coop.pdf")));
    EXPECT_EQ(rows_changed(), (std::set<int>{3, 4}));
    // Found again through the list as it stands after a row went.
    model.remove_entries({entry(0)});
    // After the removal the Coop receipt is row 2 and the Odd one row 3. Moving the date back to
    // the 11th makes them twins again, and the repaint has to reach the new row numbers and not
    // the former 3 and 4.
    ASSERT_TRUE(model.setData(model.index(2, COL_DATE), "11.3.2026"));
    EXPECT_TRUE(entry(3)->warnings.contains(dup.arg("coop.pdf")));
    EXPECT_EQ(rows_changed(), (std::set<int>{2, 3}));
}

TEST(SortKeyOrder, KindsAndTextForms) {
    // The number of a pair decides before its text, so rank 1 comes first even though "9999" is
    // the larger text.
    EXPECT_TRUE(SortKey::pair(1, "9999") < SortKey::pair(2, "0000"));
    EXPECT_TRUE(SortKey::pair(1, "2026-03-01") < SortKey::pair(1, "9999"));
    EXPECT_TRUE(SortKey::of_text("") < SortKey::of_text("a"));
    // A text that continues another sorts behind it, which puts a date with a time after the same
    // date without one.
    EXPECT_TRUE(SortKey::of_text("2026-03-20") < SortKey::of_text("2026-03-20T08:00"));
    EXPECT_TRUE(SortKey::of_number(-50) < SortKey::of_number(2.5));
    EXPECT_TRUE(SortKey::of_text("zürich") < SortKey::pair(0, "000001"));  // pending after receipt texts
    EXPECT_TRUE(SortKey::of_number(1e9) < SortKey::pair(0, "000001"));
    EXPECT_FALSE(SortKey::pair(7, "000001") < SortKey::of_text("zürich"));
}

// --- item lists -------------------------------------------------------------

TEST(ItemLists, FollowTheSettingsAndTheChart) {
    // The settings are shared and handed out by reference, so both lists are kept aside and put
    // back after the cases that change them.
    Config& cfg = get_config();
    const auto saved_rates = cfg.mwst_rates;
    const auto saved_currencies = cfg.currencies;
    cfg.mwst_rates = {8.1, 3.8, 2.6, 0.0, 10.0};
    cfg.currencies = {};
    const ComboItems vat = vat_items();
    // Five rates and the closing split item. Rates are written without needless decimals, so 0.0
    // becomes 0% and 10.0 becomes 10%.
    ASSERT_EQ(vat.size(), 6u);
    EXPECT_EQ(vat[0], (ComboItem{QStringLiteral("8.1%"), QStringLiteral("8.1")}));
    EXPECT_EQ(vat[3], (ComboItem{QStringLiteral("0%"), QStringLiteral("0")}));
    EXPECT_EQ(vat[4], (ComboItem{QStringLiteral("10%"), QStringLiteral("10")}));
    EXPECT_EQ(vat[5], (ComboItem{QStringLiteral("split"), QStringLiteral("split")}));
    EXPECT_TRUE(currency_items().empty());
    cfg.currencies = {QStringLiteral("CHF"), QStringLiteral("EUR")};
    EXPECT_EQ(currency_items(), (ComboItems{{"CHF", "CHF"}, {"EUR", "EUR"}}));
    cfg.mwst_rates = saved_rates;
    cfg.currencies = saved_currencies;
    EXPECT_EQ(category_items().size(), size_t(cfg.categories.size()));

    // Without a company the list still offers the choice of no account, whose value is an empty
    // string.
    const ComboItems none = account_items(nullptr);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], (ComboItem{QStringLiteral("(kein Konto)"), QString()}));
    auto company = testing::belege_company(QStringLiteral("/nirgends"));
    auto employee = std::make_shared<Employee>();
    employee->company = company;
    // The employee has no chart of accounts; the list comes from the company behind it, with the
    // two accounts following the item for no account.
    const ComboItems chart = account_items(employee);
    ASSERT_EQ(chart.size(), 3u);
    EXPECT_EQ(chart[1], (ComboItem{QStringLiteral("6640 Reisespesen"), QStringLiteral("6640")}));

    // The values are the model's edit texts of their columns.
    EntriesModel model;
    auto month = testing::belege_month();
    model.set_project(month, company);
    // The delegate finds the current item by comparing these values with the cell's edit text, so
    // both must be spelled alike. The check relies on 8.1, the rate of row 0, being the first
    // configured rate once the settings have been put back.
    EXPECT_EQ(QVariant(vat_items()[0].value), model.index(0, COL_VAT).data(Qt::EditRole));
    EXPECT_EQ(chart[1].value, model.index(1, COL_ACCOUNT).data(Qt::EditRole));
}

}  // namespace
}  // namespace belvaro::ui
