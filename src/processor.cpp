/*
 * Turns receipt files into month entries and decides whether each is ok, needs review or belongs
 * elsewhere. A file is hashed and extracted, its first receipt becomes an entry, and decide gives
 * status and reasons, which doubts of the reading can then lower. Later edits run through
 * reclassify or decide_edit, which use the entry's earlier status, reasons and warnings as memory
 * of what the user settled. Warnings are computed separately, because possible duplicates depend
 * on the other entries. DuplicateIndex narrows that search to entries with the same day, vendor
 * and nearly the same gross.
 */
#include "processor.h"

#include "config.h"
#include "files.h"
#include "fx.h"
#include "i18n.h"
#include "extractor/vendor.h"
#include "money.h"
#include "review/reasons.h"
#include "text/pytext.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>

namespace belvaro::processor {

namespace {

// Compares exactly, without tolerance: with 7 and 19 configured, 19.0 passes and 19.01 does not.
bool is_valid_rate(double r, const std::vector<double>& rates) {
    return std::find(rates.begin(), rates.end(), r) != rates.end();
}

double split_sum(const std::vector<VatPart>& splits) {
    double sum = 0.0;
    for (const auto& s : splits) sum += s.amount;
    return sum;
}

// For files that gave no usable receipt: gross, rate and date keep the defaults of ReceiptEntry,
// and the single reason tells the user why.
EntryPtr bare_entry(const QString& path, const QString& hash, const QString& vendor, const QString& reason) {
    auto e = std::make_shared<ReceiptEntry>(path);
    e->source_filename = QFileInfo(path).fileName();
    e->file_hash = hash;
    e->vendor = vendor;
    e->status = QString(Status::NEEDS_REVIEW);
    e->review_reasons = {reason};
    return e;
}

// Rethrowing is the way to reach the type behind an exception_ptr. The pointer must hold an
// exception; one with an empty message, or one not derived from std::exception, gets the generic
// text.
QString failure_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        return what.isEmpty() ? QStringLiteral("unbekannter Fehler") : what;
    } catch (...) {
        return QStringLiteral("unbekannter Fehler");
    }
}

// Statuses that reclassify leaves alone together with their reasons; only the warnings of such
// entries are computed anew.
bool keeps_its_status(const QString& status) {
    return status == Status::EXCLUDED || status == Status::DUPLICATE || status == Status::CROSS_MONTH_DUPE;
}

}  // namespace

EntryPtr receipt_to_entry(const extractor::Receipt& rec, const QString& source_path, const QString& file_hash) {
    auto e = std::make_shared<ReceiptEntry>(source_path);
    e->source_filename = QFileInfo(source_path).fileName();
    e->file_hash = file_hash;
    e->vendor = rec.vendor;
    e->brutto = rec.brutto;
    e->mwst_rate = rec.mwst_rate;
    e->splits = rec.splits;
    e->category = rec.category.isEmpty() ? QStringLiteral("Andere") : rec.category;
    e->note = rec.note;
    // decide tests this shortened text for cancellations and card statements, so words beyond the
    // cut have no effect on the status.
    e->raw_text = text::cp_left(rec.raw_text, 2000);
    e->vat_source = rec.vat_source;
    e->currency = rec.currency;
    e->vat_note = rec.vat_note;
    // Without a recognised date the entry stays undated, which decide reports as a reason of its
    // own.
    if (rec.date) e->set_date(LocalTime{rec.date->date, rec.date->time});
    return e;
}

