#pragma once
// The account document: the cover pages followed by every receipt PDF of an
// account group, each receipt page stamped with its number, written as one
// file or, above the configured size, as numbered part files.
#include "project.h"
#include "report/booking.h"
#include "report/owner.h"
#include "report/pdf_stamp.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace belvaro::report {

// The size limit of one document file in bytes, from the setting
// `max_pdf_mb` (megabytes of 1,000,000 bytes); 0 = never split.
qint64 max_pdf_bytes();
// Test seam: a fixed limit in bytes instead of the setting; nullopt restores.
void set_max_pdf_bytes_for_tests(std::optional<qint64> bytes);
// Test seam: sees the measured size of the whole document (before the
// comparison with the limit) and of every item the split measures.
void set_whole_size_hook_for_tests(std::function<void(qint64)> hook);
void set_item_size_hook_for_tests(std::function<void(qint64)> hook);

// Groups blocks of pages into parts of at most `limit` bytes: a block larger
// than the limit with more than one page is taken page by page; the items are
// packed in order, and a part is closed before an item that would take the
// sum of its items' standalone sizes above the limit. An item larger than the
// limit alone gets a part of its own. Page order never changes.
std::vector<PageList> split_blocks(const std::vector<PageList>& blocks, qint64 limit);

// The file name without ".pdf" ("6640_Reise_2026-03").
QString pdf_stem(const QString& path);
// "<stem> (Teil i von n).pdf" in the interface language.
QString part_file_name(const QString& stem, int i, int n);
// True when `name` is exactly a part file name of `stem`, in German or in
// English ("<stem> (Teil i von n).pdf", "<stem> (part i of n).pdf").
bool is_part_file_name(const QString& name, const QString& stem);
// The files that hold the document of `path` in its folder: the file itself
// when it is there, else its part files in part order; empty when there are
// none.
QStringList document_files(const QString& path);
// Removes the part files of `path`'s stem in its folder; returns a warning
// for each that cannot be removed.
QStringList remove_old_parts(const QString& path);

// The text on a receipt's stamp: "Nr. 3", or "Nr. 3 · 6640" with an account.
QString stamp_label(int nr, const QString& account);

// One receipt of the document, in numbered order.
struct ReceiptFile {
    int nr = 0;
    QString source_path;
    QString source_filename;
};

// Writes the document at `path` (or its parts) from the cover's PDF bytes and
// the receipts, and returns the warnings. The limit is held against the files
// as they are written (title, author and creator included): a part of several
// items that comes out above it is closed one item earlier. Raises when the cover cannot be
// read (before anything on disk changes) and WriteError when a file cannot
// be written. `parts`, when given, gets the written paths appended.
QStringList write_account_pdf(const QByteArray& cover, const QString& account,
                              const std::vector<ReceiptFile>& receipts, const QString& path,
                              const QString& firm, QStringList* parts = nullptr);


// The account document of group `g`: its cover (account_cover with title,
// person lines and signature fields), then every receipt file of the group
// once, its upright pages stamped "Nr. k · <account>". Writes `path` or, above
// max_pdf_bytes(), the part files; returns the warnings. Raises before any
// change on disk when the cover cannot be made, and WriteError when a file
// cannot be written. `parts`, when given, gets the written paths appended.
QStringList build_account_pdf(const Project& project, Owner client, const QString& firm, const AccountGroup& g,
                              const QString& path, const QString& title = {}, QStringList* parts = nullptr,
                              const std::optional<QStringList>& person = std::nullopt, bool signature = false);

}  // namespace belvaro::report
