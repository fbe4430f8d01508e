// The header's month control and its calendar pop-up, driven with clicks.
#include "ui/month_picker.h"

#include "files.h"
#include "i18n.h"
#include "theme_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace belvaro::ui {
namespace {

// The fixed "now" behind the expected October 2026; a plain function, because its address is
// handed to the clock.
LocalTime october_2026() { return {QDate(2026, 10, 14), QTime(9, 30)}; }

class MonthPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock must be set before the picker is built, which starts on today's month.
        set_clock_for_tests(&october_2026);
        picker = std::make_unique<MonthPicker>();
        picker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
    }
    void TearDown() override {
        // The picker goes first, while its clock still holds. Clock and language are global, so
        // both are put back for the tests that follow.
        picker.reset();
        set_clock_for_tests(nullptr);
        set_language(QStringLiteral("de"));
    }

    QString label() const { return picker->button->text(); }

    // The pop-up that is open now, or nullptr.
    Popup* open_popup() const {
        // Visibility decides, as a closed pop-up may still be a child of the picker.
        for (Popup* p : picker->findChildren<Popup*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    Popup* click_label() {
        QTest::mouseClick(picker->button, Qt::LeftButton);
        return open_popup();
    }
    // Finds the arrow by its text, "◀" or "▶"; nullptr if no button carries it.
    static QToolButton* year_arrow(Popup* p, const QString& text) {
        for (QToolButton* b : p->findChildren<QToolButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // Renders the button and reads one pixel, at half the width and near the top edge to keep
    // clear of the text. The colour must match exactly, which ties the check to the light theme.
    static bool filled_red(QPushButton* b) {
        const QImage img = b->grab().toImage();
        return img.pixelColor(img.width() / 2, 4) == QColor(0xD4, 0x2A, 0x29);
    }

    // Declared before the picker, so the theme is in force when it is built and outlasts it.
    testing::ScopedLightTheme theme;
    std::unique_ptr<MonthPicker> picker;
};

TEST_F(MonthPickerTest, StartsOnTodaysMonthAndStepsAcrossYears) {
    EXPECT_EQ(picker->period(), (Period{2026, 10}));
    EXPECT_EQ(label().toStdString(), "Oktober 2026  ▾");
    EXPECT_EQ(picker->b_prev->text().toStdString(), "◀");
    EXPECT_EQ(picker->b_next->text().toStdString(), "▶");

    struct Case {
        Period from;
        // A pointer to member, so that one table can name either arrow and the click resolves it
        // on the current picker.
        QToolButton* MonthPicker::*arrow;
        Period to;
        const char* text;
    };
    const Case cases[] = {
        {{2026, 1}, &MonthPicker::b_prev, {2025, 12}, "Dezember 2025  ▾"},
        {{2025, 12}, &MonthPicker::b_next, {2026, 1}, "Januar 2026  ▾"},
        {{2026, 5}, &MonthPicker::b_next, {2026, 6}, "Juni 2026  ▾"},
    };
    for (const auto& c : cases) {
        // The false sets the starting month without a signal.
        picker->set_period(c.from.first, c.from.second, false);
        QSignalSpy spy(picker.get(), &MonthPicker::changed);
        QTest::mouseClick(picker.get()->*c.arrow, Qt::LeftButton);
        EXPECT_EQ(label().toStdString(), c.text);
        ASSERT_EQ(spy.count(), 1) << c.text;
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.to.first);
        EXPECT_EQ(spy.at(0).at(1).toInt(), c.to.second);
    }

    picker->set_period(2026, 3, false);
    QSignalSpy spy(picker.get(), &MonthPicker::changed);
    // 13 back from March 2026: twelve reach March 2025, one more February.
    picker->step(-13);
    EXPECT_EQ(picker->period(), (Period{2025, 2}));
    // A step of 0 must stay silent: the three steps here give only two signals.
    picker->step(0);
    picker->step(25);
    EXPECT_EQ(picker->period(), (Period{2027, 3}));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(MonthPickerTest, SetPeriodAndExistingMonths) {
    QSignalSpy spy(picker.get(), &MonthPicker::changed);
    // A text the picker would not write itself, so any relabelling shows.
    picker->button->setText(QStringLiteral("unverändert"));
    picker->set_period(2026, 10);  // the month shown: no new label, no signal
    EXPECT_EQ(label().toStdString(), "unverändert");
    EXPECT_EQ(spy.count(), 0);

    picker->set_period(2026, 11, false);
    EXPECT_EQ(label().toStdString(), "November 2026  ▾");
    EXPECT_EQ(spy.count(), 0);
    picker->set_period(2027, 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2027);

    // Both a vector and a set are taken. The dot depends on the month shown: February 2027 is in
    // the first list and missing from the second, and neither call emits a signal.
    picker->set_existing(std::vector<Period>{{2026, 1}, {2027, 2}});
    EXPECT_EQ(label().toStdString(), "Februar 2027  •  ▾");
    picker->set_existing(std::set<Period>{{2026, 1}});
    EXPECT_EQ(label().toStdString(), "Februar 2027  ▾");
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(MonthPickerTest, PopupSitsUnderTheButtonAndMarksMonths) {
    picker->set_existing(std::set<Period>{{2026, 10}, {2026, 3}, {2025, 7}});
    Popup* popup = click_label();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName().toStdString(), "MonthPopup");
    const QPoint button_bottom_right = picker->button->mapToGlobal(QPoint(picker->button->width(), picker->button->height()));
    // The offscreen platform lays a frame margin around every window, the
    // popup's included; the popup's own edge is what the move placed.
    const QMargins frame = popup->windowHandle()->frameMargins();
    // geometry() leaves the frame out, so its margins are taken off to get back to the point the
    // pop-up was moved to.
    const QPoint edge = popup->geometry().topLeft() - QPoint(frame.left(), frame.top());
    // The right edges line up, and the pop-up hangs 4 pixels below the button.
    EXPECT_EQ(edge.x() + popup->width(), button_bottom_right.x());
    EXPECT_EQ(edge.y(), button_bottom_right.y() + 4);

    EXPECT_EQ(popup->year_label->text().toStdString(), "2026");
    EXPECT_EQ(popup->buttons[0]->text().toStdString(), "Jan");
    EXPECT_EQ(popup->buttons[4]->text().toStdString(), "Mai");
    EXPECT_TRUE(popup->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) != nullptr);
    for (int m = 1; m <= 12; ++m) {
        // The buttons count from 0, so month m sits at m - 1.
        QPushButton* b = popup->buttons[static_cast<std::size_t>(m - 1)];
        EXPECT_EQ(filled_red(b), m == 10) << m;
        // Red marks the month shown, bold the months set as existing: March 2026 is bold without
        // being red.
        EXPECT_EQ(b->font().bold(), m == 10 || m == 3) << m;
    }
    QTest::mouseClick(year_arrow(popup, QStringLiteral("◀")), Qt::LeftButton);
    EXPECT_EQ(popup->year_label->text().toStdString(), "2025");
    for (int m = 1; m <= 12; ++m) {
        QPushButton* b = popup->buttons[static_cast<std::size_t>(m - 1)];
        // October is neither red nor bold in 2025, as both marks go by year and month together.
        EXPECT_FALSE(filled_red(b)) << m;
        EXPECT_EQ(b->font().bold(), m == 7) << m;
    }
}

TEST_F(MonthPickerTest, PickingAMonthInTheBrowsedYear) {
    struct Case {
        const char* arrow;
        int clicks;
        int month;
        Period want;
    };
    const Case cases[] = {
        {"◀", 2, 3, {2024, 3}},
        {"▶", 2, 11, {2028, 11}},  // two years ahead
        {"▶", 0, 1, {2026, 1}},
    };
    for (const auto& c : cases) {
        // Each case leaves the picker on another month, so it is put back to 2026 before the
        // arrows are counted from there.
        picker->set_period(2026, 10, false);
        Popup* popup = click_label();
        ASSERT_NE(popup, nullptr);
        for (int i = 0; i < c.clicks; ++i) QTest::mouseClick(year_arrow(popup, QString::fromUtf8(c.arrow)), Qt::LeftButton);
        // Created after the browsing, so it counts just the signals of the month's click.
        QSignalSpy spy(picker.get(), &MonthPicker::changed);
        QTest::mouseClick(popup->buttons[static_cast<std::size_t>(c.month - 1)], Qt::LeftButton);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ((Period{spy.at(0).at(0).toInt(), spy.at(0).at(1).toInt()}), c.want);
        EXPECT_EQ(picker->period(), c.want);
        EXPECT_EQ(open_popup(), nullptr);
    }

    // The month shown again: the pop-up closes without a signal.
    Popup* popup = click_label();
    ASSERT_NE(popup, nullptr);
    QSignalSpy spy(picker.get(), &MonthPicker::changed);
    // The last case ended on January 2026, so button 0 is the month already shown.
    QTest::mouseClick(popup->buttons[0], Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(open_popup(), nullptr);
}

TEST_F(MonthPickerTest, ClickOutsideClosesWithoutChangeAndTheNextOpeningStartsAfresh) {
    Popup* popup = click_label();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(year_arrow(popup, QStringLiteral("▶")), Qt::LeftButton);
    QTest::mouseClick(year_arrow(popup, QStringLiteral("▶")), Qt::LeftButton);
    EXPECT_EQ(popup->year_label->text().toStdString(), "2028");
    QSignalSpy spy(picker.get(), &MonthPicker::changed);
    // The point lies outside the pop-up, but the click is sent to the pop-up itself, as Qt
    // delivers outside clicks to an open one.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(open_popup(), nullptr);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(picker->period(), (Period{2026, 10}));

    Popup* again = click_label();
    ASSERT_NE(again, nullptr);
    // The browsed 2028 is forgotten; each opening starts at the year of the month shown.
    EXPECT_EQ(again->year_label->text().toStdString(), "2026");
    EXPECT_TRUE(filled_red(again->buttons[9]));
}

TEST_F(MonthPickerTest, EnglishTexts) {
    set_language(QStringLiteral("en"));
    // A picker of its own, built after the language change, as the fixture's was made with the
    // German texts.
    MonthPicker english;
    english.show();
    EXPECT_EQ(english.button->text().toStdString(), "October 2026  ▾");
    EXPECT_EQ(english.b_prev->toolTip().toStdString(), "Previous month");
    EXPECT_EQ(english.b_next->toolTip().toStdString(), "Next month");
    EXPECT_EQ(english.button->toolTip().toStdString(), "Choose month and year");
    QTest::mouseClick(english.button, Qt::LeftButton);
    Popup* popup = english.findChild<Popup*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->buttons[4]->text().toStdString(), "May");
    EXPECT_EQ(popup->buttons[2]->text().toStdString(), "Mar");
    EXPECT_EQ(popup->buttons[9]->text().toStdString(), "Oct");
    // The hint is known by its property, not by a name; labels without that property read as
    // false.
    QLabel* hint = nullptr;
    for (QLabel* l : popup->findChildren<QLabel*>())
        if (l->property("hint").toBool()) hint = l;
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text().toStdString(), "Bold = month with receipts");
    // Closed by hand, before the picker it belongs to leaves the scope.
    popup->close();
}

}  // namespace
}  // namespace belvaro::ui
