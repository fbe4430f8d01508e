#pragma once
// The receipt copies of a closing: the booked receipts under their receipt
// numbers in "Belege", the receipts under review with a note each in
// "Manuelle_Sichtung", the receipts of other months in "Andere_Monate/<YYYY-MM>"
// (or "ohne-datum"). Sources are only read; no file is ever replaced except
// the notes, which are written anew.
#include "project.h"

#include <QString>

namespace belvaro::builder {

struct SortedCounts {
    int ok = 0;           // booked receipts handled (missing sources too)
    int review = 0;       // receipts under review whose source exists
    int other_month = 0;  // receipts of other months handled (missing sources too)
    int excluded = 0;     // entries excluded or duplicate
};

// Copies the receipts of `project` below `base` (the month's output_dir when
// empty). Folders are made only when they get receipts. Throws WriteError
// (a folder or copy that cannot be made, all alternatives of a name taken)
// and PatternError; what was copied before stays.
SortedCounts write_sorted_files(const Project& project, const QString& base = {});

// Removes what interrupted copies left below `base` (the temporary files of
// copy_to_new_file in "Belege", "Manuelle_Sichtung" and the folders of
// "Andere_Monate"), before a closing copies anew.
void remove_copy_leftovers(const QString& base);

// Copies `src` to `target`, or, when a file with other bytes holds that
// name, to the first free one of stem_1.ext … stem_99.ext. Each name is
// shortened to the file system's limit by fit_name. A byte-equal file under
// the name or an alternative before the first free one counts as the copy.
// Returns the
// path of the copy made or found; empty for a missing source. Throws
// WriteError naming `target` when the name and all 99 alternatives are taken
// by other files.
QString _safe_copy(const QString& src, const QString& target);

// The note of `entry` beside the copy `pdf_target`: <stem>_INFO.txt (the
// stem shortened so the name and its temporary file fit), replaced when there. Throws WriteError.
void _write_info(const QString& pdf_target, const ReceiptEntry& entry);

// The note's text, every line ending in the platform's line end.
QString info_text(const ReceiptEntry& entry);

}  // namespace belvaro::builder
