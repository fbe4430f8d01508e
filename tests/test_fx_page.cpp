// The exchange-rate rubric: typed rates, the rows and months listed, and
// saves that change the client (and its file) all at once or not at all.
#include "settings_fixture.h"
#include "ui/pages/fx_page.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <optional>

using namespace belvaro;
using belvaro::testing::file_bytes;

namespace {

std::string s(const QString& t) { return t.toStdString(); }

QStringList row_heads(const QTableWidget* t) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->verticalHeaderItem(r)->text();
    return out;
}

QStringList column_heads(const QTableWidget* t) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
    return out;
}

TEST(FxNum, TypedRates) {
    // Apostrophes group thousands and a comma works as the decimal point, so "1'000,5" is 1000.5.
    // A rate must be finite, above 0 and below 1e12: 999'999'999'999 passes and 1e12 does not.
    // "1e-999" is too small for a double and is refused like 0, and trailing text such as a
    // currency makes the whole input invalid.
    const struct {
        const char* typed;
        std::optional<double> rate;
    } cases[] = {
        {"1'000,5", 1000.5}, {" 0,95 ", 0.95}, {"1.2e2", 120.0}, {"2", 2.0},  {".5", 0.5},
        {"0", std::nullopt}, {"-1,2", std::nullopt}, {"1,2,3", std::nullopt}, {"", std::nullopt},
        {"   ", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt},
        {"1e-999", std::nullopt}, {"0x10", std::nullopt}, {"1.5 CHF", std::nullopt},
        {"999'999'999'999", 999999999999.0}, {"1e12", std::nullopt}, {"1e300", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::_num(QString::fromUtf8(c.typed)), c.rate);
    }
}

// The page is shown but has no client yet. Each test first prepares the client, and the date where
// months matter, and then calls set_client, which fills the table from that state.
class FxPageTest : public belvaro::testing::SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        client = make_client(QStringLiteral("muster-ag"), QStringLiteral("Muster AG"));
        page.show();
    }
    // On the indicator: a radio button reacts only there and on its text.
    void click_mode(int id) {
        QAbstractButton* b = page.group->button(id);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    void click_save() { QTest::mouseClick(page.findChild<QPushButton*>("FxSave"), Qt::LeftButton); }
    // The cell of the row headed `row` and the column headed `column`.
    QTableWidgetItem* cell(const QString& row, const QString& column) {
        // The headings depend on the mode. Modes 0 and 2 have currencies as rows and one rate
        // column, while mode 1 has months as rows and currencies as columns. Callers must name
        // headings of the mode that is showing, since others give nullptr.
        const int r = row_heads(page.table).indexOf(row), c = column_heads(page.table).indexOf(column);
        return r >= 0 && c >= 0 ? page.table->item(r, c) : nullptr;
    }
    ClientPtr client;
    ui::FxPage page;
};

TEST_F(FxPageTest, RowsLeaveOutTheBookingCurrency) {
    EXPECT_FALSE(page.isEnabled());
    for (const auto& [base, rows] : {std::pair{"CHF", "EUR USD GBP"}, std::pair{"EUR", "CHF USD GBP"}}) {
        client->base_currency = QString::fromLatin1(base);
        page.set_client(client);
        EXPECT_TRUE(page.isEnabled());
        EXPECT_EQ(s(row_heads(page.table).join(' ')), rows);
        EXPECT_EQ(s(column_heads(page.table).join(' ')), s("Kurs in " + client->base_currency));
        EXPECT_EQ(s(page.base_label->text()), s("Buchungswährung: <b>" + client->base_currency + "</b>"));
    }
    // The label shows rich text, so a base currency containing markup has to be escaped; otherwise
    // the <i> would be taken as a tag.
    client->base_currency = QStringLiteral("<i>X");
    page.set_client(client);
    EXPECT_EQ(s(page.base_label->text()), "Buchungswährung: <b>&lt;i&gt;X</b>");
    page.set_client(nullptr);
    EXPECT_FALSE(page.isEnabled());
}

