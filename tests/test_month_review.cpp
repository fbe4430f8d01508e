// The review rules of a month without any widget: the edit of a field from
// its text, the account learning of a cell and of the menu, the rate and the
// VAT split typed for a receipt, the card fee, the open receipts, the
// warnings of a receipt's possible duplicates after an edit, and the month's
// list changed through the review.
#include "review/month_review.h"

#include "belege_fixture.h"
#include "config.h"
#include "workspace/employee.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace belvaro::review {
namespace {

class MonthReviewRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        company = testing::belege_company(tmp.filePath(QStringLiteral("kunden/acme")));
        month = testing::belege_month();
        review.bind(month, company);
    }
    EntryPtr entry(int i) const { return month->entries[size_t(i)]; }
    QString kunde_file() const { return tmp.filePath(QStringLiteral("kunden/acme/kunde.json")); }
    ClientPtr saved_company() const { return Client::load(tmp.filePath(QStringLiteral("kunden/acme"))); }

    QTemporaryDir tmp;
    ClientPtr company;
    ProjectPtr month;
    MonthReview review;
};

// The fields an edit of `field` writes, as one text.
QString fields(const ReceiptEntry& e, Field field) {
    switch (field) {
    case Field::Date: return e.date_iso.value_or(QStringLiteral("null"));
    case Field::Gross: return QString::number(e.brutto, 'g', 15);
    case Field::Vat: {
        QString out = QString::number(e.mwst_rate);
        for (const VatPart& p : e.splits) out += QStringLiteral(" %1@%2").arg(p.amount, 0, 'g', 15).arg(p.rate);
        return out;
    }
    case Field::Currency:
        return QStringLiteral("%1@%2 vat %3/%4").arg(e.currency).arg(e.fx_rate).arg(e.mwst_rate).arg(e.splits.size());
    case Field::Category: return e.category + QLatin1Char('/') + e.account;
    default: return e.vendor + QLatin1Char('|') + e.note + QLatin1Char('|') + e.account;
    }
}

