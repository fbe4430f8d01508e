#pragma once
// The review of the open month below the widgets: the month's entries with
// their owner, the duplicate index and the renewal of warnings over them, and
// the user's operations on receipts as typed calls. Every change of the
// month's receipts and of its list is made here: each operation changes the
// receipts and says what changed (receipts appended or removed by signal, the
// receipts to repaint, the decision of an edit, a company file that could not
// be written); showing it is the caller's.
#include "processor.h"
#include "project.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace belvaro {
class Client;
class PeriodOwner;
}  // namespace belvaro

namespace belvaro::review {

// The processor's names for what an edit changed, what it decided and a
// month to classify for: the interface names them through the review.
using processor::EditDecision;
using processor::EditedField;
using processor::TargetMonth;

// The status line's note on an edit's decision ("" for none).
using processor::decision_message;

// The fields of a receipt the user edits as text, one per table column.
enum class Field { Date, Vendor, Gross, Currency, Vat, Category, Account, Note };

// What an edit of `field` changes, for the edit's decision.
processor::EditedField edited_field(Field field);

// True for an empty vendor and for the names recognition gives a receipt
// without one: such a vendor teaches the company no account.
bool is_placeholder_vendor(const QString& vendor);

// The owner is set and books every receipt to its one account.
bool single_account_mode(const std::shared_ptr<PeriodOwner>& owner);

// True when `field` holds a figure an OCR doubt among the receipt's reasons
// names: typing it again confirms it.
bool confirms_doubt(const ReceiptEntry& e, Field field);

// Needs attention: to review, booked in another month, or ok without an
// account while the owner books to several.
bool is_open(const ReceiptEntry& e, bool single_account);

// What an edit of a receipt changed.
struct Edit {
    // The decision the edit made (the receipt carries it already).
    processor::EditDecision decision;
    // The receipts whose rows show other values now: the edited one first,
    // then those whose warnings changed with it.
    std::vector<EntryPtr> repaint;
    // The company file that could not be written (the learned account stays
    // in memory and on the receipt); null when written or not touched.
    std::exception_ptr save_failure;
};

// The month's list changes only here: a receipt appended or removed is
// announced around the change (its place in the list), for a table over the
// list to follow.
class MonthReview : public QObject {
    Q_OBJECT
public:
    MonthReview();
    ~MonthReview() override;
    MonthReview(const MonthReview&) = delete;
    MonthReview& operator=(const MonthReview&) = delete;

    // The month (or none) and its owner (or none); forgets all it knew.
    void bind(ProjectPtr project, std::shared_ptr<PeriodOwner> owner);
    const ProjectPtr& project() const { return project_; }
    const std::shared_ptr<PeriodOwner>& owner() const { return owner_; }
    // The bound month's entry list, to read; an empty list without a month.
    const std::vector<EntryPtr>& entries() const;

    // --- The month's list as it changes ---
    // Appends `entry` to the end of the bound month's list; nothing without
    // a month.
    void append(const EntryPtr& entry);
    // Takes the receipts out of the bound month's list, each leaving one told
    // as changed first, so that its twins are judged again; those not in the
    // list are skipped.
    void remove(std::vector<EntryPtr> leaving);
    // Gives every receipt of the bound month the account `client` suggests
    // for its vendor and category, where that is not empty and differs;
    // returns the number of receipts changed. Nothing without a month or a
    // client.
    int remap_accounts(const std::shared_ptr<Client>& client);
    // The exchange-rate settings of `client` applied to the bound month
    // (belvaro::apply_fx_settings); returns the number of receipts whose rate
    // changed, 0 without a month.
    int apply_fx_settings(const Client& client);
    // `entry` of the bound month changed on its own (a status, a rate,
    // splits, a filing that kept it): its warnings and its twins' are judged
    // again at the next renewal. The operations here say it themselves.
    void changed(const EntryPtr& entry);
    // Receipts of the bound month changed anywhere, perhaps in what the
    // duplicate rule compares: the index is built anew and the next renewal
    // judges the whole month.
    void changed_all();

    // What the duplicate rule compares `entry` with in the bound month (see
    // processor::DuplicateIndex::candidates); nothing without a month.
    std::vector<EntryPtr> duplicate_candidates(const ReceiptEntry& entry);

    // Where a receipt stands in the month's list, -1 when unknown; it may be
    // asked for a receipt no longer in the month.
    using PositionFn = std::function<int(const ReceiptEntry*)>;
    struct Renewed {
        EntryPtr entry;
        int position;
    };
    // Gives every receipt of the bound month the warnings it has against the
    // whole month now (processor::plausibility_warnings); returns those whose
    // warnings changed, in the order judged. Nothing without a month. After
    // one pass over the whole month it judges again only the receipts the
    // review changed since: those appended, changed one by one or near one
    // removed, with the receipts they are possible duplicates of; a month
    // changed whole or changed thresholds take the whole month again.
    // `position` finds the rows of the receipts judged.
    std::vector<Renewed> renew_warnings(const PositionFn& position);
    // Every receipt of the bound month judged anew against the whole month
    // (processor::refresh_all_warnings), as at the end of a reading run,
    // which counts as a renewal over the whole month; nothing without a
    // month. The caller repaints the month whole.
    void refresh_all_warnings();

