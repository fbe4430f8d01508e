#pragma once
// From a receipt PDF to one month entry: reading and classifying a file, the
// status decision with its review reasons (German texts stored with the
// entry), and the soft plausibility warnings against the month's receipts.
#include "extractor/receipt.h"
#include "project.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QDate>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace belvaro {
class PeriodOwner;
}

namespace belvaro::processor {

using TargetMonth = std::pair<int, int>;  // (year, month 1-12)

// Vendor names that the status decision treats as no vendor at all.
inline const QStringList PLACEHOLDER_VENDORS{QStringLiteral("Unbekannt"), QStringLiteral("(neu)"),
                                             QStringLiteral("(leer)"), QStringLiteral("(Fehler)")};

// A new entry copied from a recognised receipt (status review, no reasons).
EntryPtr receipt_to_entry(const extractor::Receipt& rec, const QString& source_path, const QString& file_hash);

// Status and review reasons of `entry` for the month `target_month`: "ok"
// without reasons, "review" with them, or "other_month" with the one date
// reason. Reads the current VAT rates; changes nothing.
std::pair<QString, QStringList> classify(const ReceiptEntry& entry, TargetMonth target_month);

// Decides the status again after an edit or a move into another month and
// recomputes the warnings against `all_entries`. The statuses the user sets
// (excluded, duplicate) and a receipt already booked in another month
// (cross_month_dupe) keep status and reasons; only the warnings change.
// Reasons that reading or filing gave (reasons::Reason::kept) stay, after those of
// the decision and in their order: they turn "ok" into "review", and
// "other_month" too when an OCR doubt names the date. A receipt the user took
// into the month (is_taken_in) is decided as one dated in it: its date sends
// it nowhere, the reasons why it was not filed elsewhere are answered, and
// its warnings keep the note.
void reclassify(ReceiptEntry& entry, TargetMonth target_month, const std::vector<EntryPtr>& all_entries);

// The reasons for what reading could not look at in full: a page whose
// drawing was checked only in part, a page too costly to render, text drawn
// so that the receipt shows none. In the interface language, page by page.
QStringList reading_limit_reasons(const extractor::Receipt& rec);

// The entry of a file whose name is no valid UTF-8 (the path as listed, its
// undecodable bytes replaced): not read, in review with the reason that asks
// to rename it. nullptr for any other path.
EntryPtr undecodable_name_entry(const QString& path);

// A receipt the user took into the month («In diesen Monat übernehmen», or
// confirmed as ok there) while it is dated elsewhere or still carries review
// reasons. The state carries the decision: status ok with the date outside
// the month, status ok beside review reasons (nothing but the user makes a
// receipt ok that has reasons), or status review with the note of its date
// and month among the warnings (a reason arose since). The re-decision keeps
// such a receipt in the month, and its warnings keep the note; edits of its
// vendor, note, category or account keep it ok (decide_edit); a date edit
// ends it (settle_date_edit). The note is reasons::taken_in_note.
bool is_taken_in(const ReceiptEntry& entry, TargetMonth month);
// Takes the receipt into `month`: status ok, with the note (once) when it is
// dated elsewhere. Reasons and the edited flag stay as they are.
void take_in(ReceiptEntry& entry, TargetMonth month);

// The doubt reason (reasons::doubt) of a reading by OCR or of a text layer
// that contradicts itself, naming only the figures in doubt (the currency
// code as recognised, the base currency `base_currency` when none was); ""
// when none is. `named_currencies` are those the receipt names
// (Receipt::named_currencies): one that recognition does not know is named
// by its code with a question mark ("Währung CZK?"), and with no currency
// recognised, one other than the base currency puts the currency in doubt.
QString ocr_doubt_reason(const extractor::OcrDoubt& doubt, double brutto, const std::optional<QDate>& date,
                         const QString& currency, const QString& base_currency = QStringLiteral("CHF"),
                         bool read_by_ocr = true, const QStringList& named_currencies = {});

// The field of a receipt an edit changed or confirmed. Rate: the VAT rate
// or the exchange rate; Other: vendor, note, category or account.
enum class EditedField { Gross, Date, Currency, Rate, Other };
// Ends what an edit of `field` settles, before the status is decided again:
// the gross (also a split edit), the date or the currency leaves the doubt
// reason (the reason goes with its last figure); the date ends the reasons
// of filing. Edits of other fields settle nothing.
void settle_doubts(ReceiptEntry& entry, EditedField field);

// What an edit of the date ends, taken before the new date is set.
struct DateEdit {
    std::optional<QDate> before;  // the date it had
    bool doubted = false;         // a reason named the date in doubt
    bool taken_in = false;        // taken into the month (is_taken_in)
};
// `month`: the month the receipt is in, when one is bound.
DateEdit date_edit_of(const ReceiptEntry& entry, std::optional<TargetMonth> month);
// After the new date is set, before the status is decided again: what
// settle_doubts ends for the date; and when the date changed or was in doubt,
// whatever "ok" or taking-in decided about the month (a date the user merely
// leaves as it was keeps it). True when it ended a taking-in.
bool settle_date_edit(ReceiptEntry& entry, const DateEdit& edit);

// What follows from one edit of a receipt of the month `month` (none when
// the receipt is in no month).
struct EditDecision {
    QString status;
    QStringList reasons;
    QStringList warnings;
    // The date was in doubt and is confirmed or corrected now: the receipt is
    // to be filed into the month of its date (month_router::Filing::
    // ConfirmedDate), once the edit is through.
    bool file_by_date = false;
    // A new date ended the user's taking the receipt into the month.
    bool taking_in_ended = false;
    // A receipt taken in and ok is no longer ok after an edit of its gross,
    // currency or a rate.
    bool left_ok = false;
    bool operator==(const EditDecision&) const = default;
};
// The decision of an edit: `before` is the receipt as it was, `edited` the
// same receipt with the edit of `field` applied (and its edited flag set).
// Settles what the edit settles (settle_doubts, settle_date_edit), decides
// the status again (reclassify) against `neighbours` (the receipts its
// warnings are judged with; `edited` itself among them is skipped), keeps
// asking for an exchange rate the settings of `owner` do not give
// (keep_fx_reason). A receipt taken in (is_taken_in) and ok stays ok through
// an edit of another field, whatever reasons it carries; an edit of its
// gross, date, currency or a rate decides it anew as a receipt of the month.
// Changes nothing.
EditDecision decide_edit(const ReceiptEntry& before, const ReceiptEntry& edited, EditedField field,
                         std::optional<TargetMonth> month, const std::vector<EntryPtr>& neighbours,
                         const std::shared_ptr<PeriodOwner>& owner = nullptr);
// Sets status, reasons and warnings of the decision on `entry`.
void apply_decision(ReceiptEntry& entry, const EditDecision& decision);
// What the status line says of the decision for the receipt `entry` (after
// it): a taking-in a new date ended, or a receipt taken in that is no longer
// ok, with its reasons; "" when there is nothing to say. In the interface
// language.
QString decision_message(const ReceiptEntry& entry, const EditDecision& decision);

// One PDF as one entry: content hash, the receipts found in it, status and
// reasons, and the mark of a file whose content is booked in another month
// (`existing_hashes`: hash -> month label). Never throws: a file that cannot
// be read gives a "(Fehler)" entry, one without pages a "(leer)" entry. The
// warnings are left empty for the caller. `info`, when given, learns the
// page count and whether OCR was used; `page_cb`, when given, is called
// before each page is read.
// Why `path` is no file to read although it exists: a device, FIFO, socket
// or folder (also behind a symbolic link), which reading could never finish
// or would not know; nullopt for a regular file and for a path that does not
// exist (reading reports that itself).
std::optional<QString> irregular_file_reason(const QString& path);

EntryPtr process_pdf(const QString& path, TargetMonth target_month, const DupeMap& existing_hashes = {},
                     const QString& base_currency = QStringLiteral("CHF"), extractor::ReadInfo* info = nullptr,
                     const extractor::ProgressFn& page_cb = {});

// process_pdf for a regular file whose content hash is known already (the
// empty text when it could not be read).
EntryPtr process_hashed_pdf(const QString& path, const QString& file_hash, TargetMonth target_month,
                            const DupeMap& existing_hashes = {}, const QString& base_currency = QStringLiteral("CHF"),
                            extractor::ReadInfo* info = nullptr, const extractor::ProgressFn& page_cb = {});

// The entry of a file whose reading failed: vendor "(Fehler)", status review
// and the one reason reasons::read_error of `message`.
EntryPtr error_entry(const QString& path, const QString& file_hash, const QString& message);

// process_pdf for several files in order (base currency CHF), each with its
// warnings against the whole batch. `progress_cb` gets (number from 1,
// count, "Lese <file>...").
std::vector<EntryPtr> process_pdfs(const QStringList& pdf_paths, TargetMonth target_month,
                                   const DupeMap& existing_hashes = {},
                                   const extractor::ProgressFn& progress_cb = {});

// The soft warnings of `entry` against the month `all_entries` (which may
// hold the entry itself): high amounts, a possible duplicate, the foreign
// currency with its conversion, splits that do not add up. Changes nothing.
QStringList plausibility_warnings(const ReceiptEntry& entry, const std::vector<EntryPtr>& all_entries);

// The settings plausibility_warnings judges by, read anew at each call:
// warnings judged under equal settings are judged alike.
struct WarningSettings {
    double high = 0;       // warn_brutto_high
    double very_high = 0;  // warn_brutto_very_high
    bool operator==(const WarningSettings&) const = default;
};
WarningSettings warning_settings();

// Sets every entry's warnings to plausibility_warnings(entry, entries), in one
// pass: each entry is judged against the entries of its day and vendor within
// a cent of its gross only, the only ones its duplicate rule can find.
void refresh_all_warnings(const std::vector<EntryPtr>& entries);

// The entries of a month grouped by what the duplicate rule compares: the day,
// the lower-cased vendor and the gross in cents, each group in the month's
// list order. Built from the list, it follows appends, removals and the
// change of an entry's date, vendor or gross as far as it is told of them.
class DuplicateIndex {
public:
    void rebuild(const std::vector<EntryPtr>& entries);
    void clear();
    size_t size() const { return size_t(filed_.size()); }
    // `entry` was appended to the end of the list.
    void add(const EntryPtr& entry);
    // Files `entry` (already in the index) under its date, vendor and gross as
    // they are now. Returns the other entries whose duplicate warning may
    // change with it, those near it before and after, in list order.
    std::vector<EntryPtr> refile(const EntryPtr& entry);
    // What plausibility_warnings needs of the month for `entry`: the entries
    // of its day and vendor within a cent of its gross (perhaps itself), in
    // list order. The warnings against them equal those against the month.
    std::vector<EntryPtr> candidates(const ReceiptEntry& entry) const;

    struct Key {
        qint64 day = 0;
        QString vendor;
        qint64 cents = 0;
        bool operator==(const Key&) const = default;
    };

private:
    struct Filed {
        std::optional<Key> key;
        quint64 seq = 0;  // rises in list order
    };
    using Group = std::vector<std::pair<quint64, EntryPtr>>;
    void file(const EntryPtr& entry, quint64 seq, const std::optional<Key>& key);
    void unfile(const ReceiptEntry* entry, quint64 seq, const std::optional<Key>& key);
    // The entries of the groups near `key` (a gross a cent or two away), in list order.
    std::vector<EntryPtr> near(const Key& key) const;

    QHash<Key, Group> groups_;
    QHash<const ReceiptEntry*, Filed> filed_;
    quint64 next_seq_ = 0;
};

size_t qHash(const DuplicateIndex::Key& key, size_t seed = 0);

}  // namespace belvaro::processor
