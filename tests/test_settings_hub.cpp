// The settings hub as a container: which rubric is current and when it says so.
#include "ui/settings_hub.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using belvaro::ui::SettingsHub;

namespace {

// Holds a hub of three labelled pages and checks that the list's row, the stack's page and the
// page_shown signal agree. A rubric changes by a click in the list or by show_page; both must move
// list and stack together and announce the new index once. Picking what is already current, or
// showing a page the hub does not hold, must leave everything as it was.
struct Hub {
    // Stands before hub because members are initialised in the order of their declaration, and
    // hub's initialiser reads these pointers.
    QLabel* pages[3] = {new QLabel("a"), new QLabel("b"), new QLabel("c")};
    SettingsHub hub{{{"A", pages[0]}, {"B", pages[1]}, {"C", pages[2]}}};
};

TEST(SettingsHub, FirstRubricIsCurrentAndLateReceiversHearNothingOfIt) {
    Hub h;
    QSignalSpy shown(&h.hub, &SettingsHub::page_shown);
    EXPECT_EQ(h.hub.list->currentRow(), 0);
    EXPECT_EQ(h.hub.stack->currentIndex(), 0);
    EXPECT_EQ(h.hub.stack->currentWidget(), h.pages[0]);
    EXPECT_EQ(h.hub.list->objectName(), "SubNav");
    EXPECT_EQ(h.hub.list->width(), 200);
    // Delivers queued events, so that an announcement put off until the event loop runs would be
    // counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
}

TEST(SettingsHub, OnlyARealChangeOfRubricIsAnnounced) {
    struct Step {
        const char* what;
        int click_row;          // -1: show_page instead
        QWidget* show;          // for show_page
        int expect_current;
        QList<int> expect_signals;
    };
    Hub h;
    QLabel foreign("x");
    // The steps share one hub, so each starts from the rubric the previous one left: the click
    // goes to 2, show_page then takes it from 2 to 1.
    const std::vector<Step> steps = {
        {"pick another rubric", 2, nullptr, 2, {2}},
        {"pick the current rubric again", 2, nullptr, 2, {}},
        {"show_page with another page", -1, h.pages[1], 1, {1}},
        {"show_page with the current page", -1, h.pages[1], 1, {}},
        {"show_page with a foreign widget", -1, &foreign, 1, {}},
        {"show_page with none", -1, nullptr, 1, {}},
    };
    h.hub.show();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // A fresh spy per step counts the signals of that step alone.
        QSignalSpy shown(&h.hub, &SettingsHub::page_shown);
        if (step.click_row >= 0) {
            const QRect rect = h.hub.list->visualItemRect(h.hub.list->item(step.click_row));
            QTest::mouseClick(h.hub.list->viewport(), Qt::LeftButton, {}, rect.center());
        } else {
            h.hub.show_page(step.show);
        }
        EXPECT_EQ(h.hub.stack->currentIndex(), step.expect_current);
        EXPECT_EQ(h.hub.list->currentRow(), step.expect_current);
        QList<int> got;
        for (const auto& args : shown) got << args.at(0).toInt();
        EXPECT_EQ(got, step.expect_signals);
    }
}

TEST(SettingsHub, EmptyHubHasNoCurrentRow) {
    SettingsHub hub({});
    QSignalSpy shown(&hub, &SettingsHub::page_shown);
    QLabel page("p");
    hub.show_page(&page);
    EXPECT_EQ(hub.list->currentRow(), -1);
    EXPECT_EQ(hub.stack->currentWidget(), nullptr);
    EXPECT_EQ(shown.count(), 0);
}

}  // namespace
