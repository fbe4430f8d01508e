/*
 * Gives each mapping test a client built in memory and puts changed global state back afterwards.
 * SetUp stores the configured categories before replacing them, and TearDown restores them and
 * resets the clock and the language. Only the client's folder path is set; the fixture neither
 * creates that folder nor saves the client.
 */
#pragma once
// A client for the mapping tests: its chart 1020, 6500, 6640, 6641, four
// configured categories (set while the fixture lives), "Reise" and "SBB"
// mapped, its folder in a temporary working folder.
#include "config.h"
#include "files.h"
#include "i18n.h"
#include "workspace/client.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace belvaro::testing {

class MappingClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Has to run before the assignment below, or TearDown would restore the test's own list.
        saved_categories = get_config().categories;
        get_config().categories = {QStringLiteral("Verpflegung"), QStringLiteral("Reise"),
                                   QStringLiteral("Büromaterial"), QStringLiteral("Andere")};
        client = std::make_shared<Client>();
        client->folder = tmp.filePath(QStringLiteral("kunden/baeckerei"));
        client->id = QStringLiteral("baeckerei");
        client->name = QStringLiteral("Bäckerei Grünau & Co AG");
        client->accounts = {{QStringLiteral("1020"), QStringLiteral("Bank")},
                            {QStringLiteral("6500"), QStringLiteral("Büromaterial")},
                            {QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                            {QStringLiteral("6641"), QStringLiteral("Verpflegung auswärts")}};
        // The other three categories stay unmapped, although "Büromaterial" is also the name of
        // account 6500.
        client->category_map.set(QStringLiteral("Reise"), QStringLiteral("6640"));
        client->vendor_map.set(QStringLiteral("SBB"), QStringLiteral("6640"));
    }
    void TearDown() override {
        get_config().categories = saved_categories;
        // The fixture changes neither clock nor language itself; both resets serve tests that do.
        set_clock_for_tests(nullptr);
        set_language(QStringLiteral("de"));
    }

    QTemporaryDir tmp;
    QStringList saved_categories;
    ClientPtr client;
};

}  // namespace belvaro::testing