namespace {

// The status decision; `taken_in`: the user put the receipt into the month
// although it is dated elsewhere, so its date sends it nowhere.
std::pair<QString, QStringList> decide(const ReceiptEntry& entry, TargetMonth target_month, bool taken_in) {
    // The settings pointer is held to the end of the function because `rates` refers into the
    // object behind it.
    const auto settings = recognition_settings();
    const std::vector<double>& rates = settings->mwst_rates;
    const auto [year, month] = target_month;
    // A cancellation is never ok on its own: booked as it stands it would be
    // a positive expense. The test reads the stored receipt text, so the
    // reason comes back at every re-classification.
    const bool storno = extractor::is_storno(entry.raw_text);
    QStringList reasons;

    const auto date = entry.date();
    // A receipt of another month returns here, so vendor, gross and rate are not judged; only a
    // cancellation is still mentioned. For one taken in, the date is ignored and the remaining
    // checks run.
    if (date && !taken_in && (date->date.year() != year || date->date.month() != month)) {
        reasons << reasons::date_outside(date->date, target_month);
        if (storno) reasons << reasons::storno();
        return {QString(Status::OTHER_MONTH), reasons};
    }
    if (!date) reasons << reasons::no_date();

    if (entry.vendor.isEmpty() || PLACEHOLDER_VENDORS.contains(entry.vendor))
        reasons << reasons::no_vendor();
    else if (text::cp_len(entry.vendor) < 3)
        reasons << reasons::vendor_unclear();

    if (entry.brutto <= 0) reasons << reasons::no_gross();

    if (!entry.splits.empty()) {
        const double sum = split_sum(entry.splits);
        // Up to five cents of rounding are accepted: parts of 10.00 and 5.03 fit a gross of 15.00,
        // while 10.00 and 5.10 give a reason.
        if (std::abs(sum - entry.brutto) > 0.05)
            reasons << reasons::split_sum(sum, entry.brutto);
        for (const auto& s : entry.splits) {
            if (!is_valid_rate(s.rate, rates)) {
                reasons << reasons::invalid_split_rate(s.rate);
                // One reason is enough: only the first split with an unknown rate is named.
                break;
            }
        }
    } else if (entry.mwst_rate < 0) {
        // A negative rate stands for none found. Zero is a real rate and has to be among the
        // configured ones like any other.
        reasons << reasons::no_rate();
    } else if (!is_valid_rate(entry.mwst_rate, rates)) {
        reasons << reasons::unusual_rate(entry.mwst_rate);
    }

    // Once the user has edited the entry, its rate no longer counts as an estimate, so neither the
    // VAT note nor the guess is raised again.
    if (!entry.user_edited) {
        if (!entry.vat_note.isEmpty()) {
            reasons << entry.vat_note;
        } else if (entry.splits.empty() && entry.mwst_rate > 0 && entry.currency.isEmpty()) {
            // Without configured rates there is no highest one: a vendor's
            // rate then counts as an estimate like any other.
            const bool below_highest =
                rates.empty() || entry.mwst_rate < *std::max_element(rates.begin(), rates.end());
            // With rates 7 and 19, a guessed 19 is reported and so is a vendor's 7, but a vendor's
            // 19 is not. Splits, a zero rate or a foreign currency skip this test altogether.
            if (entry.vat_source == QLatin1StringView("guess") ||
                (entry.vat_source == QLatin1StringView("vendor") && below_highest))
                reasons << reasons::estimated_rate();
        }
    }

    // The receipt text counts too: a statement listing a known vendor's
    // booking carries that vendor's name.
    if (entry.vendor.contains(extractor::CARD_STATEMENT_WORD) ||
        extractor::card_statement_rule_matched(entry.raw_text, *settings))
        reasons << reasons::card_statement();
    if (storno) reasons << reasons::storno();

    if (reasons.isEmpty()) return {QString(Status::OK), {}};
    return {QString(Status::NEEDS_REVIEW), reasons};
}

bool outside(const QDate& date, TargetMonth month) {
    return date.year() != month.first || date.month() != month.second;
}

// Adds the note that `entry`, dated `date`, was taken into `month`, unless
// it carries one already, in whichever language it was written.
void note_taken_in(ReceiptEntry& entry, const QDate& date, TargetMonth month) {
    const bool noted = std::any_of(entry.warnings.begin(), entry.warnings.end(),
                                   [&](const QString& w) { return reasons::is_taken_in_note(w, date); });
    if (!noted) entry.warnings << reasons::taken_in_note(date, month);
}

}  // namespace

// Judges by the entry's date alone, as for a freshly read receipt; reclassify is the path that
// respects an earlier taking in.
std::pair<QString, QStringList> classify(const ReceiptEntry& entry, TargetMonth target_month) {
    return decide(entry, target_month, false);
}