    // --- Operations ---
    // The operations other than `edit` act for `owner`, the owner the caller
    // shows now (a fresh copy of the bound one, or none); `edit` acts for the
    // owner bound.
    // Parses and applies an edit of the receipt's field from the typed or
    // chosen text (trimmed); nullopt (receipt untouched) when the text cannot
    // be read. A taken edit flags the receipt as edited where its field
    // settles reading's VAT doubts, decides it again for the month, and gives
    // the receipts it was or now is a possible duplicate of their warnings
    // anew. An account typed into the cell teaches the company the vendor's
    // account (not in single-account mode) and saves the company's file.
    std::optional<Edit> edit(const EntryPtr& entry, Field field, const QString& text);
    // Sets the status the user chose. "OK" settles everything, reasons and
    // VAT doubts alike, and takes a receipt dated in another month into the
    // month; the other statuses leave reasons and doubts for a later edit.
    void set_status(const std::vector<EntryPtr>& entries, const QString& status);
    // Takes the receipts into the bound month (processor::take_in).
    void take_in(const std::vector<EntryPtr>& entries);
    // The account chosen for the receipts from the menu: the company learns
    // each real vendor's account (also in single-account mode) and its file
    // is saved; returns the failure to write it (null when written).
    std::exception_ptr set_account(const std::vector<EntryPtr>& entries, const QString& account,
                                   const std::shared_ptr<PeriodOwner>& owner);
    // A rate typed for a receipt in a foreign currency: nullopt when it is
    // the receipt's rate already (within 1e-9). Drops the reasons naming the
    // currency but for an OCR doubt, and in the owner's "beleg" mode keeps
    // the rate as the company's and saves the company; a failure to save
    // stops there (no decision, `save_failure` set).
    struct Rate {
        std::optional<processor::EditDecision> decision;
        std::exception_ptr save_failure;
    };
    std::optional<Rate> set_rate(const EntryPtr& entry, double rate, const std::shared_ptr<PeriodOwner>& owner);
    // The VAT parts typed for the receipt: nullopt when they are its parts
    // already; otherwise the receipt holds them (rate -1 with parts, 8.1
    // when the last one goes from a split receipt) and is decided again.
    std::optional<processor::EditDecision> set_splits(const EntryPtr& entry, std::vector<VatPart> parts,
                                                      const std::shared_ptr<PeriodOwner>& owner);
    // The card fee of `receipt` of `amount` in the base currency, appended
    // to nothing yet; nullptr for a fee itself or an amount of 0 or below.
    // The caller appends it to the month (see appended).
    static EntryPtr card_fee(const ReceiptEntry& receipt, double amount, const std::shared_ptr<PeriodOwner>& owner);

    // --- The receipts that still need attention ---
    // In the month's list order.
    std::vector<EntryPtr> open_entries(const std::shared_ptr<PeriodOwner>& owner) const;
    size_t open_count(const std::shared_ptr<PeriodOwner>& owner) const;
    // The next open receipt after `after` when it is open and in the month,
    // wrapping round; else the first open one; null when none is open.
    EntryPtr next_open(const EntryPtr& after, const std::shared_ptr<PeriodOwner>& owner) const;

Q_SIGNALS:
    // Around an append: `row` is the receipt's place in the month's list.
    void receipt_about_to_be_appended(int row);
    void receipt_appended(int row);
    // Around a removal from the place `row` of the month's list.
    void receipt_about_to_be_removed(int row);
    void receipt_removed();

private:
    // `entry` was appended to the end of the month's list.
    void appended(const EntryPtr& entry);
    // The duplicate index of the bound month, in step with its list.
    processor::DuplicateIndex& duplicate_index() { return *dupes_; }
    // The decision of an edit of `field` made directly on the receipt,
    // `before` it as it was, applied to it.
    processor::EditDecision decide(const ReceiptEntry& before, ReceiptEntry& entry, processor::EditedField field,
                                   const std::shared_ptr<PeriodOwner>& owner);
    // The field's rule; false when the text cannot be read.
    bool apply_edit(ReceiptEntry& e, Field field, const QString& text, std::exception_ptr& save_failure);

    ProjectPtr project_;
    std::shared_ptr<PeriodOwner> owner_;
    // Filed as the bound month's list stands: built at binding, told of
    // every append, removal and edit made here.
    std::unique_ptr<processor::DuplicateIndex> dupes_;
    // The thresholds of the last renewal over the whole month; none when the
    // next renewal judges the whole month. Since that renewal every
    // receipt's warnings are those against the month but for the receipts
    // in to_judge_, which the review changed.
    std::optional<processor::WarningSettings> judged_by_;
    std::vector<EntryPtr> to_judge_;
};

}  // namespace belvaro::review