TEST_F(FxPageTest, MonthsAreTheLastTwelveWithStoredAndFolderMonths) {
    // The fixed date makes the list predictable: twelve months back from 03.2026 end at 04.2025.
    // The folder 2024-11 and the stored month 2023-01 lie outside that span and add one row each,
    // 14 in all, newest first.
    belvaro::testing::g_settings_today = QDate(2026, 3, 14);
    ASSERT_TRUE(QDir().mkpath(client->folder + "/perioden/2024-11"));
    client->fx_monthly["2023-01"].set("EUR", 0.9412345);
    client->fx_mode = FxMode::MONTH;
    page.set_client(client);
    const QStringList rows = row_heads(page.table);
    ASSERT_EQ(rows.size(), 14);
    EXPECT_EQ(s(rows.front()), "03.2026");
    EXPECT_EQ(s(rows[11]), "04.2025");
    EXPECT_EQ(s(rows[12]), "11.2024");
    EXPECT_EQ(s(rows[13]), "01.2023");
    EXPECT_EQ(s(column_heads(page.table).join(' ')), "EUR USD GBP");
    // Cells show six significant digits, so the text is shorter than the stored 0.9412345.
    EXPECT_EQ(s(cell("01.2023", "EUR")->text()), "0.941234");
    // The cell carries its own storage key, because the heading shows the month in another form,
    // "01.2023" for "2023-01".
    EXPECT_EQ(cell("01.2023", "EUR")->data(Qt::UserRole).toStringList(), (QStringList{"2023-01", "EUR"}));
}

TEST_F(FxPageTest, SavePerModeStoresAndRemovesTheListedCells) {
    belvaro::testing::g_settings_today = QDate(2026, 3, 14);
    // An unknown mode selects button 0, per receipt, and the first save writes it as "beleg".
    client->fx_mode = QStringLiteral("irgendwas");
    client->fx_rates.set("EUR", 0.9);
    client->fx_rates.set("JPY", 0.006);  // not configured: stays
    client->fx_monthly["2026-02"].set("EUR", 0.93);
    client->fx_monthly["2026-01"].set("USD", 0.88);
    client->save();
    QSignalSpy changed(&page, &ui::FxPage::changed);
    page.set_client(client);
    EXPECT_EQ(page.group->checkedId(), 0);

    // Per receipt (same map as the fixed rate).
    cell("USD", "Kurs in CHF")->setText(" 0,87 ");
    cell("EUR", "Kurs in CHF")->setText("");
    click_save();
    EXPECT_EQ(s(page.info->text()), "Wechselkurse gespeichert.");
    EXPECT_EQ(changed.count(), 1);
    // Reading the client back from its folder checks what reached the file, not just the object in
    // memory.
    Client stored = *Client::load(client->folder);
    EXPECT_EQ(s(stored.fx_mode), "beleg");
    EXPECT_EQ(stored.fx_rates, (OrderedMap<double>{{"JPY", 0.006}, {"USD", 0.87}}));
    EXPECT_EQ(stored.fx_monthly.size(), 2);

    // Per month: an emptied month goes, a new one comes.
    click_mode(1);
    // Switching the mode only changes the table; the signal waits for the save.
    EXPECT_EQ(changed.count(), 1);
    cell("02.2026", "EUR")->setText("");
    cell("03.2026", "GBP")->setText("1.1");
    click_save();
    EXPECT_EQ(changed.count(), 2);
    stored = *Client::load(client->folder);
    EXPECT_EQ(s(stored.fx_mode), "monat");
    // EUR was the only rate of 2026-02, so emptying it removes the whole month. January keeps its
    // USD rate because that cell was not touched.
    EXPECT_EQ(s(stored.fx_monthly.keys().join(' ')), "2026-01 2026-03");
    EXPECT_EQ(stored.fx_monthly.value("2026-03").value("GBP"), 1.1);
    EXPECT_EQ(stored.fx_rates.size(), 2);  // untouched in this mode

    // Fixed: the rate saved per receipt shows, and saving it unchanged keeps it.
    click_mode(2);
    EXPECT_EQ(s(cell("USD", "Kurs in CHF")->text()), "0.87");
    click_save();
    EXPECT_EQ(s(Client::load(client->folder)->fx_mode), "fest");
    // No cell was edited before this save, but the mode went from "monat" to "fest", and that
    // alone counts as a change.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(FxPageTest, CellsNotEditedKeepTheirStoredRatesExactly) {
    belvaro::testing::g_settings_today = QDate(2026, 3, 14);
    client->fx_rates.set("EUR", 0.9412345);
    client->fx_monthly["2026-02"].set("USD", 123.456789);
    client->save();
    const QByteArray before = file_bytes(client->file());
    QSignalSpy changed(&page, &ui::FxPage::changed);
    page.set_client(client);
    // The shown text has lost the last digit. Were the save to parse every cell, 0.9412345 would
    // become 0.941234 without anyone having typed anything.
    ASSERT_EQ(s(cell("EUR", "Kurs in CHF")->text()), "0.941234");
    click_save();
    EXPECT_EQ(s(page.info->text()), "Wechselkurse gespeichert.");
    // A save that changes nothing still reports success, but sends no signal and leaves the file
    // identical byte for byte.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(file_bytes(client->file()), before);

    // Typed back to what it showed: still the stored rate.
    cell("EUR", "Kurs in CHF")->setText("0.9");
    cell("EUR", "Kurs in CHF")->setText("0.941234");
    cell("USD", "Kurs in CHF")->setText("0,87");
    click_save();
    EXPECT_EQ(changed.count(), 1);
    Client stored = *Client::load(client->folder);
    EXPECT_EQ(stored.fx_rates, (OrderedMap<double>{{"EUR", 0.9412345}, {"USD", 0.87}}));

    click_mode(1);
    ASSERT_EQ(s(cell("02.2026", "USD")->text()), "123.457");
    cell("02.2026", "EUR")->setText("0.93");
    click_save();
    EXPECT_EQ(changed.count(), 2);
    stored = *Client::load(client->folder);
    // The new EUR rate joins a month whose USD cell shows 123.457; the stored 123.456789 has to
    // survive the rewrite of that month.
    EXPECT_EQ(stored.fx_monthly.value("2026-02"), (OrderedMap<double>{{"USD", 123.456789}, {"EUR", 0.93}}));
}