void reclassify(ReceiptEntry& entry, TargetMonth target_month, const std::vector<EntryPtr>& all_entries) {
    // A receipt booked in another month stays marked until the user decides:
    // turned ok here it would be booked twice.
    const bool taken_in = is_taken_in(entry, target_month);
    // taken_in was determined above, before anything is overwritten, because is_taken_in reads the
    // old status, reasons and warnings.
    if (!keeps_its_status(entry.status)) {
        auto [status, reasons] = decide(entry, target_month, taken_in);
        bool date_in_doubt = false;
        bool kept = false;
        // decide knows only what the entry's fields show. Reasons that came from reading the file
        // could not be found again, so those marked as kept are carried over, unless decide has
        // just given the same text.
        for (const QString& text : entry.review_reasons) {
            const reasons::Reason reason = reasons::read(text);
            if (!reason.kept() || reasons.contains(text)) continue;
            // Why it was not filed elsewhere: answered by taking it in.
            if (taken_in && reason.kind == reasons::Kind::NotFiled) continue;
            reasons << text;
            kept = true;
            date_in_doubt = date_in_doubt || reason.doubted.date;
        }
        // A carried-over reason rules out ok. It overrides the other-month status only if the date
        // itself is doubted, since a date that may be misread must not file the receipt elsewhere.
        if (kept && (status == Status::OK || (status == Status::OTHER_MONTH && date_in_doubt)))
            status = QString(Status::NEEDS_REVIEW);
        entry.status = std::move(status);
        entry.review_reasons = std::move(reasons);
    }
    // Has to follow the status change: plausibility_warnings drops the taken-in note when the
    // status is now other month.
    entry.warnings = plausibility_warnings(entry, all_entries);
    // Also for a file whose note a whole recomputation of earlier builds dropped.
    if (const auto date = entry.date(); taken_in && date && outside(date->date, target_month))
        note_taken_in(entry, date->date, target_month);
}

// Turns the limits met while reading into reasons: pages checked in part first, then pages too
// costly, then invisible text. An empty list means no limit was reported.
QStringList reading_limit_reasons(const extractor::Receipt& rec) {
    QStringList out;
    for (const int page : rec.pages_checked_in_part) out << reasons::checked_in_part(page);
    for (const int page : rec.pages_too_costly) out << reasons::too_costly(page);
    if (rec.text_invisible) out << reasons::text_invisible();
    return out;
}

EntryPtr undecodable_name_entry(const QString& path) {
    // A null result means the name can be decoded and the caller may go on to read the file.
    if (!is_undecodable_path(path)) return nullptr;
    return bare_entry(path, {}, QStringLiteral("(Fehler)"), reasons::name_not_utf8());
}

// Recognises the user's decision from its traces. For March, a receipt dated 27 February counts as
// taken in when it is ok; if it needs review, it counts only while its warnings hold the note for
// that date and month.
bool is_taken_in(const ReceiptEntry& entry, TargetMonth month) {
    // Recognition and re-decision never leave a reason beside "ok".
    if (entry.status == Status::OK && !entry.review_reasons.isEmpty()) return true;
    const auto date = entry.date();
    if (!date || !outside(date->date, month)) return false;
    if (entry.status == Status::OK) return true;
    if (entry.status != Status::NEEDS_REVIEW) return false;
    return reasons::notes_taken_in(entry.warnings, date->date, month);
}

// The review reasons stay in place on purpose: ok together with reasons is the mark by which
// is_taken_in later recognises the decision, even for a receipt without a date. The note is added
// only when the date lies outside the month.
void take_in(ReceiptEntry& entry, TargetMonth month) {
    entry.status = QString(Status::OK);
    const auto date = entry.date();
    if (!date || !outside(date->date, month)) return;
    note_taken_in(entry, date->date, month);
}

