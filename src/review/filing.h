#pragma once
// Filing receipts into months without the user choosing the month: a result
// of reading goes into the shown month, the month of its date or the month
// it was read for; a receipt whose doubted date the user confirmed or
// corrected goes into the month of that date. Each call prepares the
// receipt for its month (account, exchange rate, status, warnings), writes
// the months it files into and says what became of it; adding it to the
// shown table, counting and telling it are the caller's.
#include "month_router.h"
#include "project.h"
#include "review/month_review.h"

#include <QString>

#include <memory>

namespace belvaro {
class PeriodOwner;
}  // namespace belvaro

namespace belvaro::review {

// True when `a` and `b` are one month: the same object, or months kept in
// the same folder.
bool same_month(const Project& a, const Project& b);

// What became of a result of reading.
struct ReadFiling {
    enum class Outcome {
        // Prepared for the shown month (its account and rate there, its
        // warnings against that month): the caller appends it to the month.
        JoinsShown,
        // Filed into the month of its date (year, month), that month saved.
        Moved,
        // Found in the month of its date (year, month) already: filed nowhere.
        AlreadyThere,
        // Filed into the month it was read for (year, month), that month saved.
        FiledReadFor,
        // Filed nowhere: the month it was read for could not be opened or
        // saved (`failure` says why).
        NotFiled,
    };
    Outcome outcome = Outcome::JoinsShown;
    int year = 0;
    int month = 0;
    // The reason it carries now for staying out of the month of its date (a
    // closed month, one that could not be opened); "" when none.
    QString kept_reason;
    // The error's text when it was filed nowhere.
    QString failure;
};

// Files a receipt read for the month `read_for` of `owner`, while the review
// `shown` holds the month shown now (or none), for `shown_owner`.
// - Read for the shown month: filed into the month of its date when it is
//   dated in another month of the owner and that month takes it (Moved,
//   AlreadyThere); otherwise it joins the shown month, with the reason
//   when the month of its date is closed or could not be opened.
// - Read for another month, which is opened afresh from its file: dated in
//   the shown month, it joins that (classified for it) unless that month is
//   closed; then, or when the month of its date does not take it either, it
//   is filed into the month it was read for and that month is saved.
ReadFiling file_read(MonthReview& shown, const std::shared_ptr<PeriodOwner>& shown_owner, const EntryPtr& entry,
                     const ProjectPtr& read_for, const std::shared_ptr<PeriodOwner>& owner);

// What became of a receipt of the shown month whose date was confirmed.
struct DateFiling {
    enum class Outcome {
        // Filed into the month of its date, that month saved: the caller
        // takes it out of the shown month and saves that.
        Moved,
        // It stays in the shown month with the reason why (its row changed).
        Kept,
        // There is no other month to file it into: nothing changed.
        Stays,
    };
    Outcome outcome = Outcome::Stays;
    // What the status line says ("" for nothing).
    QString message;
};

// Files the receipt of the month `shown` holds into the month of its date
// of `shown_owner`, as reading would have filed it, after the edit that
// made `decision`; the user's edits travel with it.
DateFiling file_by_date(MonthReview& shown, const std::shared_ptr<PeriodOwner>& shown_owner, const EntryPtr& entry,
                        const EditDecision& decision);

}  // namespace belvaro::review
