// The receipts page's detail pane over a month of a temporary working folder:
// what it shows for no row, a receipt in a foreign currency and a card fee,
// the exchange-rate field, the VAT split table typed cell by cell, values the
// choice boxes do not hold, and selecting a receipt the filter hides.
#include "ui/belege_page.h"

#include "belege_driving.h"
#include "belege_fixture.h"
#include "config.h"
#include "i18n.h"
#include "paths.h"
#include "paths_sandbox.h"
#include "reasons.h"
#include "ui/boxes.h"
#include "ui/text_fit.h"
#include "wheel_event.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace belvaro::ui {
namespace {

using belvaro::testing::choose_data;
using belvaro::testing::choose_in;
using belvaro::testing::choose_text;
using belvaro::testing::click;
using belvaro::testing::click_row;
using belvaro::testing::current_entry;
using belvaro::testing::edit_cell;
using belvaro::testing::pass_through;
using belvaro::testing::type_into;
using belvaro::testing::wait_until;

std::string s(const QString& t) { return t.toStdString(); }

class Details : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        reset_paths_for_tests(belvaro::testing::installed_environment(tmp.path() + QStringLiteral("/prog")));
        reset_config_for_tests();
        old_warning = set_warning_box([this](QWidget*, const QString&, const QString& text) { boxes << text; });
        company = belvaro::testing::belege_company(tmp.path() + QStringLiteral("/kunden/acme"));
        page = std::make_unique<BelegePage>();
        page->reading->start_worker_hook = [] {};
        table = find<QTableView>("BelegeTable");
        splits = find<QTableWidget>("splits_table");
        search = find<QLineEdit>("BelegeSearch");
        details = find<QScrollArea>("BelegDetails");
        form = find<QWidget>("DetailForm");
        status_filter = find<QComboBox>("StatusFilter");
        d_file = find<ElidedLabel>("DetailTitle");
        d_notes = find<QLabel>("DetailNotes");
        d_status = find<QLabel>("DetailStatus");
        status_row = find<QWidget>("StatusButtons");
        b_fee = find<QPushButton>("AddCardFee");
        b_next_open = find<QPushButton>("NextOpen");
        right_splitter = find<QSplitter>("DetailSplitter");
        f_date = find<QLineEdit>("f_date");
        f_vendor = find<QLineEdit>("f_vendor");
        f_gross = find<QLineEdit>("f_gross");
        f_cur = find<QComboBox>("f_cur");
        f_fx = find<QLineEdit>("f_fx");
        f_fx_label = find<QLabel>("f_fx_label");
        f_fx_result = find<QLabel>("f_fx_result");
        f_vat = find<QComboBox>("f_vat");
        f_cat = find<QComboBox>("f_cat");
        f_acct = find<QComboBox>("f_acct");
        f_note = find<QLineEdit>("f_note");
        eur = belvaro::testing::belege_entry(QStringLiteral("adler.pdf"), QStringLiteral("Hotel Adler"),
                                             1234.5 / 0.95, "2026-03-02", "ok");
        eur->currency = QStringLiteral("EUR");
        eur->fx_rate = 0.95;
        eur->mwst_rate = 0.0;
        eur->category = QStringLiteral("Reise");
        fee = belvaro::testing::belege_entry(QStringLiteral("adler.pdf"), QStringLiteral("Hotel Adler"), 2.5,
                                             "2026-03-02", "ok");
        fee->kind = QStringLiteral("fee");
        fee->linked_to = QStringLiteral("adler.pdf");
        fee->mwst_rate = 0.0;
        chf = belvaro::testing::belege_entry(QStringLiteral("migros.pdf"), QStringLiteral("Migros"), 50.0,
                                             "2026-03-05", "ok");
        chf->category = QStringLiteral("Verpflegung");
    }
    void TearDown() override {
        page.reset();
        set_warning_box(old_warning);
        belvaro::testing::restore_sandbox();
    }
    // The page's widget named `name`.
    template <class W>
    W* find(const char* name) const {
        W* w = belvaro::testing::named<W>(page.get(), QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // March of `owner` with the three receipts, shown, `e` current.
    void show(const EntryPtr& e, std::shared_ptr<PeriodOwner> owner = {}) {
        if (!owner) owner = company;
        ProjectPtr march = owner->open_period(2026, 3, period_label(2026, 3));
        march->entries = {eur, fee, chf};
        page->set_project(march, owner);
        ASSERT_TRUE(click_row(page.get(), e));
        ASSERT_EQ(current_entry(page.get()), e);
    }
    void type_rate(const QString& text) { type_into(f_fx, text); }
    // Through the cell's editor, opened with the edit key.
    void type_cell(int row, int col, const QString& text) {
        ASSERT_TRUE(edit_cell(splits, splits->model()->index(row, col), text));
    }

    QTemporaryDir tmp;
    ClientPtr company;
    std::unique_ptr<BelegePage> page;
    EntryPtr eur, fee, chf;
    QStringList boxes;
    WarningBoxFn old_warning;
    QTableView* table = nullptr;
    QTableWidget* splits = nullptr;
    QLineEdit* search = nullptr;
    QScrollArea* details = nullptr;
    QWidget* form = nullptr;
    QComboBox* status_filter = nullptr;
    ElidedLabel* d_file = nullptr;
    QLabel* d_notes = nullptr;
    QLabel* d_status = nullptr;
    QWidget* status_row = nullptr;
    QPushButton* b_fee = nullptr;
    QPushButton* b_next_open = nullptr;
    QSplitter* right_splitter = nullptr;
    QLineEdit* f_date = nullptr;
    QLineEdit* f_vendor = nullptr;
    QLineEdit* f_gross = nullptr;
    QComboBox* f_cur = nullptr;
    QLineEdit* f_fx = nullptr;
    QLabel* f_fx_label = nullptr;
    QLabel* f_fx_result = nullptr;
    QComboBox* f_vat = nullptr;
    QComboBox* f_cat = nullptr;
    QComboBox* f_acct = nullptr;
    QLineEdit* f_note = nullptr;
};

TEST_F(Details, WhatThePaneShows) {
    page->set_project(company->open_period(2026, 3), company);
    EXPECT_EQ(s(d_file->full_text()), "Kein Beleg ausgewählt");
    EXPECT_TRUE(form->isHidden());
    EXPECT_TRUE(status_row->isHidden());
    EXPECT_TRUE(b_fee->isHidden());
    EXPECT_TRUE(splits->isHidden());

    show(eur);
    EXPECT_EQ(s(d_file->full_text()), "adler.pdf");
    EXPECT_EQ(s(d_status->text()), "✓ OK");
    EXPECT_FALSE(form->isHidden());
    EXPECT_FALSE(b_fee->isHidden());
    EXPECT_EQ(s(f_fx_label->text()), "Kurs: 1 EUR =");
    EXPECT_EQ(s(f_fx->text()), "0.95");
    EXPECT_EQ(s(f_fx_result->text()), "CHF  →  CHF 1'234.50");
    EXPECT_EQ(s(f_cur->currentText()), "EUR");
    EXPECT_EQ(s(f_acct->currentData().toString()), "");

    ASSERT_TRUE(click_row(page.get(), fee));
    EXPECT_EQ(s(d_file->full_text()), "Kartengebühr · adler.pdf");
    EXPECT_TRUE(b_fee->isHidden());
    EXPECT_FALSE(form->isHidden());

    ASSERT_TRUE(click_row(page.get(), chf));
    EXPECT_TRUE(f_fx->isHidden());
    EXPECT_TRUE(f_fx_result->isHidden());
    EXPECT_EQ(s(f_cur->currentText()), "CHF");
}

TEST_F(Details, TheRateField) {
    struct Case {
        const char* typed;
        double rate;  // the entry's rate afterwards
        bool manual;
    };
    const Case cases[] = {
        {"0,9", 0.9, true}, {"abc", 0.95, false}, {"0", 0.95, false},
        {"-1", 0.95, false}, {"nan", 0.95, false}, {"0.95", 0.95, false},
        {"1e12", 0.95, false}, {"1e308", 0.95, false}, {"999999999999", 999999999999.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        eur->fx_rate = 0.95;
        eur->fx_manual = false;
        eur->user_edited = false;
        company->fx_rates.set(QStringLiteral("EUR"), 0.95);
        QFile::remove(company->file());
        show(eur);
        type_rate(QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(eur->fx_rate, c.rate);
        EXPECT_EQ(eur->fx_manual, c.manual);
        EXPECT_EQ(eur->user_edited, c.manual);
        EXPECT_EQ(QFileInfo::exists(company->file()), c.manual) << "company file written";
    }
}

TEST_F(Details, ATypedRateInAnEmployeesMonthGoesToTheCompany) {
    auto employee = std::make_shared<Employee>();
    employee->id = QStringLiteral("anna");
    employee->name = QStringLiteral("Anna");
    employee->folder = company->folder + QStringLiteral("/mitarbeitende/anna");
    employee->company = company;
    eur->review_reasons = {QStringLiteral("Kurs für EUR eintragen"), QStringLiteral("Betrag prüfen")};
    show(eur, employee);
    type_rate(QStringLiteral("0,9"));
    EXPECT_DOUBLE_EQ(eur->fx_rate, 0.9);
    EXPECT_FALSE(eur->review_reasons.join('|').contains(QStringLiteral("EUR")));
    ASSERT_TRUE(QFileInfo::exists(company->file()));
    EXPECT_DOUBLE_EQ(Client::load(company->folder)->fx_rates.value(QStringLiteral("EUR")), 0.9);
    EXPECT_FALSE(QFileInfo::exists(employee->file()));
}

TEST_F(Details, ARateOfManyDigitsLeftAsShownStays) {
    eur->fx_rate = 0.9316191;
    show(eur);
    EXPECT_EQ(s(f_fx->text()), "0.931619");
    pass_through(f_fx);  // through the field without typing
    EXPECT_DOUBLE_EQ(eur->fx_rate, 0.9316191);
    EXPECT_FALSE(eur->fx_manual);
    EXPECT_FALSE(QFileInfo::exists(company->file()));
}

TEST_F(Details, SplitCellsTypedOneByOne) {
    show(chf);
    ASSERT_TRUE(choose_data(f_vat, QStringLiteral("split")));
    ASSERT_FALSE(splits->isHidden());
    ASSERT_EQ(chf->splits.size(), 1u);

    struct Step {
        int row, col;
        const char* text;
        std::vector<VatPart> splits;  // afterwards
        const char* shown;            // the cell's text afterwards
        const char* beside;           // the text of the row's other cell afterwards
        int marked;                   // cells framed as refused afterwards
    };
    const std::vector<VatPart> one{{60.0, 8.1}};
    const std::vector<VatPart> two{{60.0, 8.1}, {40.0, 2.6}};
    const Step steps[] = {
        {0, 0, "60,00", one, "60.00", "8.1", 0},  // beside the shown rate: a full row, refilled
        {0, 1, "8,1", one, "8,1", "60.00", 0},  // the same split: nothing to refill
        {1, 0, "40", one, "40", "", 0},  // a row half typed changes nothing and is no refusal
        {1, 1, "2.6", two, "2.6", "40.00", 0},
        {1, 0, "", one, "", "2.6", 0},  // emptied: no split any more, the rate stays typed
        {1, 0, "40", two, "40.00", "2.6", 0},
        {0, 0, "", {{40.0, 2.6}}, "", "8.1", 0},  // the other row stays where it stands
        {0, 0, "60", two, "60.00", "8.1", 0},
        {2, 0, "1'000", two, "1'000", "", 0},
        {2, 1, "0", two, "0", "1'000", 1},  // 1'000 is no number: the change is dropped, the text stays, framed
        {2, 1, "abc", two, "abc", "1'000", 2},
        {2, 1, "0", two, "0", "1'000", 1},  // the rate read again loses its frame, the amount keeps it
        {2, 0, "1000", {{60.0, 8.1}, {40.0, 2.6}, {1000.0, 0.0}}, "1000.00", "0", 0},
    };
    const auto marked = [this] {
        int n = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c)
                if (const QTableWidgetItem* item = splits->item(r, c)) {
                    const bool framed = item->data(REFUSED_ROLE).toBool();
                    EXPECT_EQ(framed, !item->toolTip().isEmpty()) << "the reason goes with the frame";
                    n += framed;
                }
        return n;
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.text);
        type_cell(st.row, st.col, QString::fromLatin1(st.text));
        EXPECT_EQ(chf->splits, st.splits);
        EXPECT_EQ(s(splits->item(st.row, st.col)->text()), st.shown);
        EXPECT_EQ(s(splits->item(st.row, 1 - st.col)->text()), st.beside);
        EXPECT_EQ(marked(), st.marked);
    }
    EXPECT_TRUE(splits->item(2, 0)->toolTip().isEmpty());
    EXPECT_DOUBLE_EQ(chf->mwst_rate, -1);

    // All emptied: no splits, the fixed rate 8.1, no table. Each accepted
    // change refills the table, so the cells are emptied until none is left.
    for (int pass = 0; pass < 4 && !splits->isHidden(); ++pass)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c)
                if (splits->item(r, c) && !splits->item(r, c)->text().isEmpty()) type_cell(r, c, QString());
    EXPECT_TRUE(chf->splits.empty());
    EXPECT_DOUBLE_EQ(chf->mwst_rate, 8.1);
    EXPECT_TRUE(splits->isHidden());
}