QString ocr_doubt_reason(const extractor::OcrDoubt& doubt, double brutto, const std::optional<QDate>& date,
                         const QString& currency, const QString& base_currency, bool read_by_ocr,
                         const QStringList& named_currencies) {
    // The currency booked: the one recognised, else the base currency.
    const QString booked = currency.isEmpty() ? base_currency : currency;
    const auto other = std::find_if(named_currencies.begin(), named_currencies.end(),
                                    [&](const QString& code) { return code != booked; });
    // A foreign code on the receipt raises doubt only if no currency was recognised. With nothing
    // recognised, base EUR and the codes EUR and USD named, EUR is booked and USD makes it
    // doubtful.
    const bool currency_doubt = doubt.currency || (currency.isEmpty() && other != named_currencies.end());
    QString named;
    if (currency_doubt && !booked.isEmpty()) {
        // A currency recognition does not know is named by the code the receipt gives.
        const auto unknown = std::find_if(named_currencies.begin(), named_currencies.end(),
                                          [&](const QString& code) {
                                              return code != booked && !extractor::is_recognised_currency(code);
                                          });
        // A code recognition does not know is shown with a question mark, such as "XYZ?";
        // otherwise the doubt names the currency booked.
        named = unknown != named_currencies.end() ? *unknown + QLatin1Char('?') : booked;
    }
    // Only doubted figures are passed on; the caller takes an empty text to mean there is nothing
    // to doubt.
    return reasons::doubt(read_by_ocr, doubt.brutto ? std::optional<double>(brutto) : std::nullopt,
                          doubt.date ? date : std::nullopt, named);
}

// An edit of gross, date or currency answers the doubt about that figure only; edits of other
// fields change no reason.
void settle_doubts(ReceiptEntry& entry, EditedField field) {
    if (field != EditedField::Gross && field != EditedField::Date && field != EditedField::Currency) return;
    const reasons::Figure figure = field == EditedField::Gross  ? reasons::Figure::Gross
                                   : field == EditedField::Date ? reasons::Figure::Date
                                                                : reasons::Figure::Currency;
    QStringList out;
    for (const QString& reason : entry.review_reasons) {
        // A date set by the user also answers why the receipt was not filed in another month, so
        // that reason goes entirely.
        if (field == EditedField::Date && reasons::read(reason).kind == reasons::Kind::NotFiled) continue;
        // What remains of a reason after this figure is settled is kept, so a doubt about gross
        // and date can live on for the other one.
        if (auto kept = reasons::settled(reason, figure)) out << std::move(*kept);
    }
    entry.review_reasons = std::move(out);
}

// Must see the entry as it was before the edit: settle_date_edit compares the new date with
// `before` and needs to know whether the old one was doubted or taken in. Without a month,
// taken_in stays false.
DateEdit date_edit_of(const ReceiptEntry& entry, std::optional<TargetMonth> month) {
    DateEdit edit;
    if (const auto date = entry.date()) edit.before = date->date;
    for (const QString& reason : entry.review_reasons)
        if (reasons::read(reason).doubted.date) edit.doubted = true;
    edit.taken_in = month && is_taken_in(entry, *month);
    return edit;
}

// Expects the entry with its new date and a DateEdit made from its earlier state. Returns true
// when the edit ends an earlier taking in.
bool settle_date_edit(ReceiptEntry& entry, const DateEdit& edit) {
    settle_doubts(entry, EditedField::Date);
    const auto date = entry.date();
    const std::optional<QDate> now = date ? std::optional<QDate>(date->date) : std::nullopt;
    // Left as it was: nothing to decide anew (a receipt taken in stays so).
    if (now == edit.before && !edit.doubted) return false;
    // A new or confirmed date: decided anew as any receipt's, neither an "ok"
    // given before nor the note carries a decision about its month any more.
    entry.warnings.removeIf([](const QString& w) { return reasons::is_taken_in_note(w); });
    // Left at ok, the entry would still pass is_taken_in in the following reclassify, and a date
    // in another month would not be acted on.
    if (entry.status == Status::OK) entry.status = QString(Status::NEEDS_REVIEW);
    return edit.taken_in;
}

