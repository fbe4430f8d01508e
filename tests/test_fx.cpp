/*
 * Checks three functions that keep a receipt's currency, rate, review reasons and status in step.
 * normalize_currency handles one receipt, apply_fx_settings passes the client's rates to the
 * entries of a project, and fx_reason_state with keep_fx_reason carries the rate reason across a
 * reclassification. Nearly every test is a table of cases run against the client from make_client,
 * so its few rates decide the expected numbers. Reasons are compared as exact German texts, which
 * ties the tests to the interface language: the one test that switches to English must switch
 * back.
 */
#include "fx.h"

#include "i18n.h"
#include "reasons.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <gtest/gtest.h>

namespace belvaro {
namespace {

const QString REASON_EUR = QStringLiteral("Kurs für EUR eintragen");

// EUR has a different rate in each map, 0.95 fixed and 0.93 for March 2026, so the number a test
// gets tells which map was read. USD and GBP are stored as 0 to show that an entry with rate 0
// counts like no entry, and SEK is in neither map.
ClientPtr make_client(const QString& mode, const QString& base = QStringLiteral("CHF")) {
    auto c = std::make_shared<Client>();
    c->base_currency = base;
    c->fx_mode = mode;
    c->fx_rates.set(QStringLiteral("EUR"), 0.95);
    c->fx_rates.set(QStringLiteral("USD"), 0.0);
    c->fx_monthly[QStringLiteral("2026-03")].set(QStringLiteral("EUR"), 0.93);
    c->fx_monthly[QStringLiteral("2026-03")].set(QStringLiteral("GBP"), 0.0);
    return c;
}

// The VAT fields are all filled with values that differ from their cleared state, so a test can
// tell whether they were reset or left alone. The splits add up to the gross amount, 60 + 40 =
// 100.
ReceiptEntry foreign(const QString& cur, const QString& status = QStringLiteral("ok")) {
    ReceiptEntry e(QStringLiteral("/r.pdf"));
    e.currency = cur;
    e.status = status;
    e.brutto = 100.0;
    e.mwst_rate = 8.1;
    e.splits = {{60.0, 8.1}, {40.0, 2.6}};
    e.vat_source = QStringLiteral("table");
    e.vat_note = QStringLiteral("geschätzt");
    return e;
}

// want_vat_cleared covers four fields at once: true expects no splits, rate 0, source "text" and
// an empty note; false expects the values from foreign() to survive.
struct NormCase {
    const char* name;
    QString mode;
    QString base;
    QString currency;
    QString status;
    int year, month;
    QString want_currency;
    double want_rate;
    bool want_vat_cleared;
    QStringList want_reasons;
    QString want_status;
};

TEST(NormalizeCurrency, TableOfSettings) {
    const QString ok = QStringLiteral("ok"), rv = QStringLiteral("review");
    // A rate can be filled in and still be only a suggestion. For "monat other month", April 2026
    // has no monthly rates, so the fixed 0.95 is used, but the reason is added and "ok" turns into
    // "review". The same happens in mode "fest" when the year is 0. Where no usable rate exists,
    // as for GBP with its stored 0, the rate is 1.0. A currency equal to the base is stored as an
    // empty string.
    const std::vector<NormCase> cases = {
        {"base currency", "monat", "CHF", "CHF", ok, 2026, 3, "", 1.0, false, {}, ok},
        {"empty currency", "beleg", "CHF", "", ok, 2026, 3, "", 1.0, false, {}, ok},
        {"letter case counts", "fest", "CHF", "chf", ok, 2026, 3, "chf", 1.0, true, {"Kurs für chf eintragen"}, rv},
        {"empty base is CHF", "beleg", "", "CHF", ok, 2026, 3, "", 1.0, false, {}, ok},
        {"monat with rate", "monat", "CHF", "EUR", ok, 2026, 3, "EUR", 0.93, true, {}, ok},
        {"monat other month", "monat", "CHF", "EUR", ok, 2026, 4, "EUR", 0.95, true, {REASON_EUR}, rv},
        {"monat rate 0", "monat", "CHF", "GBP", ok, 2026, 3, "GBP", 1.0, true, {"Kurs für GBP eintragen"}, rv},
        {"fest", "fest", "CHF", "EUR", ok, 2026, 7, "EUR", 0.95, true, {}, ok},
        {"fest rate 0", "fest", "CHF", "USD", ok, 2026, 7, "USD", 1.0, true, {"Kurs für USD eintragen"}, rv},
        {"beleg suggests last rate", "beleg", "CHF", "EUR", ok, 2026, 3, "EUR", 0.95, true, {REASON_EUR}, rv},
        {"beleg unknown currency", "beleg", "CHF", "SEK", ok, 2026, 3, "SEK", 1.0, true, {"Kurs für SEK eintragen"}, rv},
        {"no month asks nothing", "fest", "CHF", "EUR", ok, 0, 3, "EUR", 0.95, true, {REASON_EUR}, rv},
        {"duplicate keeps status", "fest", "CHF", "SEK", "duplicate", 2026, 3, "SEK", 1.0, true,
         {"Kurs für SEK eintragen"}, "duplicate"},
        {"base EUR", "beleg", "EUR", "EUR", ok, 2026, 3, "", 1.0, false, {}, ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = make_client(c.mode, c.base);
        ReceiptEntry e = foreign(c.currency, c.status);
        normalize_currency(e, client, c.year, c.month);
        EXPECT_EQ(e.currency, c.want_currency);
        EXPECT_DOUBLE_EQ(e.fx_rate, c.want_rate);
        EXPECT_EQ(e.review_reasons, c.want_reasons);
        EXPECT_EQ(e.status, c.want_status);
        if (c.want_vat_cleared) {
            EXPECT_TRUE(e.splits.empty());
            EXPECT_EQ(e.mwst_rate, 0.0);
            EXPECT_EQ(e.vat_source, "text");
            EXPECT_EQ(e.vat_note, "");
        } else {
            EXPECT_EQ(e.splits.size(), 2u);
            EXPECT_EQ(e.mwst_rate, 8.1);
            EXPECT_EQ(e.vat_source, "table");
        }
    }
}

// The company books in EUR, which makes CHF the foreign currency here; with the default base CHF
// no reason would appear. No CHF rate is stored, hence 1.0. The second call finds the reason
// already there and must not append it again.
TEST(NormalizeCurrency, TwiceAddsTheReasonOnceAndEmployeesUseTheCompany) {
    auto company = make_client(QStringLiteral("monat"), QStringLiteral("EUR"));
    auto employee = std::make_shared<Employee>();
    employee->company = company;
    ReceiptEntry e = foreign(QStringLiteral("CHF"));
    normalize_currency(e, employee, 2026, 3);
    normalize_currency(e, employee, 2026, 3);
    EXPECT_EQ(e.review_reasons, QStringList{QStringLiteral("Kurs für CHF eintragen")});
    EXPECT_DOUBLE_EQ(e.fx_rate, 1.0);

    ReceiptEntry none = foreign(QStringLiteral("EUR"));
    normalize_currency(none, nullptr, 2026, 3);  // no owner: base CHF, no rates
    EXPECT_EQ(none.currency, "EUR");
    EXPECT_DOUBLE_EQ(none.fx_rate, 1.0);
    EXPECT_EQ(none.review_reasons, QStringList{REASON_EUR});
}

struct ApplyCase {
    const char* name;
    QString currency;
    double rate;
    bool manual;
    QStringList reasons;
    QString status;
    double want_rate;
    QStringList want_reasons;
    QString want_status;
};

TEST(ApplyFxSettings, TableOfReceipts) {
    const QString ok = QStringLiteral("ok"), rv = QStringLiteral("review");
    const QString other = QStringLiteral("Datum fehlt");
    const QString english = QStringLiteral("Enter rate for EUR");
    // Only receipts with a foreign currency, no manual rate and a usable setting are touched. They
    // lose rate reasons in the current language, whichever currency those name, and go from
    // "review" to "ok" once no reason is left. The row with 0.93 + 5e-10 shows the tolerance: so
    // small a difference keeps the old rate, yet the reason still goes.
    const std::vector<ApplyCase> cases = {
        {"base currency untouched", "", 1.0, false, {}, rv, 1.0, {}, rv},
        {"rate changes, reason goes", "EUR", 0.95, false, {REASON_EUR}, rv, 0.93, {}, ok},
        {"equal rate, reason still goes", "EUR", 0.93 + 5e-10, false, {REASON_EUR}, rv, 0.93 + 5e-10, {}, ok},
        {"other reason stays in review", "EUR", 0.95, false, {REASON_EUR, other}, rv, 0.93, {other}, rv},
        {"every currency's rate reason goes", "EUR", 0.95, false, {QStringLiteral("Kurs für USD eintragen")}, rv,
         0.93, {}, ok},
        {"review without reasons becomes ok", "EUR", 0.93, false, {}, rv, 0.93, {}, ok},
        {"manual rate kept", "EUR", 1.1, true, {REASON_EUR}, rv, 1.1, {REASON_EUR}, rv},
        {"no setting for currency", "SEK", 0.09, false, {QStringLiteral("Kurs für SEK eintragen")}, rv, 0.09,
         {QStringLiteral("Kurs für SEK eintragen")}, rv},
        {"rate 0 counts as none", "GBP", 1.2, false, {other}, rv, 1.2, {other}, rv},
        {"reason in the other language kept", "EUR", 0.95, false, {english}, rv, 0.93, {english}, rv},
        {"duplicate keeps status", "EUR", 0.95, false, {}, "duplicate", 0.93, {}, "duplicate"},
    };
    auto client = make_client(QStringLiteral("monat"));
    Project p;
    p.year = 2026;
    p.month = 3;
    for (const auto& c : cases) {
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/x.pdf"));
        e->currency = c.currency;
        e->fx_rate = c.rate;
        e->fx_manual = c.manual;
        e->review_reasons = c.reasons;
        e->status = c.status;
        e->mwst_rate = 8.1;
        p.entries.push_back(e);
    }
    // The result counts changed rates, not changed receipts: five rows go from 0.95 to 0.93. The
    // two rows whose rate already fits also become "ok" but are not counted.
    EXPECT_EQ(apply_fx_settings(p, *client), 5);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto& e = *p.entries[i];
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(e.fx_rate, c.want_rate);
        EXPECT_EQ(e.review_reasons, c.want_reasons);
        EXPECT_EQ(e.status, c.want_status);
        // Unlike normalize_currency, applying the settings must leave the VAT rate of a receipt as
        // it is.
        EXPECT_EQ(e.mwst_rate, 8.1);
    }
}

TEST(ApplyFxSettings, ModeBelegChangesNothingAndEnglishReasonsGoInEnglish) {
    auto client = make_client(QStringLiteral("beleg"));
    Project p;
    p.year = 2026;
    p.month = 3;
    auto e = std::make_shared<ReceiptEntry>(foreign(QStringLiteral("EUR"), QStringLiteral("review")));
    e->review_reasons = {REASON_EUR};
    p.entries.push_back(e);
    // A full copy, so that the comparison after the call covers the whole entry and not just the
    // rate.
    const ReceiptEntry before = *e;
    EXPECT_EQ(apply_fx_settings(p, *client), 0);
    EXPECT_EQ(*e, before);

    set_language(QStringLiteral("en"));
    client->fx_mode = QStringLiteral("fest");
    // With English active only the English text is recognised as a rate reason. The German one
    // stays, and because a reason remains the status stays "review".
    e->review_reasons = {QStringLiteral("Enter rate for EUR"), REASON_EUR};
    EXPECT_EQ(apply_fx_settings(p, *client), 1);
    set_language(QStringLiteral("de"));
    EXPECT_EQ(e->review_reasons, QStringList{REASON_EUR});
    EXPECT_EQ(e->status, "review");
}

struct KeepCase {
    const char* name;
    QString before_currency;
    bool before_reason;
    QString currency;
    bool manual;
    QString mode;
    QString status;
    QStringList want_reasons;
    QString want_status;
};

// The state is taken from the receipt before the change and applied to a new one that starts
// without reasons. A reason is due when there was one before or the currency has changed, but not
// for the base currency, a manual rate or a rate given by the settings. EUR without a reason
// before and EUR after means the rate was settled, so it is not asked for again.
TEST(KeepFxReason, AfterReclassification) {
    const QString ok = QStringLiteral("ok"), rv = QStringLiteral("review");
    const std::vector<KeepCase> cases = {
        {"reason survives an edit", "EUR", true, "EUR", false, "beleg", ok, {REASON_EUR}, rv},
        {"new foreign currency asks", "", false, "EUR", false, "beleg", ok, {REASON_EUR}, rv},
        {"changed currency names the new one", "USD", true, "EUR", false, "beleg", ok, {REASON_EUR}, rv},
        {"no reason before, same currency", "EUR", false, "EUR", false, "beleg", ok, {}, ok},
        {"back to base currency", "EUR", true, "", false, "beleg", ok, {}, ok},
        {"manual rate", "EUR", true, "EUR", true, "beleg", ok, {}, ok},
        {"settings give a rate", "", false, "EUR", false, "fest", ok, {}, ok},
        {"other status kept", "", false, "EUR", false, "beleg", "other_month", {REASON_EUR}, "other_month"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = make_client(c.mode);
        ReceiptEntry before(QStringLiteral("/r.pdf"));
        before.currency = c.before_currency;
        if (c.before_reason) before.review_reasons = {reasons::fx_rate(c.before_currency)};
        const FxReasonState state = fx_reason_state(before);
        ReceiptEntry e(QStringLiteral("/r.pdf"));
        e.currency = c.currency;
        e.fx_manual = c.manual;
        e.status = c.status;
        keep_fx_reason(e, state, client, 2026, 3);
        // The repeated call checks that the reason is not added twice.
        keep_fx_reason(e, state, client, 2026, 3);
        EXPECT_EQ(e.review_reasons, c.want_reasons);
        EXPECT_EQ(e.status, c.want_status);
    }
}

}  // namespace
}  // namespace belvaro
