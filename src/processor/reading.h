#pragma once
// From a receipt PDF to one month entry: the file's content hash, the
// receipts recognised in it with their first status and review reasons, the
// doubts of a reading by OCR, what reading could not look at in full, and
// the entries of files that cannot be read at all.
#include "extractor/receipt.h"
#include "processor/status.h"
#include "project.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace belvaro::processor {

// A new entry copied from a recognised receipt (status review, no reasons).
EntryPtr receipt_to_entry(const extractor::Receipt& rec, const QString& source_path, const QString& file_hash);

// The reasons for what reading could not look at in full: a page whose
// drawing was checked only in part, a page too costly to render, text drawn
// so that the receipt shows none. In the interface language, page by page.
QStringList reading_limit_reasons(const extractor::Receipt& rec);

// The entry of a file whose name is no valid UTF-8 (the path as listed, its
// undecodable bytes replaced): not read, in review with the reason that asks
// to rename it. nullptr for any other path.
EntryPtr undecodable_name_entry(const QString& path);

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

// Why `path` is no file to read although it exists: a device, FIFO, socket
// or folder (also behind a symbolic link), which reading could never finish
// or would not know; nullopt for a regular file and for a path that does not
// exist (reading reports that itself).
std::optional<QString> irregular_file_reason(const QString& path);

// One PDF as one entry: content hash, the receipts found in it, status and
// reasons, and the mark of a file whose content is booked in another month
// (`existing_hashes`: hash -> month label). Never throws: a file that cannot
// be read gives a "(Fehler)" entry, one without pages a "(leer)" entry. The
// warnings are left empty for the caller. `info`, when given, learns the
// page count and whether OCR was used; `page_cb`, when given, is called
// before each page is read.
EntryPtr process_pdf(const QString& path, TargetMonth target_month, const DupeMap& existing_hashes = {},
                     const QString& base_currency = QStringLiteral("CHF"), extractor::ReadInfo* info = nullptr,
                     const extractor::ProgressFn& page_cb = {});

// process_pdf for a regular file whose content hash is known already (the
// empty text when it could not be read).
EntryPtr process_hashed_pdf(const QString& path, const QString& file_hash, TargetMonth target_month,
                            const DupeMap& existing_hashes = {}, const QString& base_currency = QStringLiteral("CHF"),
                            extractor::ReadInfo* info = nullptr, const extractor::ProgressFn& page_cb = {});

// The entry of a file that could not be read: vendor FAILED_READING, status
// review, the content hash `file_hash` ("" when unknown) and `reason` as its
// one reason.
EntryPtr failed_reading_entry(const QString& path, const QString& file_hash, const QString& reason);
// The entry of a file whose reading failed, with its content hash: the one
// reason is reasons::read_error of `message` ("Fehler beim Lesen: …").
EntryPtr error_entry(const QString& path, const QString& file_hash, const QString& message);

// process_pdf for several files in order (base currency CHF), each with its
// warnings against the whole batch. `progress_cb` gets (number from 1,
// count, "Lese <file>...").
std::vector<EntryPtr> process_pdfs(const QStringList& pdf_paths, TargetMonth target_month,
                                   const DupeMap& existing_hashes = {},
                                   const extractor::ProgressFn& progress_cb = {});

}  // namespace belvaro::processor