EditDecision decide_edit(const ReceiptEntry& before, const ReceiptEntry& edited, EditedField field,
                         std::optional<TargetMonth> month, const std::vector<EntryPtr>& neighbours,
                         const std::shared_ptr<PeriodOwner>& owner) {
    // All work is done on a copy: the caller's entries stay as they are until apply_decision
    // carries the result over.
    ReceiptEntry e = edited;
    EditDecision d;
    if (field == EditedField::Date) {
        const DateEdit edit = date_edit_of(before, month);
        // Has to come before reclassify, which would otherwise still find the old ok or note and
        // treat the receipt as taken in.
        d.taking_in_ended = settle_date_edit(e, edit);
        d.file_by_date = edit.doubted;
    } else {
        settle_doubts(e, field);
    }
    if (month) {
        // Judged as the receipt it is: the edited copy is never its own duplicate.
        std::vector<EntryPtr> others;
        others.reserve(neighbours.size());
        for (const EntryPtr& n : neighbours)
            if (n && n.get() != &edited && n.get() != &before) others.push_back(n);
        const bool kept_ok = before.status == Status::OK && is_taken_in(before, *month);
        reclassify(e, *month, others);
        // Runs after reclassify because that call rebuilds the reasons; the state to keep is taken
        // from the entry before the edit.
        keep_fx_reason(e, fx_reason_state(before), owner, month->first, month->second);
        // An ok the user gave against the rules survives edits of fields that settle no doubt.
        // Changing gross, date or currency lets the new decision stand, and left_ok then reports
        // the loss.
        if (kept_ok && field == EditedField::Other) e.status = QString(Status::OK);
        d.left_ok = kept_ok && e.status != Status::OK && !d.taking_in_ended;
    }
    d.status = std::move(e.status);
    d.reasons = std::move(e.review_reasons);
    d.warnings = std::move(e.warnings);
    return d;
}

// Writes only status, reasons and warnings; the edited field itself is the caller's to store.
void apply_decision(ReceiptEntry& entry, const EditDecision& decision) {
    entry.status = decision.status;
    entry.review_reasons = decision.reasons;
    entry.warnings = decision.warnings;
}

// The text is built from the entry's own status and reasons, so the entry should already carry the
// decision. An empty text means there is nothing to tell.
QString decision_message(const ReceiptEntry& entry, const EditDecision& decision) {
    if (decision.taking_in_ended)
        return reasons::taking_in_ended(entry.source_filename, entry.status == Status::OTHER_MONTH);
    if (decision.left_ok) return reasons::no_longer_ok(entry.source_filename, entry.review_reasons);
    return {};
}

EntryPtr error_entry(const QString& path, const QString& file_hash, const QString& message) {
    return bare_entry(path, file_hash, QStringLiteral("(Fehler)"), reasons::read_error(message));
}

std::optional<QString> irregular_file_reason(const QString& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes. A path that cannot be examined gives
    // no reason here; the reading that follows reports its own failure.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    QString kind = QStringLiteral("Gerätedatei");
    if (S_ISDIR(st.st_mode)) kind = QStringLiteral("Ordner");
    else if (S_ISFIFO(st.st_mode)) kind = QStringLiteral("FIFO");
    else if (S_ISSOCK(st.st_mode)) kind = QStringLiteral("Socket");
    return QStringLiteral("keine gewöhnliche Datei (%1)").arg(kind);
}

EntryPtr process_pdf(const QString& path, TargetMonth target_month, const DupeMap& existing_hashes,
                     const QString& base_currency, extractor::ReadInfo* info, const extractor::ProgressFn& page_cb) {
    if (EntryPtr bad_name = undecodable_name_entry(path)) return bad_name;
    // Checked before hashing, since opening a FIFO for reading can block until something writes to
    // it.
    if (const auto why = irregular_file_reason(path)) return error_entry(path, {}, *why);
    QString hash;
    try {
        hash = file_sha256(path);
    } catch (const std::exception&) {
        // An unreadable hash does not end the processing: the empty value skips the duplicate
        // lookup, and extraction still gets its try.
        hash.clear();
    }
    return process_hashed_pdf(path, hash, target_month, existing_hashes, base_currency, info, page_cb);
}

