// The closing check's rules over status and account, as one table.
#include "closing_counts.h"

#include "report_fixtures.h"

#include <gtest/gtest.h>

using namespace belvaro;
using belvaro::testing::make_entry;

// One table checks the three closing counts against the same month: ok entries without an account,
// entries in review, and whether there is anything to book. Each case fills a fresh month and asks
// all three functions, so overlaps between the rules show.
TEST(ClosingCounts, RulesOverStatusAndAccount) {
    struct Item {
        const char* status;
        const char* account;
    };
    struct Case {
        const char* name;
        std::vector<Item> entries;
        int without_account;
        int review;
        bool bookable;
    };
    // An account counts as soon as it is not blank, even 9999. The last case has five entries: two
    // blank ok ones give 2, the three in review give 3.
    const Case cases[] = {
        {"empty month", {}, 0, 0, false},
        {"all in review", {{"review", "6500"}, {"review", "6640"}}, 0, 2, false},
        {"review without account counts as review only", {{"review", ""}}, 0, 1, false},
        {"ok with an account missing from any chart", {{"ok", "9999"}}, 0, 0, true},
        {"other statuses count nowhere",
         {{"other_month", ""}, {"excluded", ""}, {"duplicate", ""}, {"cross_month_dupe", ""}},
         0,
         0,
         false},
        {"one ok entry beside both warnings", {{"ok", ""}, {"ok", ""}, {"review", ""}, {"review", "6500"}, {"review", ""}},
         2,
         3,
         true},
    };
    for (const Case& c : cases) {
        Project p = belvaro::testing::make_month();
        for (const Item& i : c.entries)
            p.entries.push_back(make_entry({.file = "x.pdf", .status = i.status, .brutto = 5.0, .account = i.account}));
        EXPECT_EQ(ok_without_account(p), c.without_account) << c.name;
        EXPECT_EQ(to_review(p), c.review) << c.name;
        EXPECT_EQ(has_ok_entry(p), c.bookable) << c.name;
    }
}
