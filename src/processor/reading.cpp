/*
 * Turns PDF files into month entries and reports failed readings as entries too, so a batch keeps
 * one entry per path, in order. process_pdf turns away unusable names and irregular files, takes
 * the hash and passes on to process_hashed_pdf, which extracts the receipts and settles the first
 * status. There the order matters: classification comes first, then doubts and reading limits may
 * lower its result, and the cross-month mark overrides them all. process_pdfs adds the warnings
 * once the whole batch is read.
 */
#include "processor/reading.h"

#include "extractor/amounts.h"
#include "files.h"
#include "processor/warnings.h"
#include "reasons.h"
#include "text/pytext.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <exception>

namespace belvaro::processor {

namespace {

EntryPtr bare_entry(const QString& path, const QString& hash, const QString& vendor, const QString& reason) {
    auto e = std::make_shared<ReceiptEntry>(path);
    e->source_filename = QFileInfo(path).fileName();
    e->file_hash = hash;
    e->vendor = vendor;
    e->status = QString(Status::NEEDS_REVIEW);
    e->review_reasons = {reason};
    return e;
}

// Rethrows to get at the exception's type, so the pointer must not be null. An exception without
// text, or one not derived from std::exception, gives the fallback wording, so the reason always
// names something.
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

}  // namespace

// Leaves the status and reasons to the caller. A missing date stays unset, which classify reports
// as a reason of its own.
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
    // classify looks for cancellations and card statements in this stored text, so wording beyond
    // the cut does not count there.
    e->raw_text = text::cp_left(rec.raw_text, 2000);
    e->vat_source = rec.vat_source;
    e->currency = rec.currency;
    e->vat_note = rec.vat_note;
    if (rec.date) e->set_date(LocalTime{rec.date->date, rec.date->time});
    return e;
}

// Grouped by kind, then by page within a kind: page 3 checked in part comes before page 1 left
// unread.
QStringList reading_limit_reasons(const extractor::Receipt& rec) {
    QStringList out;
    for (const int page : rec.pages_checked_in_part) out << reasons::checked_in_part(page);
    for (const int page : rec.pages_too_costly) out << reasons::too_costly(page);
    for (const int page : rec.pages_unread) out << reasons::page_unread(page);
    if (rec.text_invisible) out << reasons::text_invisible();
    return out;
}

EntryPtr undecodable_name_entry(const QString& path) {
    if (!is_undecodable_path(path)) return nullptr;
    return failed_reading_entry(path, {}, reasons::name_not_utf8());
}

QString ocr_doubt_reason(const extractor::OcrDoubt& doubt, double brutto, const std::optional<QDate>& date,
                         const QString& currency, const QString& base_currency, bool read_by_ocr,
                         const QStringList& named_currencies) {
    // The currency booked: the one recognised, else the base currency.
    const QString booked = currency.isEmpty() ? base_currency : currency;
    const auto other = std::find_if(named_currencies.begin(), named_currencies.end(),
                                    [&](const QString& code) { return code != booked; });
    // With nothing recognised, base CHF and the receipt naming CHF and CZK, CHF is booked and CZK
    // raises the doubt even if the reading itself reported none. With a recognised currency, other
    // names on the receipt raise no doubt by themselves.
    const bool currency_doubt = doubt.currency || (currency.isEmpty() && other != named_currencies.end());
    QString named;
    if (currency_doubt && !booked.isEmpty()) {
        // A currency recognition does not know is named by the code the receipt gives.
        const auto unknown = std::find_if(named_currencies.begin(), named_currencies.end(),
                                          [&](const QString& code) {
                                              return code != booked && !extractor::is_recognised_currency(code);
                                          });
        // In that example the reason says "CZK?" if recognition does not know the code; if it
        // knows all the others named, the booked CHF is given instead.
        named = unknown != named_currencies.end() ? *unknown + QLatin1Char('?') : booked;
    }
    // Figures not in doubt are passed as absent, and so is a doubtful date that was never found.
    return reasons::doubt(read_by_ocr, doubt.brutto ? std::optional<double>(brutto) : std::nullopt,
                          doubt.date ? date : std::nullopt, named);
}

EntryPtr failed_reading_entry(const QString& path, const QString& file_hash, const QString& reason) {
    return bare_entry(path, file_hash, QString(FAILED_READING), reason);
}