EntryPtr process_hashed_pdf(const QString& path, const QString& hash, TargetMonth target_month,
                            const DupeMap& existing_hashes, const QString& base_currency, extractor::ReadInfo* info,
                            const extractor::ProgressFn& page_cb) {
    QString label;
    // The label names where the same content is already booked; it stays empty for an unknown
    // hash.
    if (!hash.isEmpty()) label = existing_hashes.value(hash);

    try {
        const auto receipts = extractor::extract_all_receipts(path, target_month, page_cb, info);
        EntryPtr entry;
        if (receipts.empty()) {
            entry = bare_entry(path, hash, QStringLiteral("(leer)"), reasons::empty_file());
        } else {
            const extractor::Receipt& first = receipts.front();
            entry = receipt_to_entry(first, path, hash);
            // An empty currency means the base currency in an entry, so a foreign-currency warning
            // is not raised for it.
            if (entry->currency == base_currency) entry->currency.clear();
            // Only a single receipt is classified. With several in one file the entry shows the
            // first one's figures and goes to review without a month check.
            if (receipts.size() == 1) {
                auto [status, reasons] = classify(*entry, target_month);
                entry->status = std::move(status);
                entry->review_reasons = std::move(reasons);
            } else {
                entry->status = QString(Status::NEEDS_REVIEW);
                entry->review_reasons = {reasons::several(qsizetype(receipts.size()))};
            }
            // A doubtful reading is never ok, and a doubtful date files
            // nothing into another month.
            {
                const auto date = entry->date();
                // Passes the currency as recognised, not the cleared one: a base currency that was
                // really read is then not doubted merely because the receipt names another code
                // too.
                const QString doubt = ocr_doubt_reason(first.ocr_doubt, entry->brutto,
                                                       date ? std::optional<QDate>(date->date) : std::nullopt,
                                                       first.currency, base_currency, first.read_by_ocr,
                                                       first.named_currencies);
                if (!doubt.isEmpty()) {
                    entry->review_reasons << doubt;
                    // A doubtful gross leaves a receipt of another month where it is; only a
                    // doubtful date brings it back for review.
                    if (entry->status == Status::OK ||
                        (entry->status == Status::OTHER_MONTH && first.ocr_doubt.date))
                        entry->status = QString(Status::NEEDS_REVIEW);
                }
            }
            // What reading could not look at in full is never ok.
            if (const QStringList limits = reading_limit_reasons(first); !limits.isEmpty()) {
                entry->review_reasons << limits;
                if (entry->status == Status::OK) entry->status = QString(Status::NEEDS_REVIEW);
            }
        }
        if (!label.isEmpty()) {
            // Outranks every status given above, and its reason goes first. A file whose reading
            // throws does not reach this point and stays an error entry.
            entry->status = QString(Status::CROSS_MONTH_DUPE);
            entry->review_reasons.prepend(reasons::cross_month(label));
        }
        return entry;
    } catch (...) {
        // Any failure becomes an entry of its own, so one bad file does not stop process_pdfs from
        // reading the rest.
        return error_entry(path, hash, failure_text(std::current_exception()));
    }
}

std::vector<EntryPtr> process_pdfs(const QStringList& pdf_paths, TargetMonth target_month,
                                   const DupeMap& existing_hashes, const extractor::ProgressFn& progress_cb) {
    std::vector<EntryPtr> out;
    out.reserve(pdf_paths.size());
    const int n = int(pdf_paths.size());
    for (int i = 0; i < n; ++i) {
        if (progress_cb)
            progress_cb(i + 1, n, QStringLiteral("Lese %1...").arg(QFileInfo(pdf_paths[i]).fileName()));
        out.push_back(process_pdf(pdf_paths[i], target_month, existing_hashes));
    }
    // Needs a second pass: possible duplicates can only be found once all entries of the batch
    // exist.
    for (const auto& e : out) e->warnings = plausibility_warnings(*e, out);
    return out;
}

// Read from the configuration at each call, so changed limits apply from the next computation on.
WarningSettings warning_settings() {
    const Config& config = get_config();
    return {config.warn_brutto_high, config.warn_brutto_very_high};
}