TEST_F(FxPageTest, AnyInvalidCellChangesNothing) {
    client->fx_rates.set("EUR", 0.9);
    client->save();
    const QByteArray before = file_bytes(client->file());
    const Client kept = *client;
    QSignalSpy changed(&page, &ui::FxPage::changed);
    page.set_client(client);
    click_mode(2);
    cell("EUR", "Kurs in CHF")->setText("");       // valid: would remove
    cell("USD", "Kurs in CHF")->setText("a");
    cell("GBP", "Kurs in CHF")->setText("-1");
    click_save();
    // Both bad texts are named in row order, USD before GBP. The emptied EUR cell is valid and not
    // listed, but its removal is held back along with the chosen mode.
    EXPECT_EQ(s(page.info->text()), "Ungültiger Kurs: a, -1");
    EXPECT_TRUE(*client == kept);
    EXPECT_EQ(s(client->fx_mode), "beleg");
    EXPECT_EQ(file_bytes(client->file()), before);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(FxPageTest, FailedClientFileRestoresTheRatesInMemory) {
    client->fx_rates.set("EUR", 0.9);
    client->fx_monthly["2026-11"].set("EUR", 0.92);
    // Copied before the folder is redirected, so the rates can be compared afterwards but the
    // whole client cannot.
    const Client kept = *client;
    // A regular file where the client folder must be.
    client->folder = root + "/blockiert/kunde";
    QFile blocker(root + "/blockiert");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy changed(&page, &ui::FxPage::changed);
    page.set_client(client);
    click_mode(1);
    cell("11.2026", "EUR")->setText("");
    cell("12.2026", "USD")->setText("0,8");
    click_save();
    EXPECT_EQ(criticals.size(), 1);
    EXPECT_EQ(changed.count(), 0);
    // The mode and both rate maps were already due to change when writing failed, so all three
    // must be back at their old values, and no success text may show.
    EXPECT_EQ(s(client->fx_mode), "beleg");
    EXPECT_EQ(client->fx_rates, kept.fx_rates);
    EXPECT_EQ(client->fx_monthly, kept.fx_monthly);
    EXPECT_TRUE(page.info->text().isEmpty());
}

}  // namespace