EntryPtr error_entry(const QString& path, const QString& file_hash, const QString& message) {
    return failed_reading_entry(path, file_hash, reasons::read_error(message));
}

std::optional<QString> irregular_file_reason(const QString& path) {
    struct stat st {};
    // stat follows symbolic links, so a link is judged by its target. A failing stat gives no
    // reason here and leaves the error to the reading.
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
    // Has to precede the hashing, because opening a FIFO without a writer would block.
    if (const auto why = irregular_file_reason(path)) return error_entry(path, {}, *why);
    QString hash;
    try {
        hash = file_sha256(path);
    } catch (const std::exception&) {
        // A failed hash does not end the processing: the file goes on without a duplicate lookup,
        // and the extraction decides whether it can be read.
        hash.clear();
    }
    return process_hashed_pdf(path, hash, target_month, existing_hashes, base_currency, info, page_cb);
}

EntryPtr process_hashed_pdf(const QString& path, const QString& hash, TargetMonth target_month,
                            const DupeMap& existing_hashes, const QString& base_currency, extractor::ReadInfo* info,
                            const extractor::ProgressFn& page_cb) {
    QString label;
    // A hash not in the map gives an empty label, which means no cross-month mark.
    if (!hash.isEmpty()) label = existing_hashes.value(hash);

    try {
        // The try block also covers the progress callback, so an exception thrown from there ends
        // as an error entry too.
        const auto receipts = extractor::extract_all_receipts(path, target_month, page_cb, info);
        EntryPtr entry;
        if (receipts.empty()) {
            entry = bare_entry(path, hash, QStringLiteral("(leer)"), reasons::empty_file());
        } else {
            const extractor::Receipt& first = receipts.front();
            entry = receipt_to_entry(first, path, hash);
            // An empty currency stands for the base currency. This must happen before classify,
            // which looks for estimated VAT rates only when the currency is empty.
            if (entry->currency == base_currency) entry->currency.clear();
            if (receipts.size() == 1) {
                auto [status, reasons] = classify(*entry, target_month);
                entry->status = std::move(status);
                entry->review_reasons = std::move(reasons);
            } else {
                entry->status = QString(Status::NEEDS_REVIEW);
                // The entry carries the figures of the first receipt alone and is not classified,
                // so its date cannot send the file to another month.
                entry->review_reasons = {reasons::several(qsizetype(receipts.size()))};
            }
            // A doubtful reading is never ok, and a doubtful date files
            // nothing into another month.
            {
                const auto date = entry->date();
                // Takes the currency as recognised, not the entry's, which may have been cleared
                // above: a recognised CHF would then look like none, and a mere mention of EUR
                // would put it in doubt.
                const QString doubt = ocr_doubt_reason(first.ocr_doubt, entry->brutto,
                                                       date ? std::optional<QDate>(date->date) : std::nullopt,
                                                       first.currency, base_currency, first.read_by_ocr,
                                                       first.named_currencies);
                if (!doubt.isEmpty()) {
                    entry->review_reasons << doubt;
                    // For a target of March, a receipt dated April with a doubtful gross stays in
                    // OTHER_MONTH; with a doubtful date it goes to review.
                    if (entry->status == Status::OK ||
                        (entry->status == Status::OTHER_MONTH && first.ocr_doubt.date))
                        entry->status = QString(Status::NEEDS_REVIEW);
                }
            }
            // What reading could not look at in full is never ok.
            if (const QStringList limits = reading_limit_reasons(first); !limits.isEmpty()) {
                entry->review_reasons << limits;
                // A receipt of another month keeps that status and just gains the reasons.
                if (entry->status == Status::OK) entry->status = QString(Status::NEEDS_REVIEW);
            }
        }
        if (!label.isEmpty()) {
            // Set last so that it wins over every status above; the earlier reasons stay behind
            // it. reclassify leaves this status alone.
            entry->status = QString(Status::CROSS_MONTH_DUPE);
            entry->review_reasons.prepend(reasons::cross_month(label));
        }
        return entry;
    } catch (...) {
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
    // Needs a second pass, since a receipt may have its duplicate later in the batch. No entry is
    // null here, as process_pdf returns one on every path.
    for (const auto& e : out) e->warnings = plausibility_warnings(*e, out);
    return out;
}

}  // namespace belvaro::processor