// Returns a fresh list and leaves the entry unchanged. The entry's present status and warnings are
// read too, for the taken-in note at the end.
QStringList plausibility_warnings(const ReceiptEntry& entry, const std::vector<EntryPtr>& all_entries) {
    const WarningSettings settings = warning_settings();
    QStringList out;
    static const QString kExempt = QStringLiteral("Übernachtung");

    // The exempt category is spared this first limit only; the very high one applies to it as
    // well.
    if (entry.brutto > settings.high && entry.category != kExempt)
        out << reasons::high_gross(entry.brutto, entry.category);
    if (entry.brutto > settings.very_high)
        out << reasons::very_high_gross(entry.brutto);

    const auto date = entry.date();
    if (date && !entry.vendor.isEmpty() && entry.brutto > 0) {
        // Dates and lower-cased vendors come from the entries' caches: the
        // loop compares, it parses nothing.
        const QString& vendor = entry.vendor_lower();
        for (const auto& other : all_entries) {
            if (!other || other.get() == &entry || other->vendor.isEmpty()) continue;
            const auto other_date = other->date();
            if (!other_date || other_date->date != date->date) continue;
            // Grosses must differ by less than a cent. Callers may pass all entries or just the
            // index's candidates, as the full rule is checked here either way.
            if (std::abs(other->brutto - entry.brutto) >= 0.01 || other->vendor_lower() != vendor) continue;
            // Entries already set aside as excluded or duplicate do not make another one
            // suspicious.
            if (other->status == Status::EXCLUDED || other->status == Status::DUPLICATE) continue;
            out << reasons::possible_duplicate(other->source_filename);
            // The first match in list order is the one named, which is why DuplicateIndex keeps
            // the order of filing.
            break;
        }
    }

    if (!entry.currency.isEmpty())
        out << reasons::foreign_currency(entry.currency, entry.fx_rate, entry.booked_gross());

    if (!entry.splits.empty()) {
        const double sum = split_sum(entry.splits);
        if (std::abs(sum - entry.brutto) > 0.05)
            out << reasons::split_sum_warning(sum, entry.brutto);
    }

    // The user's taking the receipt into its month is no warning of these
    // rules: its note stays while it names the receipt's date and the
    // receipt was not sent to another month since.
    if (date && entry.status != Status::OTHER_MONTH)
        for (const QString& w : entry.warnings)
            if (reasons::is_taken_in_note(w, date->date) && !out.contains(w)) out << w;
    return out;
}

// Gives the same warnings as a scan of the whole list for each entry, but compares only entries
// filed under nearby keys. Null entries are skipped.
void refresh_all_warnings(const std::vector<EntryPtr>& entries) {
    DuplicateIndex index;
    index.rebuild(entries);
    for (const EntryPtr& e : entries)
        if (e) e->warnings = plausibility_warnings(*e, index.candidates(*e));
}

// ---------------------------------------------------------------------------

namespace {

// Cents of a gross. Amounts beyond any receipt share the outermost cents, so
// two within a cent of each other are never more than one cent apart.
qint64 cents_of(double gross) {
    // At this limit the product is 1e15, which a double holds exactly and qint64 has room for;
    // 12.34 becomes 1234.
    constexpr double kLimit = 1e13;
    // Rounding NaN to an integer has no defined result, so it gets a fixed key.
    if (std::isnan(gross)) return 0;
    return std::llround(std::clamp(gross, -kLimit, kLimit) * 100.0);
}

// Two grosses the duplicate rule pairs (less than a cent apart) lie at most
// this many cents apart once rounded, with room for the rounding of the
// products.
constexpr qint64 kNearCents = 2;

// Without a vendor or a date the duplicate rule cannot match, so there is no key. A gross of zero
// or less still gets one; the rule itself sorts it out.
std::optional<DuplicateIndex::Key> key_of(const ReceiptEntry& e) {
    if (e.vendor.isEmpty()) return std::nullopt;
    const auto date = e.date();
    if (!date) return std::nullopt;
    return DuplicateIndex::Key{date->date.toJulianDay(), e.vendor_lower(), cents_of(e.brutto)};
}

}  // namespace

size_t qHash(const DuplicateIndex::Key& key, size_t seed) { return qHashMulti(seed, key.day, key.vendor, key.cents); }

void DuplicateIndex::clear() {
    groups_.clear();
    filed_.clear();
    // Numbers may restart only because both tables are emptied with them; otherwise old and new
    // entries could share one.
    next_seq_ = 0;
}

// Adding in list order gives rising numbers, so candidates come back in the order of the list.
void DuplicateIndex::rebuild(const std::vector<EntryPtr>& entries) {
    clear();
    filed_.reserve(qsizetype(entries.size()));
    // An entry listed twice counts where it first appears, as the rule's
    // scan of the list meets it first there.
    for (const EntryPtr& e : entries)
        if (e && !filed_.contains(e.get())) add(e);
}

void DuplicateIndex::add(const EntryPtr& entry) {
    if (!entry || filed_.contains(entry.get())) return;
    const Filed f{key_of(*entry), next_seq_++};
    // Filed even without a key: an entry that gains a date or vendor later can then be placed by
    // refile under its original number.
    filed_.insert(entry.get(), f);
    file(entry, f.seq, f.key);
}