TEST_F(MonthReviewRules, EditOfAFieldFollowsItsRuleOrIsRefusedUntouched) {
    struct Case {
        const char* typed;
        int row;
        Field field;
        const char* want;  // nullptr: refused
    };
    const Case cases[] = {
        {"5.3.26", 0, Field::Date, "2026-03-05"},
        {"5/3/2026", 0, Field::Date, "2026-03-05"},
        {"5.3", 0, Field::Date, "2026-03-05"},  // the month's year
        {"", 0, Field::Date, "null"},
        {"06.03.2026", 1, Field::Date, "2026-03-06T14:30"},  // keeps the time
        {"2026-03-05", 0, Field::Date, nullptr},
        {"31.02.2026", 0, Field::Date, nullptr},
        {"15", 0, Field::Date, nullptr},
        {"1'234,50", 0, Field::Gross, "1234.5"},
        {"", 0, Field::Gross, "0"},
        {"12.50 CHF", 0, Field::Gross, nullptr},
        {"2,555", 0, Field::Gross, nullptr},
        {"7,7%", 1, Field::Vat, "7.7"},
        {"split", 0, Field::Vat, "-1 1234.5@8.1"},
        {"split", 1, Field::Vat, "-1 1000000@8.1 234567.891@2.6"},
        {"abc", 1, Field::Vat, nullptr},
        {"", 1, Field::Vat, nullptr},
        {"eur", 0, Field::Currency, "EUR@0.95 vat 0/0"},
        {"chf", 1, Field::Currency, "@1 vat -1/2"},
        {"EUR", 1, Field::Currency, "EUR@0.95 vat -1/2"},  // its own currency again: nothing changes
        {"Reise", 0, Field::Category, "Reise/6640"},        // suggested from the category
        {"Andere", 1, Field::Category, "Andere/6640"},      // a learned vendor keeps its account
        {"Notiz x", 4, Field::Note, "Odd|Notiz x|"},
        {"", 4, Field::Vendor, "||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.typed << " into field " << int(c.field));
        month = testing::belege_month();
        review.bind(month, company);
        const EntryPtr e = entry(c.row);
        e->note.clear();
        e->warnings = {QStringLiteral("veraltet")};
        const ReceiptEntry before = *e;
        const std::optional<Edit> edit = review.edit(e, c.field, QString::fromUtf8(c.typed));
        if (!c.want) {
            EXPECT_FALSE(edit);
            EXPECT_EQ(*e, before);
            continue;
        }
        ASSERT_TRUE(edit);
        EXPECT_EQ(fields(*e, c.field), QString::fromUtf8(c.want));
        EXPECT_EQ(e->user_edited, c.field == Field::Gross || c.field == Field::Vat || c.field == Field::Currency);
        EXPECT_FALSE(e->warnings.contains(QStringLiteral("veraltet")));  // decided again
        ASSERT_FALSE(edit->repaint.empty());
        EXPECT_EQ(edit->repaint.front(), e);
        EXPECT_EQ(edit->decision.status, e->status);
    }
    EXPECT_FALSE(QFile::exists(kunde_file()));  // none of these teaches an account
}

TEST_F(MonthReviewRules, CellLearnsAccountsButNotForASingleAccountOwnerWhileTheMenuDoes) {
    auto employee = std::make_shared<Employee>();
    employee->id = QStringLiteral("anna");
    employee->folder = tmp.filePath(QStringLiteral("kunden/acme/mitarbeitende/anna"));
    employee->company = company;
    review.bind(month, employee);

    // The cell: learned for the company, whose file is written, never the employee's.
    ASSERT_TRUE(review.edit(entry(0), Field::Account, QStringLiteral("6500")));
    EXPECT_EQ(saved_company()->vendor_map.value(QStringLiteral("Migros")), "6500");
    EXPECT_FALSE(QFile::exists(employee->file()));

    // Single-account mode: the cell sets the account and learns nothing.
    QFile::remove(kunde_file());
    company->single_account = QStringLiteral("6000");
    ASSERT_TRUE(review.edit(entry(3), Field::Account, QStringLiteral("6640")));
    EXPECT_EQ(entry(3)->account, "6640");
    EXPECT_FALSE(company->vendor_map.find(QStringLiteral("Coop")));
    EXPECT_FALSE(QFile::exists(kunde_file()));

    // The menu learns all the same, for every real vendor, and writes the file.
    entry(2)->vendor = QStringLiteral("Unbekannt");
    EXPECT_FALSE(review.set_account({entry(3), entry(2)}, QStringLiteral("6500"), employee));
    EXPECT_EQ(entry(3)->account, "6500");
    EXPECT_EQ(entry(2)->account, "6500");
    const ClientPtr saved = saved_company();
    EXPECT_EQ(saved->vendor_map.value(QStringLiteral("Coop")), "6500");
    EXPECT_FALSE(saved->vendor_map.find(QStringLiteral("Unbekannt")));
    EXPECT_FALSE(QFile::exists(employee->file()));
}

TEST_F(MonthReviewRules, CompanyFileThatCannotBeWrittenIsHandedBack) {
    ASSERT_TRUE(QDir().mkpath(kunde_file()));  // a directory where the file must go
    const std::optional<Edit> edit = review.edit(entry(0), Field::Account, QStringLiteral("6500"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->save_failure);
    EXPECT_EQ(entry(0)->account, "6500");
    EXPECT_EQ(company->vendor_map.value(QStringLiteral("Migros")), "6500");
    EXPECT_TRUE(review.set_account({entry(0)}, QStringLiteral("6640"), company));

    // A rate kept as the company's: the failure stops it before its decision.
    const EntryPtr eur = entry(1);
    const std::optional<MonthReview::Rate> rate = review.set_rate(eur, 0.97, company);
    ASSERT_TRUE(rate);
    EXPECT_TRUE(rate->save_failure);
    EXPECT_FALSE(rate->decision);
    EXPECT_EQ(eur->fx_rate, 0.97);
}

TEST_F(MonthReviewRules, TypedRateDropsTheReasonsOfItsCurrencyButAnOcrDoubt) {
    const EntryPtr eur = entry(1);
    extractor::OcrDoubt doubt;
    doubt.currency = true;
    const QString ocr = processor::ocr_doubt_reason(doubt, eur->brutto, std::nullopt, QStringLiteral("EUR"));
    ASSERT_TRUE(ocr.contains(QStringLiteral("EUR")));
    eur->review_reasons = {QStringLiteral("Kurs für EUR eintragen"), ocr, QStringLiteral("Datum prüfen")};

    EXPECT_FALSE(review.set_rate(eur, 0.95 + 1e-10, company));  // its rate already
    EXPECT_FALSE(eur->fx_manual);

    const std::optional<MonthReview::Rate> rate = review.set_rate(eur, 0.97, company);
    ASSERT_TRUE(rate && rate->decision);
    EXPECT_FALSE(rate->save_failure);
    EXPECT_EQ(eur->fx_rate, 0.97);
    EXPECT_TRUE(eur->fx_manual);
    EXPECT_TRUE(eur->user_edited);
    EXPECT_FALSE(eur->review_reasons.contains(QStringLiteral("Kurs für EUR eintragen")));
    EXPECT_TRUE(eur->review_reasons.contains(ocr));
    EXPECT_EQ(eur->review_reasons, rate->decision->reasons);
    // The owner takes its rates from the receipts: the company keeps it.
    EXPECT_EQ(saved_company()->fx_rates.value(QStringLiteral("EUR")), 0.97);

    // Another mode: the rate stays the receipt's own.
    QFile::remove(kunde_file());
    company->fx_mode = FxMode::MONTH;
    ASSERT_TRUE(review.set_rate(eur, 0.99, company));
    EXPECT_EQ(company->fx_rates.value(QStringLiteral("EUR")), 0.97);
    EXPECT_FALSE(QFile::exists(kunde_file()));
}

TEST_F(MonthReviewRules, SplitsTypedForAReceipt) {
    const EntryPtr ok = entry(0);
    ok->mwst_rate = 8.1;
    EXPECT_FALSE(review.set_splits(ok, {}, company));  // no parts, none before
    EXPECT_FALSE(ok->user_edited);

    const std::vector<VatPart> parts{{1000.0, 8.1}, {234.5, 2.6}};
    ASSERT_TRUE(review.set_splits(ok, parts, company));
    EXPECT_EQ(ok->splits, parts);
    EXPECT_EQ(ok->mwst_rate, -1);
    EXPECT_TRUE(ok->user_edited);
    EXPECT_FALSE(review.set_splits(ok, parts, company));  // the same parts again

    // The last part gone from a split receipt: the standard rate.
    ASSERT_TRUE(review.set_splits(ok, {}, company));
    EXPECT_TRUE(ok->splits.empty());
    EXPECT_EQ(ok->mwst_rate, 8.1);
}

TEST_F(MonthReviewRules, CardFeeOfAReceipt) {
    company->category_map.set(QString::fromUtf8(FEE_CATEGORY), QStringLiteral("6840"));
    const EntryPtr receipt = entry(1);
    const EntryPtr fee = MonthReview::card_fee(*receipt, 2.345, company);
    ASSERT_TRUE(fee);
    EXPECT_EQ(fee->source_path, receipt->source_path);
    EXPECT_EQ(fee->source_filename, "adler.pdf");
    EXPECT_EQ(fee->linked_to, "adler.pdf");
    EXPECT_EQ(fee->date_iso, receipt->date_iso);
    EXPECT_EQ(fee->vendor, "Kartengebühr Hotel Adler");
    EXPECT_EQ(fee->brutto, 2.35);
    EXPECT_EQ(fee->mwst_rate, 0.0);
    EXPECT_EQ(fee->currency, "");
    EXPECT_EQ(fee->fx_rate, 1.0);
    EXPECT_EQ(fee->category, QString::fromUtf8(FEE_CATEGORY));
    EXPECT_EQ(fee->account, "6840");
    EXPECT_EQ(fee->kind, "fee");
    EXPECT_EQ(fee->status, Status::OK);
    EXPECT_TRUE(fee->user_edited);
    EXPECT_EQ(month->entries.size(), 5u);  // appending is the caller's

    EXPECT_FALSE(MonthReview::card_fee(*fee, 1.0, company));       // no fee of a fee
    EXPECT_FALSE(MonthReview::card_fee(*receipt, 0.0, company));   // no amount
    EXPECT_EQ(MonthReview::card_fee(*receipt, 1.0, nullptr)->account, "");
}

TEST_F(MonthReviewRules, OpenReceiptsAndTheNextOneRoundTheMonth) {
    // ok without account, review, review, ok with account, unknown status.
    const std::vector<EntryPtr> open{entry(0), entry(1), entry(2)};
    EXPECT_EQ(review.open_entries(company), open);
    EXPECT_EQ(review.open_count(company), 3u);
    EXPECT_EQ(review.next_open(nullptr, company), entry(0));
    EXPECT_EQ(review.next_open(entry(0), company), entry(1));
    EXPECT_EQ(review.next_open(entry(2), company), entry(0));  // round to the top
    EXPECT_EQ(review.next_open(entry(3), company), entry(0));  // not open: from the top
    entry(4)->status = QString(Status::CROSS_MONTH_DUPE);
    EXPECT_EQ(review.next_open(entry(2), company), entry(4));

    // Booked to one account, an ok receipt needs none of its own.
    company->single_account = QStringLiteral("6000");
    EXPECT_EQ(review.open_entries(company), (std::vector<EntryPtr>{entry(1), entry(2), entry(4)}));

    for (const EntryPtr& e : month->entries) e->status = QString(Status::OK);
    EXPECT_EQ(review.open_count(company), 0u);
    EXPECT_FALSE(review.next_open(entry(1), company));
    review.bind(nullptr, company);
    EXPECT_TRUE(review.open_entries(company).empty());
}

TEST_F(MonthReviewRules, StatusOkSettlesTheReasonsAndTakesTheReceiptIn) {
    const EntryPtr eur = entry(1);
    review.set_status({eur}, QString(Status::NEEDS_REVIEW));
    EXPECT_EQ(eur->review_reasons.size(), 2);
    EXPECT_FALSE(eur->user_edited);
    eur->date_iso = QStringLiteral("2026-04-02");
    review.set_status({eur}, QString(Status::OK));
    EXPECT_EQ(eur->status, Status::OK);
    EXPECT_TRUE(eur->review_reasons.isEmpty());
    EXPECT_TRUE(eur->user_edited);
    EXPECT_TRUE(processor::is_taken_in(*eur, month->target_month_tuple()));
}

TEST_F(MonthReviewRules, EditsGiveTheNeighboursTheirDuplicateWarningsAnew) {
    const QString dup = QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie '%1'");
    // Coop -50 on the 11th beside Odd 12.50 on the 11th.
    ASSERT_TRUE(review.edit(entry(3), Field::Vendor, QStringLiteral("ODD")));
    std::optional<Edit> edit = review.edit(entry(3), Field::Gross, QStringLiteral("12.50"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(entry(3)->warnings.contains(dup.arg("odd.pdf")));
    EXPECT_TRUE(entry(4)->warnings.contains(dup.arg("coop.pdf")));
    EXPECT_EQ(edit->repaint, (std::vector<EntryPtr>{entry(3), entry(4)}));
    edit = review.edit(entry(3), Field::Date, QStringLiteral("12.3.2026"));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(entry(4)->warnings.contains(dup.arg("coop.pdf")));
    EXPECT_EQ(edit->repaint, (std::vector<EntryPtr>{entry(3), entry(4)}));

    // A renewal over the whole month, then only what changed since.
    const auto position = [this](const ReceiptEntry* e) {
        const auto& list = month->entries;
        const auto it = std::find_if(list.begin(), list.end(), [e](const EntryPtr& p) { return p.get() == e; });
        return it == list.end() ? -1 : int(it - list.begin());
    };
    review.renew_warnings(position);
    EXPECT_TRUE(review.renew_warnings(position).empty());
    entry(3)->date_iso = QStringLiteral("2026-03-11");  // changed behind the index
    review.changed_all();
    const std::vector<MonthReview::Renewed> renewed = review.renew_warnings(position);
    ASSERT_EQ(renewed.size(), 2u);
    EXPECT_EQ(renewed[0].entry, entry(3));
    EXPECT_EQ(renewed[0].position, 3);
    EXPECT_EQ(renewed[1].entry, entry(4));
    EXPECT_TRUE(entry(4)->warnings.contains(dup.arg("coop.pdf")));
}

// A receipt appended or removed goes through the review, which announces it
// around the change and judges the receipts it touches at the next renewal.
TEST_F(MonthReviewRules, TheListChangesThroughTheReviewWhichAnnouncesEachChange) {
    const QString dup = QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie '%1'");
    const auto position = [this](const ReceiptEntry* e) {
        const auto& list = month->entries;
        const auto it = std::find_if(list.begin(), list.end(), [e](const EntryPtr& p) { return p.get() == e; });
        return it == list.end() ? -1 : int(it - list.begin());
    };
    review.renew_warnings(position);
    QSignalSpy before_append(&review, &MonthReview::receipt_about_to_be_appended);
    QSignalSpy appended(&review, &MonthReview::receipt_appended);
    QSignalSpy before_removal(&review, &MonthReview::receipt_about_to_be_removed);
    QSignalSpy removed(&review, &MonthReview::receipt_removed);
    // A twin of the odd receipt: same vendor, day and gross.
    const EntryPtr twin = testing::belege_entry(QStringLiteral("twin.pdf"), QStringLiteral("Odd"), 12.5, "2026-03-11", "ok");
    review.append(twin);
    ASSERT_EQ(before_append.count(), 1);
    EXPECT_EQ(before_append[0][0].toInt(), 5);
    ASSERT_EQ(appended.count(), 1);
    EXPECT_EQ(review.entries().size(), 6u);
    EXPECT_EQ(review.entries().back(), twin);
    std::vector<MonthReview::Renewed> renewed = review.renew_warnings(position);
    ASSERT_EQ(renewed.size(), 2u);
    EXPECT_TRUE(twin->warnings.contains(dup.arg("odd.pdf")));
    EXPECT_TRUE(entry(4)->warnings.contains(dup.arg("twin.pdf")));

    review.remove({twin, std::make_shared<ReceiptEntry>(*twin)});  // a copy is no receipt of the month
    ASSERT_EQ(before_removal.count(), 1);
    EXPECT_EQ(before_removal[0][0].toInt(), 5);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(review.entries().size(), 5u);
    renewed = review.renew_warnings(position);
    ASSERT_EQ(renewed.size(), 1u);
    EXPECT_EQ(renewed[0].entry, entry(4));
    EXPECT_FALSE(entry(4)->warnings.contains(dup.arg("twin.pdf")));

    // Nothing goes into a month that is not bound.
    MonthReview unbound;
    unbound.append(twin);
    EXPECT_TRUE(unbound.entries().empty());
}

}  // namespace
}  // namespace belvaro::review
