// Filing receipts into months without a widget: a result of reading into
// the shown month, the month of its date or the month it was read for, and
// a receipt whose date was confirmed into the month of that date; the month
// files written are read back.
#include "review/filing.h"

#include "belege_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace belvaro::review {
namespace {

using Outcome = ReadFiling::Outcome;

class Filing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        company = testing::belege_company(tmp.filePath(QStringLiteral("kunden/acme")));
        may = company->open_period(2026, 5, QStringLiteral("Mai 2026"));
        review.bind(may, company);
    }

    // A receipt just read, dated on `day` of `month` 2026 and not in the
    // month it was read for.
    EntryPtr read_receipt(int month, const QString& file = QStringLiteral("coop.pdf")) const {
        auto e = testing::belege_entry(file, QStringLiteral("Coop"), 45.0, nullptr, QString(Status::OTHER_MONTH));
        e->file_hash = file;
        e->set_date(LocalTime{QDate(2026, month, 15), QTime(12, 30)});
        e->mwst_rate = 2.6;
        e->review_reasons = {QStringLiteral("ausserhalb")};
        return e;
    }

    // The month's file as saved, or null when there is none.
    ProjectPtr saved(int month) const {
        const QString file = company->period_state_file(2026, month);
        return QFileInfo::exists(file) ? Project::load(file) : nullptr;
    }
    bool saved_holds(int month, const QString& file) const {
        const ProjectPtr p = saved(month);
        if (!p) return false;
        for (const EntryPtr& e : p->entries)
            if (e->source_filename == file) return true;
        return false;
    }
    void close(const ProjectPtr& month) const {
        month->closed_at = QStringLiteral("2026-06-01T10:00:00");
        month->save_without_touch();
    }

    // `filed` came out as `outcome` into `month` 2026, the receipt `e` kept
    // out of its closed month with the reason.
    static void expect_kept(const ReadFiling& filed, const ReceiptEntry& e, Outcome outcome, int month) {
        EXPECT_EQ(filed.outcome, outcome);
        EXPECT_EQ(std::pair(filed.year, filed.month), std::pair(2026, month));
        ASSERT_FALSE(filed.kept_reason.isEmpty());
        EXPECT_TRUE(e.review_reasons.contains(filed.kept_reason));
    }

    QTemporaryDir tmp;
    ClientPtr company;
    ProjectPtr may;
    MonthReview review;
};

TEST_F(Filing, AResultOfTheShownMonthGoesToTheMonthOfItsDateUnlessThatIsClosed) {
    const EntryPtr april = read_receipt(4);
    const ReadFiling moved = file_read(review, company, april, may, company);
    EXPECT_EQ(moved.outcome, Outcome::Moved);
    EXPECT_EQ(std::pair(moved.year, moved.month), std::pair(2026, 4));
    EXPECT_TRUE(saved_holds(4, QStringLiteral("coop.pdf")));
    EXPECT_TRUE(may->entries.empty()) << "the caller appends only what joins the shown month";

    // The same content again: found there, filed nowhere.
    const ReadFiling again = file_read(review, company, read_receipt(4), may, company);
    EXPECT_EQ(again.outcome, Outcome::AlreadyThere);
    EXPECT_EQ(saved(4)->entries.size(), 1u);

    ProjectPtr march = company->open_period(2026, 3, QStringLiteral("März 2026"));
    march->save();
    close(march);
    const EntryPtr to_closed = read_receipt(3, QStringLiteral("spar.pdf"));
    expect_kept(file_read(review, company, to_closed, may, company), *to_closed, Outcome::JoinsShown, 5);
    EXPECT_FALSE(saved_holds(3, QStringLiteral("spar.pdf")));
}

TEST_F(Filing, AResultOfAnotherMonthDatedInTheShownOneJoinsItUnlessItIsClosed) {
    const ProjectPtr june = company->open_period(2026, 6, QStringLiteral("Juni 2026"));
    const EntryPtr dated_may = read_receipt(5);
    const ReadFiling joins = file_read(review, company, dated_may, june, company);
    EXPECT_EQ(joins.outcome, Outcome::JoinsShown);
    EXPECT_NE(dated_may->status, QString(Status::OTHER_MONTH)) << "classified for the shown month";
    EXPECT_EQ(saved(6), nullptr);

    may->save();
    close(may);
    const EntryPtr to_closed = read_receipt(5, QStringLiteral("spar.pdf"));
    expect_kept(file_read(review, company, to_closed, june, company), *to_closed, Outcome::FiledReadFor, 6);
    EXPECT_TRUE(saved_holds(6, QStringLiteral("spar.pdf")));
}

TEST_F(Filing, AMonthReadForThatCannotBeWrittenFilesNothingAndSaysWhy) {
    const ProjectPtr june = company->open_period(2026, 6, QStringLiteral("Juni 2026"));
    // A file where June's folder must be.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(company->period_dir(2026, 6)).path()));
    QFile blocker(company->period_dir(2026, 6));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ReadFiling filed = file_read(review, company, read_receipt(6), june, company);
    EXPECT_EQ(filed.outcome, Outcome::NotFiled);
    EXPECT_FALSE(filed.failure.isEmpty());
}

TEST_F(Filing, AConfirmedDateFilesTheReceiptIntoItsMonthOrSaysTheDecision) {
    const EntryPtr april = read_receipt(4);
    april->user_edited = true;
    review.append(april);
    const DateFiling moved = file_by_date(review, company, april, EditDecision{});
    EXPECT_EQ(moved.outcome, DateFiling::Outcome::Moved);
    EXPECT_TRUE(moved.message.contains(QStringLiteral("coop.pdf")));
    EXPECT_TRUE(saved_holds(4, QStringLiteral("coop.pdf")));

    const EntryPtr own = read_receipt(5, QStringLiteral("spar.pdf"));
    own->status = QString(Status::NEEDS_REVIEW);
    review.append(own);
    const DateFiling stays = file_by_date(review, company, own, EditDecision{});
    EXPECT_EQ(stays.outcome, DateFiling::Outcome::Stays);
    EXPECT_EQ(stays.message, decision_message(*own, EditDecision{}));
}

}  // namespace
}  // namespace belvaro::review