void DuplicateIndex::file(const EntryPtr& entry, quint64 seq, const std::optional<Key>& key) {
    if (!key) return;
    Group& g = groups_[*key];
    // Groups stay sorted by number. An older entry moved here by refile goes between the others:
    // number 5 lands between 2 and 7, not at the end.
    const auto at = std::lower_bound(g.begin(), g.end(), seq, [](const auto& item, quint64 s) { return item.first < s; });
    g.insert(at, {seq, entry});
}

// Needs the key the entry was filed under, because its fields may have changed since and would
// lead to another group.
void DuplicateIndex::unfile(const ReceiptEntry* entry, quint64 seq, const std::optional<Key>& key) {
    if (!key) return;
    const auto git = groups_.find(*key);
    if (git == groups_.end()) return;
    Group& g = *git;
    const auto at = std::lower_bound(g.begin(), g.end(), seq, [](const auto& item, quint64 s) { return item.first < s; });
    if (at != g.end() && at->second.get() == entry) g.erase(at);
    // Emptied groups are removed, so the table does not grow with every edit.
    if (g.empty()) groups_.erase(git);
}

// Looks up five keys: for 1999 cents those from 1997 to 2001. The result is a superset of the true
// matches, some being two cents apart, so plausibility_warnings still compares the grosses.
std::vector<EntryPtr> DuplicateIndex::near(const Key& key) const {
    std::vector<std::pair<quint64, EntryPtr>> found;
    Key probe = key;
    for (qint64 d = -kNearCents; d <= kNearCents; ++d) {
        probe.cents = key.cents + d;
        const auto it = groups_.constFind(probe);
        if (it != groups_.cend()) found.insert(found.end(), it->begin(), it->end());
    }
    // Each group is sorted, but they were joined in order of cents; sorting by number restores the
    // order of filing.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<EntryPtr> out;
    out.reserve(found.size());
    for (auto& item : found) out.push_back(std::move(item.second));
    return out;
}

// To be called after an entry's date, vendor or gross changed. Returns the other entries whose
// duplicate warning may change with it, near the old key as well as the new; an entry not filed
// gives an empty list.
std::vector<EntryPtr> DuplicateIndex::refile(const EntryPtr& entry) {
    if (!entry) return {};
    const auto it = filed_.find(entry.get());
    if (it == filed_.end()) return {};
    // Copied, as the stored key is overwritten below while the old one is still needed to find the
    // former neighbours.
    const std::optional<Key> before = it->key;
    const std::optional<Key> now = key_of(*entry);
    if (before != now) {
        unfile(entry.get(), it->seq, before);
        it->key = now;
        file(entry, it->seq, now);
    }
    std::vector<EntryPtr> out;
    if (before) out = near(*before);
    if (now && now != before) {
        std::vector<EntryPtr> more = near(*now);
        std::vector<EntryPtr> merged;
        merged.reserve(out.size() + more.size());
        const auto seq_of = [this](const EntryPtr& e) { return filed_.value(e.get()).seq; };
        // std::merge needs both lists sorted by the same order, which near provides. Going from
        // 10.00 to 10.01 searches 998 to 1002 and 999 to 1003 cents, so the groups from 999 to
        // 1002 appear in both.
        std::merge(out.begin(), out.end(), more.begin(), more.end(), std::back_inserter(merged),
                   [&](const EntryPtr& a, const EntryPtr& b) { return seq_of(a) < seq_of(b); });
        // Groups near both keys give their entries twice, side by side.
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        out = std::move(merged);
    }
    // The entry now lies under its new key and is usually found by its own search, but the caller
    // asked for its neighbours.
    out.erase(std::remove(out.begin(), out.end(), entry), out.end());
    return out;
}

// The result can contain the entry itself if it is filed; plausibility_warnings skips it by
// address. The key is computed from the present fields, so an entry that is not filed can be
// looked up too.
std::vector<EntryPtr> DuplicateIndex::candidates(const ReceiptEntry& entry) const {
    const std::optional<Key> key = key_of(entry);
    return key ? near(*key) : std::vector<EntryPtr>{};
}

}  // namespace belvaro::processor