// The wheel over the pane's drop-downs, focused or not (the focus a chosen
// item leaves there), scrolls the pane and changes no value of the receipt.
TEST_F(Details, TheWheelOverADropDownScrollsThePaneAndChangesNothing) {
    show(eur);
    page->resize(1100, 420);
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QScrollBar* bar = details->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto state = [this] {
        return QStringList{eur->currency, QString::number(eur->mwst_rate), eur->category, eur->account,
                           QString::number(eur->user_edited), eur->status};
    };
    const QStringList before = state();
    const std::vector<std::pair<QWidget*, QComboBox*>> targets{{f_cur, f_cur},
                                                               {f_cur->lineEdit(), f_cur},
                                                               {f_vat, f_vat},
                                                               {f_cat, f_cat},
                                                               {f_acct, f_acct}};
    for (const auto& [w, box] : targets) {
        for (const bool focused : {false, true}) {
            SCOPED_TRACE(s(box->objectName()) + (w != box ? " edit field" : "") + (focused ? " focused" : " unfocused"));
            details->setFocus();
            if (focused) w->setFocus();
            ASSERT_EQ(w->hasFocus(), focused);
            const int index = box->currentIndex();
            const QString text = box->currentText();
            bar->setValue(bar->minimum());
            for (const int delta : {-120, -120, 120}) {
                const int from = bar->value();
                belvaro::testing::turn_wheel(w, delta);
                EXPECT_EQ(box->currentIndex(), index) << delta;
                EXPECT_EQ(s(box->currentText()), s(text)) << delta;
                if (delta < 0) {
                    EXPECT_GT(bar->value(), from) << "the pane scrolls down";
                } else {
                    EXPECT_LT(bar->value(), from) << "the pane scrolls up";
                }
            }
            EXPECT_EQ(w->hasFocus(), focused);
        }
        EXPECT_NE(box->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << s(box->objectName());
    }
    EXPECT_EQ(s(state().join('|')), s(before.join('|')));
}

// Text the entry cannot take stays in its field, framed with the reason as
// tooltip, until the pane is filled again.
TEST_F(Details, RefusedTextIsMarkedUntilTheNextFill) {
    show(eur);
    const auto refused = [](const QLineEdit* field) { return field->property("refused").toBool(); };
    struct Case {
        QLineEdit* field;
        const char* typed;
        const char* reason_holds;
    };
    for (const Case& c : {Case{f_date, "31.02.2026", "Datum"}, Case{f_gross, "12x", "Zahl"},
                          Case{f_fx, "abc", "Zahl"}, Case{f_fx, "0", "grösser als 0"}}) {
        SCOPED_TRACE(c.typed);
        type_into(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(s(c.field->text()), c.typed);
        EXPECT_TRUE(refused(c.field));
        EXPECT_TRUE(c.field->toolTip().contains(QString::fromUtf8(c.reason_holds))) << s(c.field->toolTip());
    }
    EXPECT_EQ(s(eur->date_iso.value_or(QString())), "2026-03-02");
    EXPECT_DOUBLE_EQ(eur->fx_rate, 0.95);
    EXPECT_FALSE(eur->user_edited);
    EXPECT_FALSE(refused(f_vendor));

    type_into(f_date, QStringLiteral("03.03.2026"));  // taken: the pane is filled anew
    EXPECT_EQ(s(eur->date_iso.value_or(QString())), "2026-03-03");
    for (const QLineEdit* field : {f_date, f_gross, f_fx}) {
        EXPECT_FALSE(refused(field)) << s(field->objectName());
        EXPECT_TRUE(field->toolTip().isEmpty()) << s(field->objectName());
    }
}

// A figure whose OCR reading is in doubt is confirmed by typing it again in
// its own field; passing through a field, a typed rate and other fields
// confirm nothing.
TEST_F(Details, AnOcrDoubtEndsWhenItsFigureIsTypedAgain) {
    const auto reason = [](const QStringList& parts) {
        return QStringLiteral("Texterkennung unsicher: %1 – bitte prüfen").arg(parts.join(QStringLiteral(", ")));
    };
    const QString gross = QStringLiteral("Brutto 1299.47"), date = QStringLiteral("Datum 02.03.2026"),
                  cur = QStringLiteral("Währung EUR");
    eur->status = QStringLiteral("review");
    eur->review_reasons = {reason({gross, date, cur})};
    show(eur);
    const auto type_again = [](QLineEdit* field) {
        const QString same = field->text();
        field->selectAll();
        QTest::keyClicks(field, same);
        ASSERT_EQ(field->text(), same);
        QTest::keyClick(field, Qt::Key_Return);
    };

    for (QLineEdit* field : {f_date, f_gross, f_vendor}) pass_through(field);
    type_rate(QStringLiteral("0.97"));
    EXPECT_DOUBLE_EQ(eur->fx_rate, 0.97);
    type_again(f_vendor);
    type_into(f_note, QStringLiteral("Zimmer"));
    EXPECT_EQ(eur->review_reasons, QStringList{reason({gross, date, cur})});
    EXPECT_EQ(s(eur->status), "review");

    type_again(f_gross);
    EXPECT_EQ(eur->review_reasons, QStringList{reason({date, cur})});
    type_again(f_date);
    EXPECT_EQ(eur->review_reasons, QStringList{reason({cur})});
    ASSERT_TRUE(choose_text(f_cur, QStringLiteral("EUR")));  // the currency shown, chosen again
    EXPECT_EQ(eur->review_reasons, QStringList());
    EXPECT_EQ(s(eur->status), "ok");
    EXPECT_EQ(s(eur->currency), "EUR");
    EXPECT_DOUBLE_EQ(eur->fx_rate, 0.97);
}

// Reasons and the taken-in note stored before the language was switched
// keep what they are at the next edit: a note typed books nothing.
TEST_F(Details, ReasonsStoredInTheOtherLanguageHoldThroughAnEdit) {
    const QDate february(2026, 2, 20);
    for (const auto& [written, now] : {std::pair{"en", "de"}, std::pair{"de", "en"}}) {
        SCOPED_TRACE(std::string(written) + " stored, edited in " + now);
        set_language(QString::fromLatin1(written));
        const QString checked = reasons::checked_in_part(2);
        const QString note = reasons::taken_in_note(february, {2026, 3});
        const QString rate = reasons::fx_rate(QStringLiteral("EUR"));
        set_language(QString::fromLatin1(now));
        const auto restore = qScopeGuard([] { set_language(QStringLiteral("de")); });
        // A receipt of February taken into March, in review for a page
        // checked in part; a foreign one still asking for its rate.
        chf->date_iso = february.toString(Qt::ISODate);
        chf->status = QStringLiteral("review");
        chf->review_reasons = {checked};
        chf->warnings = {note};
        chf->note.clear();
        eur->status = QStringLiteral("review");
        eur->review_reasons = {rate};
        eur->note.clear();
        show(chf);
        type_into(f_note, QStringLiteral("Zimmer"));
        EXPECT_EQ(s(chf->note), "Zimmer");
        EXPECT_EQ(chf->review_reasons, QStringList{checked});
        EXPECT_EQ(s(chf->status), "review");
        EXPECT_TRUE(chf->warnings.contains(note)) << s(chf->warnings.join('|'));

        ASSERT_TRUE(click_row(page.get(), eur));
        type_into(f_note, QStringLiteral("Hotel"));
        EXPECT_EQ(s(eur->note), "Hotel");
        EXPECT_EQ(eur->review_reasons, QStringList{rate});
        EXPECT_EQ(s(eur->status), "review");
    }
}

TEST_F(Details, ValuesTheBoxesDoNotHold) {
    chf->mwst_rate = 7.7;
    chf->currency = QStringLiteral("XYZ");
    show(chf);
    EXPECT_EQ(s(f_vat->currentData().toString()), s(f_vat->itemData(0).toString()));
    EXPECT_EQ(s(f_cur->currentText()), "XYZ");
    EXPECT_DOUBLE_EQ(chf->mwst_rate, 7.7);
    EXPECT_FALSE(chf->user_edited);
    // Leaving a field unchanged commits nothing.
    pass_through(f_vendor);
    EXPECT_FALSE(chf->user_edited);
}

TEST_F(Details, SelectingAReceiptTheFilterHides) {
    eur->status = QStringLiteral("review");
    show(eur);
    type_into(search, QStringLiteral("migros"));
    // The next open receipt is eur, which the search hides.
    click(b_next_open);
    EXPECT_FALSE(table->currentIndex().isValid());
    EXPECT_EQ(s(d_file->full_text()), "Kein Beleg ausgewählt");
    // A receipt not in the month chooses no row (no gesture reaches one).
    page->_select_entry(std::make_shared<ReceiptEntry>(QStringLiteral("/x.pdf")));
    EXPECT_EQ(s(d_file->full_text()), "Kein Beleg ausgewählt");
    ASSERT_TRUE(click_row(page.get(), chf));
    EXPECT_EQ(s(d_file->full_text()), "migros.pdf");
}

TEST_F(Details, AnotherReceiptOpensAtTheTopOfTheFormARefillKeepsThePlace) {
    page->resize(1000, 460);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    chf->status = QStringLiteral("review");
    show(eur);
    QScrollBar* bar = details->verticalScrollBar();
    QApplication::processEvents();  // laid out for the receipt shown
    ASSERT_GT(bar->maximum(), 0) << "the form must be taller than its pane";
    const auto scrolled_down = [&] {
        QApplication::processEvents();
        bar->setValue(bar->maximum());
        return bar->value();
    };

    // The same receipt filled again (after an edit, a rate change) stays put.
    // Its first edit brings its warnings into the notes (lines gained scroll
    // the pane by their height); the second leaves the notes as they are.
    type_into(f_vendor, QStringLiteral("Hotel Adler Bern"));
    const int low = scrolled_down();
    type_into(f_vendor, QStringLiteral("Hotel Adler"));
    EXPECT_EQ(bar->value(), low);

    ASSERT_TRUE(click_row(page.get(), chf));
    EXPECT_EQ(bar->value(), 0);

    // Excluding moves on to the next open receipt, shown from its top.
    ASSERT_TRUE(click_row(page.get(), eur));
    scrolled_down();
    click(find<QPushButton>("SetStatus_excluded"));
    ASSERT_TRUE(current_entry(page.get()));
    ASSERT_NE(current_entry(page.get()), eur);
    EXPECT_EQ(bar->value(), 0);
}

// The fields stay where they were while the notes of the receipt shown
// change, in a pane that fits its form and in one that scrolls: lines gained
// (taking the receipt in, a split row typed that does not add up) and lost
// (the split made whole) leave «Datum», «Vendor» and the split table in
// place; the notes show their lines all the while. Another receipt shown
// lets the notes take their own height again.
TEST_F(Details, TheFieldsKeepTheirPlaceWhenTheNotesOfTheShownReceiptChange) {
    page->resize(1400, 1100);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    for (const bool tall : {true, false}) {
        SCOPED_TRACE(tall ? "tall pane" : "short pane");
        auto february = belvaro::testing::belege_entry(QStringLiteral("feb.pdf"), QStringLiteral("Bahn"), 30.0,
                                                       "2026-02-20", "other_month");
        february->mwst_rate = 8.1;
        february->review_reasons = {QStringLiteral("Datum 20.02.2026 ausserhalb 03/2026")};
        chf->status = QStringLiteral("ok");
        chf->account = QStringLiteral("6500");
        chf->mwst_rate = -1;
        chf->splits.clear();
        ProjectPtr march = company->open_period(2026, 3, period_label(2026, 3));
        march->entries = {february, chf};
        page->set_project(march, company);
        const int height = right_splitter->height();
        right_splitter->setSizes(tall ? QList<int>{60, height - 60} : QList<int>{height - 260, 260});
        QApplication::processEvents();
        QScrollBar* bar = details->verticalScrollBar();

        const auto y_of = [&](QWidget* w) { return w->mapTo(page.get(), QPoint()).y(); };
        const auto places = [&] {
            std::vector<int> out{y_of(f_date), y_of(f_vendor)};
            if (!splits->isHidden()) out.push_back(y_of(splits));
            return out;
        };
        const auto lines = [&] { return d_notes->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(); };

        ASSERT_TRUE(click_row(page.get(), february));
        QApplication::processEvents();
        ASSERT_EQ(tall, bar->maximum() == 0) << "the form fits the tall pane and not the short one";
        std::vector<int> before = places();
        ASSERT_EQ(lines(), 1);
        ASSERT_TRUE(belvaro::testing::run_context_entry(page.get(), QStringLiteral("In diesen Monat übernehmen")));
        QApplication::processEvents();
        EXPECT_EQ(s(february->status), "ok");
        EXPECT_EQ(lines(), 2) << "the note of the taking in is shown";
        EXPECT_EQ(places(), before) << "taken in";

        ASSERT_TRUE(click_row(page.get(), chf));
        QApplication::processEvents();
        ASSERT_FALSE(splits->isHidden());
        before = places();
        const int notes_free = lines();
        type_cell(0, 0, QStringLiteral("30"));
        type_cell(0, 1, QStringLiteral("8.1"));
        QApplication::processEvents();
        ASSERT_EQ(chf->splits.size(), 1u);
        EXPECT_GT(lines(), notes_free) << "the split that does not add up is named";
        EXPECT_EQ(places(), before) << "a split row typed";
        type_cell(1, 0, QStringLiteral("20"));
        type_cell(1, 1, QStringLiteral("2.6"));
        QApplication::processEvents();
        ASSERT_EQ(chf->splits.size(), 2u);
        EXPECT_EQ(lines(), notes_free);
        EXPECT_EQ(places(), before) << "the split made whole";

        // Shown anew, the notes take the height of their own lines.
        ASSERT_TRUE(click_row(page.get(), february));
        ASSERT_TRUE(click_row(page.get(), chf));
        QApplication::processEvents();
        EXPECT_EQ(d_notes->isHidden(), notes_free == 0);
        EXPECT_EQ(bar->value(), 0);
    }
}

// An edit that takes the current receipt out of the filter or the search
// leaves it current, selected, shown in the form and in the table, until
// another row is chosen or the filter changes.
TEST_F(Details, TheReceiptBeingEditedStaysPutUnderTheFilterAndTheSearch) {
    QAbstractItemModelTester tester(page->proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    page->resize(1000, 460);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    const auto in_table = [&](const EntryPtr& e) {
        return page->proxy->mapFromSource(page->model->index(page->model->row_of(e), 0)).isValid();
    };
    const auto filter_review = [&] {
        ASSERT_TRUE(choose_data(status_filter, QStringLiteral("review")));
    };
    auto kiosk = belvaro::testing::belege_entry(QStringLiteral("kiosk.pdf"), QStringLiteral("Kiosk"), 0.0,
                                                "2026-03-09", "review");
    kiosk->mwst_rate = 0.0;
    auto unknown = belvaro::testing::belege_entry(QStringLiteral("unknown.pdf"), QString(), 12.0, "2026-03-10",
                                                  "review");
    unknown->mwst_rate = 0.0;
    auto other = belvaro::testing::belege_entry(QStringLiteral("other.pdf"), QStringLiteral("Coop"), 0.0,
                                                "2026-03-11", "review");
    other->mwst_rate = 0.0;
    struct Case {
        const char* what;
        EntryPtr entry;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a cell of the table", kiosk,
         [&] {
             const QModelIndex cell = table->currentIndex().siblingAtColumn(COL_GROSS);
             ASSERT_TRUE(edit_cell(table, cell, QStringLiteral("45,50")));
         }},
        {"a field of the form", unknown,
         [&] {
             type_into(f_vendor, QStringLiteral("Bäckerei Keller"));
         }},
        {"the exchange rate", eur, [&] { type_rate(QStringLiteral("0,9")); }},
        {"a split", chf, [&] { type_cell(0, 0, QStringLiteral("50")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eur->status = QStringLiteral("review");
        eur->review_reasons = {QStringLiteral("Kurs für EUR eintragen")};
        chf->status = QStringLiteral("review");
        chf->mwst_rate = -1;
        chf->splits = {{40.0, 8.1}};
        ProjectPtr march = company->open_period(2026, 3, period_label(2026, 3));
        march->entries = {eur, fee, chf, kiosk, unknown, other};
        page->set_project(march, company);
        filter_review();
        ASSERT_TRUE(click_row(page.get(), c.entry));
        ASSERT_EQ(current_entry(page.get()), c.entry);
        QScrollBar* bar = details->verticalScrollBar();
        QApplication::processEvents();
        ASSERT_GT(bar->maximum(), 0) << "the form must be taller than its pane";
        bar->setValue(bar->maximum());
        const int low = bar->value();
        c.edit();
        QApplication::processEvents();  // the refilled form laid out
        EXPECT_EQ(bar->value(), std::min(low, bar->maximum())) << "the form keeps its place";
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(s(c.entry->status), "ok");
        EXPECT_EQ(current_entry(page.get()), c.entry);
        EXPECT_TRUE(table->selectionModel()->isRowSelected(table->currentIndex().row()));
        EXPECT_TRUE(in_table(c.entry));
        EXPECT_EQ(s(d_file->full_text()), s(c.entry->source_filename));
        EXPECT_FALSE(form->isHidden());

        // A new reading result and the end of a run leave it where it is.
        const QString name = QStringLiteral("neu-%1.pdf").arg(&c - cases);
        auto read = belvaro::testing::belege_entry(name, QStringLiteral("Neu"), 0.0, "2026-03-12", "review");
        const QString file = tmp.filePath(name);
        {
            QFile pdf(file);
            ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
            pdf.write("%PDF-1.4\n");
        }
        read->source_path = file;
        page->reading->start_worker_hook = nullptr;
        page->reading->reader = [read](const QString&, processor::TargetMonth, const DupeMap&, const QString&) {
            return read;
        };
        auto* progress = find<QProgressBar>("ReadProgress");
        page->import_paths({file});
        ASSERT_TRUE(wait_until([&] { return in_table(read) && progress->isHidden(); }));
        EXPECT_EQ(current_entry(page.get()), c.entry);
        EXPECT_TRUE(in_table(c.entry));

        // Another row chosen: the filter applies to it again.
        ASSERT_TRUE(click_row(page.get(), other));
        EXPECT_FALSE(in_table(c.entry));
        EXPECT_EQ(current_entry(page.get()), other);
    }

    // Under a search; a new search text lets it go.
    ProjectPtr march = company->open_period(2026, 3, period_label(2026, 3));
    march->entries = {eur, fee, chf, kiosk, unknown, other};
    page->set_project(march, company);
    ASSERT_TRUE(choose_in(status_filter, 0));
    type_into(search, QStringLiteral("coop"));
    ASSERT_TRUE(click_row(page.get(), other));
    ASSERT_EQ(current_entry(page.get()), other);
    type_into(f_vendor, QStringLiteral("Denner"));
    EXPECT_EQ(current_entry(page.get()), other);
    EXPECT_TRUE(in_table(other));
    QTest::keyClick(search, Qt::Key_End);
    QTest::keyClick(search, Qt::Key_Backspace);  // "coo"
    ASSERT_EQ(s(search->text()), "coo");
    EXPECT_FALSE(in_table(other));
    EXPECT_EQ(s(d_file->full_text()), "Kein Beleg ausgewählt");

    // A sort by the edited column moves the row; the view follows it.
    type_into(search, QString());
    table->sortByColumn(COL_GROSS, Qt::AscendingOrder);
    ASSERT_TRUE(click_row(page.get(), other));
    ASSERT_EQ(table->currentIndex().row(), 0) << "no gross sorts first";
    const QModelIndex gross = table->currentIndex().siblingAtColumn(COL_GROSS);
    ASSERT_TRUE(edit_cell(table, gross, QStringLiteral("99999")));
    EXPECT_EQ(current_entry(page.get()), other);
    EXPECT_EQ(table->currentIndex().row(), page->proxy->rowCount() - 1) << "the highest gross sorts last";
    // Another month: nothing is held.
    page->set_project(company->open_period(2026, 4), company);
    EXPECT_EQ(page->proxy->held(), nullptr);
}

}  // namespace
}  // namespace belvaro::ui

namespace belvaro::ui {
namespace {

// A month of receipts to review under the filter "Prüfen": the receipt made
// OK by an edit is held in the table; every way that ends the hold leaves the
// receipt the user chose current, alone selected and in the pane.
class HoldEnds : public Details {
protected:
    void SetUp() override {
        Details::SetUp();
        // Short enough that the month is longer than the table also when
        // the table's scroll bars have settled after an edit.
        page->resize(1000, 430);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    // March anew: twelve receipts to review (r01 … r12, in that order) and
    // one ok receipt; `held` is made OK by an edit of its gross in the table.
    void start(int held_index) {
        receipts.clear();
        for (int i = 1; i <= 12; ++i) {
            const QString name = QStringLiteral("r%1.pdf").arg(i, 2, 10, QLatin1Char('0'));
            const QByteArray date = QStringLiteral("2026-03-%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
            auto e = belvaro::testing::belege_entry(name, QStringLiteral("Vendor %1").arg(i), 0.0, date.constData(),
                                                    "review");
            e->mwst_rate = 0.0;
            e->account = QStringLiteral("6500");
            receipts.push_back(e);
        }
        ProjectPtr march = company->open_period(2026, 3, period_label(2026, 3));
        march->entries.assign(receipts.begin(), receipts.end());
        march->entries.push_back(chf);
        chf->account = QStringLiteral("6500");
        page->set_project(march, company);
        // By date, so the receipt made OK keeps its row.
        table->sortByColumn(COL_DATE, Qt::AscendingOrder);
        ASSERT_TRUE(choose_data(status_filter, QStringLiteral("review")));
        table->scrollToTop();
        held = receipts[size_t(held_index)];
        ASSERT_TRUE(click_row(page.get(), held));
        const QModelIndex gross = table->currentIndex().siblingAtColumn(COL_GROSS);
        ASSERT_TRUE(edit_cell(table, gross, QStringLiteral("45,50")));
        ASSERT_EQ(s(held->status), "ok");
        ASSERT_EQ(page->proxy->held(), held.get());
        ASSERT_NO_FATAL_FAILURE(names_one(held));
    }
    QModelIndex row_of(const EntryPtr& e) const {
        return page->proxy->mapFromSource(page->model->index(page->model->row_of(e), 0));
    }
    QPoint centre_of(const EntryPtr& e) const { return table->visualRect(row_of(e)).center(); }
    int top_of(const EntryPtr& e) const { return table->visualRect(row_of(e)).top(); }
    // The current row, the selection (highlight, context menu, «Entfernen»)
    // and the pane all name `e`; none when `e` is null.
    void names_one(const EntryPtr& e) {
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        if (!e) {
            EXPECT_FALSE(table->currentIndex().isValid()) << s(d_file->full_text());
            EXPECT_TRUE(selected.isEmpty());
            EXPECT_EQ(s(d_file->full_text()), "Kein Beleg ausgewählt");
            return;
        }
        const EntryPtr current = current_entry(page.get());
        EXPECT_EQ(s(current ? current->source_filename : QStringLiteral("none")), s(e->source_filename));
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front().row(), table->currentIndex().row());
        const std::vector<EntryPtr> chosen = belvaro::testing::selected_entries(page.get());
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(s(chosen.front()->source_filename), s(e->source_filename));
        EXPECT_EQ(s(d_file->full_text()), s(e->source_filename));
        const QRect shown = table->viewport()->rect();
        EXPECT_TRUE(shown.intersects(table->visualRect(table->currentIndex()))) << "in view";
    }
    void held_left() {
        EXPECT_EQ(page->proxy->held(), nullptr);
        EXPECT_FALSE(row_of(held).isValid()) << "the filter applies to it again";
    }
    void send(QEvent::Type type, const QPoint& at, quint64 time) {
        QWidget* vp = table->viewport();
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, vp->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        e.setTimestamp(time);
        QApplication::sendEvent(vp, &e);
    }

    std::vector<EntryPtr> receipts;
    EntryPtr held;
};

TEST_F(HoldEnds, AClickOnAnotherRowChoosesThatRowWhereverTheHeldOneWas) {
    QAbstractItemModelTester tester(page->proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QWidget* vp = table->viewport();

    // Below the held row, the table at its top: the rows below move up by
    // one, the clicked one with them.
    start(1);
    ASSERT_GT(table->verticalScrollBar()->maximum(), 2) << "the month must be longer than the table";
    QTest::mouseClick(vp, Qt::LeftButton, {}, centre_of(receipts[4]));
    held_left();
    names_one(receipts[4]);

    // Above it.
    start(4);
    QTest::mouseClick(vp, Qt::LeftButton, {}, centre_of(receipts[2]));
    held_left();
    names_one(receipts[2]);

    // Scrolled down: the table scrolls by the row that left, and the clicked
    // row stays under the pointer.
    start(5);
    table->verticalScrollBar()->setValue(2);
    const int top = top_of(receipts[8]);
    QTest::mouseClick(vp, Qt::LeftButton, {}, centre_of(receipts[8]));
    held_left();
    names_one(receipts[8]);
    EXPECT_EQ(top_of(receipts[8]), top) << "keeps its place";

    // A right click chooses the row for the context menu alike.
    start(1);
    QTest::mouseClick(vp, Qt::RightButton, {}, centre_of(receipts[3]));
    held_left();
    names_one(receipts[3]);

    // A double click below the held row, the table at its top: the second
    // press goes to the row first pressed, which moved up, and edits it.
    start(1);
    const QPoint at = table->visualRect(row_of(receipts[4]).siblingAtColumn(COL_VENDOR)).center();
    send(QEvent::MouseButtonPress, at, 1000);
    send(QEvent::MouseButtonRelease, at, 1020);
    send(QEvent::MouseButtonPress, at, 1100);
    send(QEvent::MouseButtonDblClick, at, 1100);
    send(QEvent::MouseButtonRelease, at, 1120);
    held_left();
    names_one(receipts[4]);
    QWidget* editor = table->indexWidget(table->currentIndex());
    ASSERT_NE(editor, nullptr) << "the cell of the row double-clicked is edited";
    QMetaObject::invokeMethod(table, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
    // A later click at the same place is a click of its own, on the row now there.
    send(QEvent::MouseButtonPress, at, 5000);
    send(QEvent::MouseButtonRelease, at, 5020);
    names_one(receipts[5]);
}

TEST_F(HoldEnds, KeysFilterSearchMonthAndTheStepsToTheNextOpenReceipt) {
    QAbstractItemModelTester tester(page->proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    table->setFocus();

    start(3);
    QTest::keyClick(table, Qt::Key_Down);
    held_left();
    names_one(receipts[4]);
    start(3);
    QTest::keyClick(table, Qt::Key_Up);
    held_left();
    names_one(receipts[2]);
    // Shift extends from the held row, which leaves the selection as it
    // leaves the table.
    start(3);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    held_left();
    names_one(receipts[4]);

    // A filter that still shows the held receipt keeps it current; one that
    // hides every row leaves no receipt current.
    start(3);
    ASSERT_TRUE(choose_data(status_filter, QStringLiteral("ok")));
    EXPECT_EQ(page->proxy->held(), nullptr);
    names_one(held);
    ASSERT_TRUE(choose_data(status_filter, QStringLiteral("other_month")));
    names_one(nullptr);
    ASSERT_TRUE(choose_in(status_filter, 0));

    // A search text: under "Prüfen" the receipt now OK is hidden with it,
    // and the one that followed it takes its row.
    start(3);
    type_into(search, QStringLiteral("vendor"));
    held_left();
    names_one(receipts[4]);
    type_into(search, QString());

    // Another month, and this one again.
    start(3);
    ProjectPtr march = page->project;
    page->set_project(company->open_period(2026, 4), company);
    EXPECT_EQ(page->proxy->held(), nullptr);
    names_one(nullptr);
    page->set_project(march, company);
    names_one(nullptr);

    // «Nächsten offenen Beleg zeigen»: the first receipt to review.
    start(3);
    click(b_next_open);
    held_left();
    names_one(receipts[0]);

    // The status buttons' step from the held receipt, no longer open: the
    // first receipt to review.
    start(3);
    click(find<QPushButton>("SetStatus_ok"));
    held_left();
    names_one(receipts[0]);

    // The last receipt to review made OK: nothing open is left, and it stays.
    start(11);
    for (size_t i = 0; i < 11; ++i) receipts[i]->status = QStringLiteral("ok");
    click(find<QPushButton>("SetStatus_ok"));
    names_one(held);

    // Marked OK from the context menu, the current receipt leaves the
    // filter; its neighbour is current, highlighted and shown.
    start(3);
    ASSERT_TRUE(click_row(page.get(), receipts[6]));
    held_left();
    ASSERT_TRUE(belvaro::testing::run_context_entry(page.get(), QStringLiteral("Als OK markieren")));
    EXPECT_FALSE(row_of(receipts[6]).isValid());
    names_one(current_entry(page.get()));
    EXPECT_NE(current_entry(page.get()), nullptr);
}

}  // namespace
}  // namespace belvaro::ui
