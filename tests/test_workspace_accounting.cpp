/*
 * Checks the rules a client record applies in memory: looking up and labelling accounts,
 * suggesting an account for a receipt, choosing an exchange rate, and working out the storage
 * folder of a month for a client and its employees. Each test starts from a new copy of one sample
 * client and changes single fields to move from one rule to the next. The absolute paths are
 * compared as text and need not exist.
 */
#include "paths.h"
#include "workspace/employee.h"

#include <QDir>
#include <gtest/gtest.h>

namespace belvaro {
namespace {

// The data holds deliberate edge cases: 6640 appears twice, 6570.10 has no name, "Andere" maps to
// an empty number, and "Porto" and "Parken" share 6513. Neither 6513, 10000 nor the vendor's 6282
// is in the account list. Changing an entry shifts the expected values in several tests.
ClientPtr sample_client() {
    auto c = std::make_shared<Client>();
    c->id = "muster";
    c->name = "Muster & Co";
    c->folder = "/arbeit/kunden/muster";
    c->accounts = {{"6640", "Reisespesen"}, {"6500", "Büromaterial"}, {"6640", "Doppelt"}, {"6570.10", ""}};
    c->category_map = {{"Verpflegung", "6640"}, {"Porto", "6513"}, {"Andere", ""}, {"Bewirtung", "10000"},
                       {"Parken", "6513"}, {"Büromaterial", "6500"}};
    c->vendor_map = {{"SBB", "6282"}};
    c->fx_rates = {{"EUR", 0.95}};
    c->fx_monthly = {{"2026-10", {{"EUR", 0.9425}, {"USD", 0.88}}}};
    return c;
}

}  // namespace

TEST(ClientRules, AccountLookupAndLabels) {
    auto c = sample_client();
    EXPECT_EQ(c->account("6640")->name, "Reisespesen");  // the first of a repeated number
    EXPECT_FALSE(c->account("6640 ").has_value());       // numbers compare exactly
    // A missing name leaves the number without a trailing space, and an unknown number is shown as
    // it is.
    const std::pair<QString, QString> labels[] = {
        {"6640", "6640 Reisespesen"}, {"6570.10", "6570.10"}, {"9999", "9999"}, {"", ""}};
    for (const auto& [number, label] : labels) EXPECT_EQ(c->account_label(number), label) << number.toStdString();
    EXPECT_EQ((Account{"", "Reisekosten"}.label()), "Reisekosten");
}

TEST(ClientRules, SuggestAccountInItsOrder) {
    auto c = sample_client();
    struct Case {
        const char* what;
        QString vendor, category, expected;
    } cases[] = {
        {"learned vendor wins over the category", "SBB", "Verpflegung", "6282"},
        {"empty vendor goes to the category", "", "Verpflegung", "6640"},
        {"vendor keys match exactly", "sbb ", "Verpflegung", "6640"},
        {"unmapped category", "Unbekannt", "Kundengeschenke", ""},
    };
    for (const auto& k : cases) EXPECT_EQ(c->suggest_account(k.vendor, k.category), k.expected) << k.what;
    // A single account outranks even the learned vendor and applies with no vendor or category at
    // all. 6700 is not in the account list, so the suggestion is not checked against it.
    c->single_account = "6700";
    EXPECT_EQ(c->suggest_account("SBB", "Verpflegung"), "6700");
    EXPECT_EQ(c->suggest_account("", ""), "6700");
}

TEST(ClientRules, MissingMappedAccounts) {
    auto c = sample_client();
    // As text "10000" sorts before "6513", because "1" comes before "6". The empty mapping is
    // skipped, and 6282 is not reported because it comes from the vendor map.
    EXPECT_EQ(c->missing_mapped_accounts(), QStringList({"10000", "6513"}));  // once each, sorted as text
    // With a single account set the category map no longer decides anything, so its gaps do not
    // count.
    c->single_account = "6640";
    EXPECT_TRUE(c->missing_mapped_accounts().isEmpty());
}

TEST(ClientRules, ExchangeRateByMode) {
    auto c = sample_client();
    struct Case {
        QString mode, currency;
        int year, month;
        std::optional<double> expected;
    } cases[] = {
        {"monat", "EUR", 2026, 10, 0.9425},
        {"monat", "USD", 2026, 10, 0.88},
        {"monat", "EUR", 2026, 9, std::nullopt},  // fx_rates is not consulted
        {"monat", "GBP", 2026, 10, std::nullopt},
        {"fest", "EUR", 2026, 9, 0.95},
        {"fest", "USD", 2026, 10, std::nullopt},
        {"beleg", "EUR", 2026, 10, std::nullopt},
        {"anders", "EUR", 2026, 10, std::nullopt},
    };
    for (const auto& k : cases) {
        // The mode is assigned as text, which lets the last case use an unknown one; it gives no
        // rate instead of falling back. In "fest" the monthly table is ignored: USD has 0.88 for
        // October there but still yields nothing.
        c->fx_mode = k.mode;
        EXPECT_EQ(c->fx_rate_for(k.currency, k.year, k.month), k.expected)
            << k.mode.toStdString() << " " << k.currency.toStdString() << " " << k.month;
    }
}

TEST(ClientRules, StorageFolderOfAMonthForClientAndEmployee) {
    auto c = sample_client();
    auto e = std::make_shared<Employee>();
    e->id = "anna";
    e->folder = "/arbeit/kunden/muster/mitarbeitende/anna";
    e->company = c;
    struct Case {
        const char* what;
        QString own, root, client_path, employee_path;
    } cases[] = {
        {"own folder wins", "/ablage/muster", "/ablage-alle", "/ablage/muster/2026-10",
         "/ablage/muster/2026-10/Mitarbeitende/anna"},
        {"general folder with the client's folder", "", "/ablage-alle", "/ablage-alle/Muster-Co/2026-10",
         "/ablage-alle/Muster-Co/2026-10/Mitarbeitende/anna"},
        {"neither", "", "", "/arbeit/kunden/muster/perioden/2026-10",
         "/arbeit/kunden/muster/mitarbeitende/anna/perioden/2026-10"},
    };
    // The client's own folder comes first, then the general one with a subfolder made from the
    // client's name, then the month folder inside the workspace. An employee's path hangs below
    // the client's in the first two cases, but in the last it stays in the employee's own folder.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        c->output_dir = k.own;
        EXPECT_EQ(c->output_path(2026, 10, k.root), k.client_path);
        EXPECT_EQ(e->output_path(2026, 10, k.root), k.employee_path);
    }
    // Renaming the client moves its folder in the general storage folder.
    c->output_dir.clear();
    // The id is still "muster", so the new path shows that the folder comes from the name.
    c->name = "Neuer Name";
    EXPECT_EQ(c->output_path(2026, 10, "/ablage-alle"), "/ablage-alle/Neuer-Name/2026-10");
    // An employee without a company keeps to its own month folder.
    e->company.reset();
    EXPECT_EQ(e->output_path(2026, 10, "/ablage-alle"), "/arbeit/kunden/muster/mitarbeitende/anna/perioden/2026-10");
}

TEST(ClientRules, RelativeOwnFolderIsResolvedLikeStoredFolders) {
    auto c = sample_client();
    c->output_dir = "Ablage";
    const QString expected = QDir(resolve_path("Ablage")).filePath("2026-10");
    EXPECT_TRUE(QDir::isAbsolutePath(expected));
    EXPECT_EQ(c->output_path(2026, 10), expected);
    // A path based on the working directory would change with where the program was started.
    EXPECT_NE(c->output_path(2026, 10), QDir::current().absoluteFilePath("Ablage/2026-10"));
}

TEST(ClientRules, UnsafeStoredEmployeeIdIsNotUsedInPaths) {
    auto c = sample_client();
    c->output_dir = "/ablage";
    auto e = std::make_shared<Employee>();
    e->id = "../../etc";
    e->folder = "/arbeit/kunden/muster/mitarbeitende/bert";
    e->company = c;
    // Joined as stored, the id would climb two levels and end at "/ablage/etc". The last part of
    // the employee's folder, "bert", is used instead.
    EXPECT_EQ(e->output_path(2026, 10), "/ablage/2026-10/Mitarbeitende/bert");
    EXPECT_EQ(e->id, "../../etc");  // the record keeps what it stored
}

}  // namespace belvaro
