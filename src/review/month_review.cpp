/*
 * Holds the month under review, applies the user's changes to its receipts and keeps duplicate
 * index, status and warnings in step with them. A typed edit is parsed into the receipt, refiled
 * in the index, decided on by the processor, and its neighbours are judged at once. The other
 * changes go through changed() or changed_all(), which leave the judging to the next
 * renew_warnings(). That call judges just the queue while judged_by_ equals the current warning
 * settings, and the whole month when it is empty or differs. Failures to save the client's
 * settings are handed back as exception pointers, so the change to the receipt stands.
 */
#include "review/month_review.h"

#include "config.h"
#include "fx.h"
#include "i18n.h"
#include "money.h"
#include "reasons.h"
#include "workspace/client.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <utility>

namespace belvaro::review {

namespace {

// "d.m.y" with "/" or "-" as separators; an empty year is `default_year`.
std::optional<QDate> parse_cell_date(QString text, int default_year) {
    // With default_year 2026, "5-3" becomes "5.3", is padded with an empty third part and gives 5
    // March 2026.
    text.replace(QLatin1Char('/'), QLatin1Char('.')).replace(QLatin1Char('-'), QLatin1Char('.'));
    QStringList parts = text.split(QLatin1Char('.'));
    while (parts.size() < 3) parts << QString();
    const auto day = parse_integer(parts[0].trimmed());
    const auto month = parse_integer(parts[1].trimmed());
    std::optional<long long> year;
    if (parts[2].trimmed().isEmpty()) {
        // Without a usable default the year stays unset, and the check below rejects the text.
        if (default_year > 0) year = default_year;
    } else {
        year = parse_integer(parts[2].trimmed());
        // Two-digit years belong to this century: 26 becomes 2026 and 99 becomes 2099.
        if (year && *year < 100) *year += 2000;
    }
    // The ranges are checked before the values are narrowed to int.
    if (!day || !month || !year || *year < 1 || *year > 9999) return std::nullopt;
    if (*day < 1 || *day > 31 || *month < 1 || *month > 12) return std::nullopt;
    const QDate d{int(*year), int(*month), int(*day)};
    // 30.2. passes the range checks but is no calendar day.
    if (!d.isValid()) return std::nullopt;
    return d;
}

// A decimal text with "," read as "."; blanks around it allowed, nothing
// else: an empty text is no number.
std::optional<double> parse_cell_number(QString text) {
    text = text.replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return parse_decimal(text);
}

// "OK" settles everything, reasons and VAT doubts alike, and takes a
// receipt dated in another month into `month`; the other statuses leave
// reasons and doubts for a later edit to decide with.
void set_reviewed_status(ReceiptEntry& e, const QString& st, const ProjectPtr& month) {
    e.status = st;
    if (st == Status::OK) {
        e.user_edited = true;
        e.review_reasons.clear();
        if (month) processor::take_in(e, month->target_month_tuple());
    }
}

}  // namespace

// Vat maps to Rate, the kind set_rate() passes too, while set_splits() passes Gross. Vendor,
// category, account and note share Other.
processor::EditedField edited_field(Field field) {
    switch (field) {
    case Field::Date: return processor::EditedField::Date;
    case Field::Gross: return processor::EditedField::Gross;
    case Field::Currency: return processor::EditedField::Currency;
    case Field::Vat: return processor::EditedField::Rate;
    default: return processor::EditedField::Other;
    }
}

// Account edits do not store a vendor-to-account mapping for such a vendor, since one placeholder
// can stand on unrelated receipts.
bool is_placeholder_vendor(const QString& vendor) {
    return vendor.isEmpty() || processor::PLACEHOLDER_VENDORS.contains(vendor);
}

bool single_account_mode(const std::shared_ptr<PeriodOwner>& owner) {
    const ClientPtr company = settings_company(owner);
    return company && !company->single_account.isEmpty();
}

// The doubts are read back out of the reason texts, and one matching reason is enough. Fields
// other than gross, date and currency give false.
bool confirms_doubt(const ReceiptEntry& e, Field field) {
    for (const QString& reason : e.review_reasons) {
        const reasons::Figures doubt = reasons::read(reason).doubted;
        if ((field == Field::Gross && doubt.gross) || (field == Field::Date && doubt.date) ||
            (field == Field::Currency && doubt.currency))
            return true;
    }
    return false;
}

// An OK receipt without an account still counts as open, because somebody has to choose one; in
// single-account mode it counts as done.
bool is_open(const ReceiptEntry& e, bool single_account) {
    return e.status == Status::NEEDS_REVIEW || e.status == Status::CROSS_MONTH_DUPE ||
           (e.status == Status::OK && e.account.isEmpty() && !single_account);
}

// ---------------------------------------------------------------------------

MonthReview::MonthReview() : QObject(nullptr), dupes_(std::make_unique<processor::DuplicateIndex>()) {}

MonthReview::~MonthReview() = default;

// Clearing judged_by_ makes the next renewal judge the whole new month. The queue is emptied as
// well, since its entries belong to the month bound before.
void MonthReview::bind(ProjectPtr project, std::shared_ptr<PeriodOwner> owner) {
    project_ = std::move(project);
    owner_ = std::move(owner);
    judged_by_.reset();
    to_judge_.clear();
    if (project_)
        dupes_->rebuild(project_->entries);
    else
        dupes_->clear();
}

const std::vector<EntryPtr>& MonthReview::entries() const {
    // The empty list is static so that the returned reference stays valid when no month is bound.
    static const std::vector<EntryPtr> none;
    return project_ ? project_->entries : none;
}

void MonthReview::append(const EntryPtr& entry) {
    if (!project_ || !entry) return;
    // The row is the size before the push, so the first receipt is announced as row 0. The two
    // signals must enclose the push for listeners that track rows.
    const int row = int(project_->entries.size());
    Q_EMIT receipt_about_to_be_appended(row);
    project_->entries.push_back(entry);
    Q_EMIT receipt_appended(row);
    appended(entry);
}

// The list is taken by value, so erasing from the month cannot disturb the loops even when a
// caller passes the month's own entries. Receipts that are null or not in the month are skipped.
void MonthReview::remove(std::vector<EntryPtr> leaving) {
    if (!project_) return;
    std::vector<EntryPtr>& list = project_->entries;
    // Their twins, all while the index still holds them.
    for (const EntryPtr& e : leaving)
        if (e && std::find(list.begin(), list.end(), e) != list.end()) changed(e);
    bool any = false;
    for (const EntryPtr& e : leaving) {
        // The position is looked up afresh each time because every erase shifts the rows behind
        // it: taking out rows 1 and 2 in that order announces row 1 twice.
        const auto at = std::find(list.begin(), list.end(), e);
        if (!e || at == list.end()) continue;
        Q_EMIT receipt_about_to_be_removed(int(at - list.begin()));
        list.erase(at);
        any = true;
        Q_EMIT receipt_removed();
    }
    // One rebuild after the loop drops all removed receipts from the index.
    if (any) dupes_->rebuild(list);
}

int MonthReview::remap_accounts(const ClientPtr& client) {
    if (!project_ || !client) return 0;
    int n = 0;
    for (const EntryPtr& e : project_->entries) {
        const QString suggestion = client->suggest_account(e->vendor, e->category);
        // An empty suggestion leaves the present account alone, so remapping does not blank an
        // account. The result counts the accounts that really changed.
        if (!suggestion.isEmpty() && suggestion != e->account) {
            e->account = suggestion;
            ++n;
        }
    }
    changed_all();
    return n;
}

int MonthReview::apply_fx_settings(const Client& client) {
    if (!project_) return 0;
    const int n = belvaro::apply_fx_settings(*project_, client);
    changed_all();
    return n;
}

void MonthReview::appended(const EntryPtr& entry) {
    // Indexed first, so that lookups from here on can find the new receipt as a twin of others.
    dupes_->add(entry);
    changed(entry);
}

void MonthReview::changed(const EntryPtr& entry) {
    if (!judged_by_ || !project_ || !entry) return;  // the whole month is judged next
    to_judge_.push_back(entry);
    // The twins are queued too, because their duplicate warnings depend on this receipt. One
    // receipt may be queued several times; renew_warnings() removes the repeats.
    for (EntryPtr& twin : dupes_->candidates(*entry)) to_judge_.push_back(std::move(twin));
}

// For changes that may touch any receipt: the index is built anew and the queue dropped, since the
// full pass that follows covers it.
void MonthReview::changed_all() {
    dupes_->rebuild(entries());
    judged_by_.reset();
    to_judge_.clear();
}

std::vector<EntryPtr> MonthReview::duplicate_candidates(const ReceiptEntry& entry) {
    if (!project_) return {};
    return dupes_->candidates(entry);
}

// Returns the receipts whose warnings differ from before, with their rows, so the caller can
// repaint just those. The position callback gives a receipt's row, negative when it has none.
std::vector<MonthReview::Renewed> MonthReview::renew_warnings(const PositionFn& position) {
    std::vector<Renewed> out;
    if (!project_) return out;
    // Judged against the entries the duplicate rule can find, which gives
    // the warnings against the whole month.
    const processor::DuplicateIndex& dupes = duplicate_index();
    const auto renew = [&](const EntryPtr& e, int row) {
        QStringList warnings = processor::plausibility_warnings(*e, dupes.candidates(*e));
        if (warnings == e->warnings) return;
        e->warnings = std::move(warnings);
        out.push_back({e, row});
    };
    const processor::WarningSettings settings = processor::warning_settings();
    const std::vector<EntryPtr>& list = project_->entries;
    // Equal settings mean the other receipts' warnings still hold, so the queue is enough. Changed
    // settings can alter any warning and lead to the full pass below.
    if (judged_by_ && *judged_by_ == settings) {
        std::vector<EntryPtr> todo;
        todo.swap(to_judge_);
        // Sorting by pointer brings repeats together for unique(): a queue of A, B, B, A is judged
        // as A and B.
        std::sort(todo.begin(), todo.end());
        todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
        // A receipt removed since is no longer in the month: skipped.
        for (const EntryPtr& e : todo) {
            const int row = position(e.get());
            // The row is checked against the list itself, so an outdated answer from position is
            // skipped instead of judging the wrong receipt.
            if (row >= 0 && size_t(row) < list.size() && list[size_t(row)] == e) renew(e, row);
        }
        return out;
    }
    for (size_t row = 0; row < list.size(); ++row)
        if (list[row]) renew(list[row], int(row));
    // Set once the whole month is judged; from here on changed() fills the queue again.
    judged_by_ = settings;
    to_judge_.clear();
    return out;
}

// Judges the whole month like the full pass above, but reports no rows.
void MonthReview::refresh_all_warnings() {
    if (!project_) return;
    processor::refresh_all_warnings(project_->entries);
    judged_by_ = processor::warning_settings();
    to_judge_.clear();
}

// ---------------------------------------------------------------------------

std::optional<Edit> MonthReview::edit(const EntryPtr& entry, Field field, const QString& text) {
    if (!entry) return std::nullopt;
    // The decision compares the receipt before and after the edit, so the copy must be taken
    // before apply_edit() writes to it.
    const ReceiptEntry before = *entry;
    Edit out;
    // Filed under the values before the edit, so the edit can move it.
    processor::DuplicateIndex* dupes = project_ ? dupes_.get() : nullptr;
    // apply_edit() rejects unreadable text before it writes anything, so a nullopt here leaves the
    // receipt as it was.
    if (!apply_edit(*entry, field, text, out.save_failure)) return std::nullopt;
    // The gross, the VAT and the currency are the fields reading's VAT doubts
    // are about: an edit of one of them settles those; the others keep them.
    if (field == Field::Gross || field == Field::Vat || field == Field::Currency) entry->user_edited = true;
    std::vector<EntryPtr> around;
    // Refiling must come before the decision, which looks up duplicates under the new values. It
    // also yields the neighbours from the old and the new place, as both groups may gain or lose a
    // duplicate warning.
    if (dupes) around = dupes->refile(entry);
    out.decision = processor::decide_edit(
        before, *entry, edited_field(field), project_ ? std::optional(project_->target_month_tuple()) : std::nullopt,
        dupes ? dupes->candidates(*entry) : std::vector<EntryPtr>{}, owner_);
    processor::apply_decision(*entry, out.decision);
    // Judged here, the receipt and those near it before and after: their
    // rows change without being marked for the next renewal again.
    out.repaint.push_back(entry);
    // Without a month the neighbour list is empty, so dupes is not null inside this loop.
    for (const EntryPtr& other : around) {
        QStringList warnings = processor::plausibility_warnings(*other, dupes->candidates(*other));
        if (warnings == other->warnings) continue;
        other->warnings = std::move(warnings);
        out.repaint.push_back(other);
    }
    return out;
}

// Returns false when the text cannot be read for the field. A failed save of the client's settings
// does not make the edit fail; it is passed out through save_failure.
bool MonthReview::apply_edit(ReceiptEntry& e, Field field, const QString& t, std::exception_ptr& save_failure) {
    switch (field) {
    case Field::Date: {
        if (t.isEmpty()) {
            e.set_date(std::nullopt);
            return true;
        }
        const auto d = parse_cell_date(t, project_ ? project_->year : 0);
        if (!d) return false;
        // A new day keeps the old time to the minute, so a receipt of 14:35 stays at 14:35.
        // Without an earlier date the time is 00:00.
        QTime time(0, 0);
        if (const auto old = e.date()) time = QTime(old->time.hour(), old->time.minute());
        e.set_date(LocalTime{*d, time});
        return true;
    }
    case Field::Vendor: e.vendor = t; return true;
    case Field::Currency: {
        const QString code = t.toUpper();
        // The base currency is stored as an empty code with rate 1.0, whether the user clears the
        // cell or types the code.
        if (code.isEmpty() || code == base_currency_of(owner_)) {
            e.currency.clear();
            e.fx_rate = 1.0;
        } else if (code != e.currency) {
            const int year = project_ ? project_->year : 0, month = project_ ? project_->month : 0;
            e.currency = code;
            // The rate configured for this month comes first, the stored one is the fallback.
            // Typing the code the receipt already has skips this branch and keeps its rate and
            // VAT.
            e.fx_rate = configured_rate(owner_, code, year, month).value_or(stored_rate(owner_, code));
            e.splits.clear();
            e.mwst_rate = 0.0;
        }
        return true;
    }
    case Field::Gross: {
        // An empty cell means 0.0, while unreadable text is rejected.
        const auto v = t.isEmpty() ? std::optional<double>(0.0) : parse_typed_amount(t);
        if (!v) return false;
        e.brutto = *v;
        return true;
    }
    case Field::Vat: {
        if (t == QStringLiteral("split")) {
            // The part must be built before the rate is overwritten with -1, the mark of a split
            // receipt. A gross of 108.10 at 8.1 becomes one part of 108.10 at 8.1; parts already
            // there are kept.
            if (e.splits.empty()) e.splits = {{e.brutto, e.mwst_rate < 0 ? 0.0 : e.mwst_rate}};
            e.mwst_rate = -1;
            return true;
        }
        // "8,1 %" is read as 8.1. A single rate replaces the split, so the parts are dropped.
        const auto v = parse_cell_number(QString(t).remove(QLatin1Char('%')));
        if (!v) return false;
        e.splits.clear();
        e.mwst_rate = *v;
        return true;
    }
    case Field::Category: {
        if (t == e.category) return true;
        e.category = t;
        if (owner_) {
            const ClientPtr company = settings_company(owner_);
            // An account mapped to the vendor outranks the category, so a new suggestion is taken
            // only for vendors without a mapping.
            if (company && !company->vendor_map.find(e.vendor)) e.account = company->suggest_account(e.vendor, t);
        }
        return true;
    }
    case Field::Account: {
        e.account = t;
        // From here on the choice is remembered for the vendor. That needs a real vendor and an
        // account, and a company that does not book everything to one account.
        if (!owner_ || is_placeholder_vendor(e.vendor) || t.isEmpty()) return true;
        const ClientPtr company = settings_company(owner_);
        if (!company || !company->single_account.isEmpty()) return true;
        company->vendor_map.set(e.vendor, t);
        try {
            company->save();
        } catch (...) {
            save_failure = std::current_exception();
        }
        return true;
    }
    case Field::Note: e.note = t; return true;
    }
    return false;
}

// The decision step of edit() for changes made directly on the receipt. The caller passes a copy
// taken before its change; the entry is updated with the outcome.
processor::EditDecision MonthReview::decide(const ReceiptEntry& before, ReceiptEntry& entry,
                                            processor::EditedField field,
                                            const std::shared_ptr<PeriodOwner>& owner) {
    const processor::EditDecision decision = processor::decide_edit(
        before, entry, field, project_ ? std::optional(project_->target_month_tuple()) : std::nullopt,
        project_ ? duplicate_candidates(entry) : std::vector<EntryPtr>{}, owner);
    processor::apply_decision(entry, decision);
    return decision;
}

// The status is set even when no month is bound; marking for the next renewal then does nothing.
// The entries must not be null.
void MonthReview::set_status(const std::vector<EntryPtr>& entries, const QString& status) {
    for (const EntryPtr& e : entries) set_reviewed_status(*e, status, project_);
    for (const EntryPtr& e : entries) changed(e);
}

void MonthReview::take_in(const std::vector<EntryPtr>& entries) {
    if (!project_) return;
    for (const EntryPtr& e : entries) processor::take_in(*e, project_->target_month_tuple());
    for (const EntryPtr& e : entries) changed(e);
}

std::exception_ptr MonthReview::set_account(const std::vector<EntryPtr>& entries, const QString& account,
                                             const std::shared_ptr<PeriodOwner>& owner) {
    const ClientPtr company = settings_company(owner);
    for (const EntryPtr& e : entries) {
        e->account = account;
        // Clearing the account does not touch what is remembered for the vendor. The settings are
        // saved once, after all receipts.
        if (company && !account.isEmpty() && !is_placeholder_vendor(e->vendor)) company->vendor_map.set(e->vendor, account);
    }
    for (const EntryPtr& e : entries) changed(e);
    try {
        save_settings_owner(owner);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::optional<MonthReview::Rate> MonthReview::set_rate(const EntryPtr& e, double rate,
                                                       const std::shared_ptr<PeriodOwner>& owner) {
    // A rate that differs by less than 1e-9 counts as unchanged, so confirming the shown value
    // neither marks the receipt as edited nor touches the settings.
    if (!e || std::abs(rate - e->fx_rate) < 1e-9) return std::nullopt;
    const ReceiptEntry before = *e;
    e->fx_rate = rate;
    e->fx_manual = true;
    e->user_edited = true;
    // A typed rate does not confirm the currency itself: an OCR doubt about it stays.
    e->review_reasons = reasons::without_currency_reasons(e->review_reasons, e->currency);
    Rate out;
    // The typed rate is remembered for the currency only when the company takes its rates from
    // receipts.
    if (const ClientPtr company = settings_company(owner); company && company->fx_mode == FxMode::RECEIPT) {
        company->fx_rates.set(e->currency, rate);
        try {
            save_settings_owner(owner);
        } catch (...) {
            out.save_failure = std::current_exception();
            return out;
        }
    }
    out.decision = decide(before, *e, processor::EditedField::Rate, owner);
    changed(e);
    return out;
}

std::optional<processor::EditDecision> MonthReview::set_splits(const EntryPtr& e, std::vector<VatPart> parts,
                                                               const std::shared_ptr<PeriodOwner>& owner) {
    if (!e || parts == e->splits) return std::nullopt;
    const ReceiptEntry before = *e;
    // Noted before the move, after which parts can no longer be asked.
    const bool any = !parts.empty();
    e->splits = std::move(parts);
    if (any)
        e->mwst_rate = -1;
    else if (e->mwst_rate < 0)
        e->mwst_rate = 8.1;
    e->user_edited = true;
    const processor::EditDecision decision = decide(before, *e, processor::EditedField::Gross, owner);
    changed(e);
    return decision;
}

// Builds a fee entry that shares the receipt's file, hash and date and points back to it by file
// name. It is returned without being added to the month. A fee gets no fee of its own, and an
// amount of zero or less gives null.
EntryPtr MonthReview::card_fee(const ReceiptEntry& receipt, double amount, const std::shared_ptr<PeriodOwner>& owner) {
    if (receipt.kind == QStringLiteral("fee") || amount <= 0) return nullptr;
    auto fee = std::make_shared<ReceiptEntry>(receipt.source_path);
    fee->file_hash = receipt.file_hash;
    fee->source_filename = receipt.source_filename;
    fee->set_date(receipt.date());
    // Trimming removes the blank left at the end when the receipt has no vendor.
    fee->vendor = (belvaro::tr("Kartengebühr") + QLatin1Char(' ') + receipt.vendor).trimmed();
    fee->brutto = round2(amount);
    fee->mwst_rate = 0.0;
    fee->category = QString::fromUtf8(FEE_CATEGORY);
    // The empty vendor makes the suggestion rest on the fee category, not on a mapping of the
    // receipt's vendor.
    if (const ClientPtr company = settings_company(owner)) fee->account = company->suggest_account({}, fee->category);
    fee->fx_rate = 1.0;
    fee->vat_source = QStringLiteral("text");
    fee->kind = QStringLiteral("fee");
    fee->linked_to = receipt.source_filename;
    fee->status = QString(Status::OK);
    fee->user_edited = true;
    return fee;
}

// ---------------------------------------------------------------------------

std::vector<EntryPtr> MonthReview::open_entries(const std::shared_ptr<PeriodOwner>& owner) const {
    std::vector<EntryPtr> out;
    if (!project_) return out;
    const bool single = single_account_mode(owner);
    for (const EntryPtr& e : project_->entries)
        if (e && is_open(*e, single)) out.push_back(e);
    return out;
}

// Uses the same test as open_entries(), so the count equals the size of that list.
size_t MonthReview::open_count(const std::shared_ptr<PeriodOwner>& owner) const {
    if (!project_) return 0;
    const bool single = single_account_mode(owner);
    return size_t(std::count_if(project_->entries.begin(), project_->entries.end(),
                                [single](const EntryPtr& e) { return e && is_open(*e, single); }));
}

// With A open, B done and C open, A leads to C, C wraps round to A, and B, not being open, starts
// from the top and gives A.
EntryPtr MonthReview::next_open(const EntryPtr& after, const std::shared_ptr<PeriodOwner>& owner) const {
    if (!project_) return nullptr;
    const std::vector<EntryPtr>& list = project_->entries;
    const bool single = single_account_mode(owner);
    const auto open = [single](const EntryPtr& e) { return e && is_open(*e, single); };
    // After `after` when it is open, wrapping round; else from the top.
    auto from = list.begin();
    if (after && is_open(*after, single)) {
        const auto at = std::find(list.begin(), list.end(), after);
        if (at != list.end()) from = at + 1;
    }
    auto target = std::find_if(from, list.end(), open);
    if (target == list.end()) {
        // This range ends just past the starting receipt, so that one is tested last and is
        // returned again when it is the only one open.
        target = std::find_if(list.begin(), from, open);
        if (target == from) return nullptr;  // nothing open
    }
    return *target;
}

}  // namespace belvaro::review
