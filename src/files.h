#pragma once
// File helpers shared by every writer: safe saving, temporary-file replace,
// names for set-aside files, safe file-name components.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <functional>
#include <optional>
#include <string_view>

class QFileDevice;

namespace belvaro {

class WriteError;

// Safe saving of settings and month files: write `path` + ".tmp"
// ("x.json" -> "x.json.tmp", created new and exclusively, a stale one removed
// first as a name and never followed), flush, fsync, make the previous file
// "x.json.bak" by a hard link "x.json.bak.tmp" and one rename (copied where
// the file system has no hard links; a failure is ignored and leaves the old
// backup), then one rename over `path` and an
// fsync of the folder. Throws WriteError with the system's reason on any
// failure of the temporary file or the rename (the previous file then keeps
// its bytes) and when the folder cannot be synced (the new bytes are then in
// place, maybe not durable). When only the final rename fails, the new
// version stays in the ".tmp" file and the error names it.
void safe_save(const QString& path, const QByteArray& data);

// Where a safe save whose final rename fails keeps its new version instead
// of the ".tmp" file (which the next save would overwrite): set aside beside
// the file as <prefix><stamp><suffix> (set_aside: a taken name gets "-2",
// "-3", …), so no later save replaces it. The error then names that file.
struct KeptVersion {
    QString prefix;
    QString suffix;
};

// The same with the bytes handed over in pieces: `produce` gets a sink that
// writes each piece to the temporary file at once (throwing WriteError when
// it cannot), so the whole content never needs to be in memory. What
// `produce` throws removes the temporary file and passes on. With `keep`, a
// failed final rename keeps the new version as KeptVersion says (in the
// ".tmp" file should even that move fail).
using ByteSink = std::function<void(std::string_view)>;
void safe_save_streamed(const QString& path, const std::function<void(const ByteSink&)>& produce,
                        const std::optional<KeptVersion>& keep = std::nullopt);

// Hands `data` to `sink` in consecutive pieces of a megabyte.
void in_slices(const QByteArray& data, const ByteSink& sink);

// Temporary file beside `path` (as above) and one rename, without sync and
// backup.
void write_replace(const QString& path, const QByteArray& data);

// The same for an output document that its writer makes again: a failed
// rename removes the temporary file, so no half-finished name stays.
void write_output(const QString& path, const QByteArray& data);

// Direct write (for files the caller writes in place). Throws WriteError.
void write_direct(const QString& path, const QByteArray& data);

// A file name the system gives as bytes that are no valid UTF-8 cannot
// become a path that names the file again. A path with the replacement
// character U+FFFD (where such bytes were) that names no file is taken for
// such a name.
bool is_undecodable_path(const QString& path);

// Creates `dir` with every missing parent; an existing folder is fine.
// Throws WriteError with the system's reason.
void make_path(const QString& dir);

// The system's reason for an errno value, in the interface language where a
// text exists ("Kein Speicherplatz mehr auf dem Gerät" / "No space left on
// device"), else as the system words it.
QString system_reason(int err);

// True for the errno values of a refused write: EACCES, EPERM, EROFS.
bool is_access_denied(int err);

// WriteError for `path` with the system's reason for `err`, marked
// access_denied() when the system refused the write.
WriteError system_error(const QString& path, int err);

// The reason for a failed operation of `file` (a QFile, QSaveFile or
// QTemporaryFile for `path`) in the interface language, whichever way Qt
// worded it: its text mapped back to the errno it stands for, a folder at
// `path` as "Ist ein Ordner", else the errno `err` seen right after the
// failure. A cause the interface has no words for keeps Qt's text. The
// overload without `err` reads errno itself: call it right after the failure.
QString file_reason(const QFileDevice& file, const QString& path, int err);
QString file_reason(const QFileDevice& file, const QString& path);

// WriteError for `path` after a failed QFile/QSaveFile operation on `file`:
// file_reason(), marked access_denied() for QFileDevice::PermissionsError and
// for the errno values of a refused write.
WriteError file_error(const QString& path, const QFileDevice& file);

// A new, empty file dir/<prefix><six random characters><suffix>, created
// exclusively with the mode the user's umask gives any new file (not the
// owner-only mode of mkstemp or QTemporaryFile), so that an output renamed
// from it into place is as readable as its neighbours. Returns its path;
// throws WriteError naming `for_path` with the system's reason.
QString new_temp_file(const QString& dir, const QString& prefix, const QString& suffix, const QString& for_path);

// Copies `src` byte for byte to the new file `target`, with the source's
// modification time: written under a temporary name beside `target`, then
// moved to `target` only while no file of that name exists. Returns false
// (and leaves nothing behind) when `target` is taken; throws WriteError for
// a source that cannot be read or a copy that cannot be written.
bool copy_to_new_file(const QString& src, const QString& target);

// True when `text` is what QTemporaryFile puts in place of "XXXXXX": six
// ASCII letters or digits.
bool is_temp_file_run(QStringView text);

// True for the name of copy_to_new_file's temporary file: what a copy
// interrupted by a kill leaves in its folder.
bool is_copy_temp_name(const QString& name);

// Removes the regular files directly in `folder` whose names `is_leftover`
// accepts; links, folders and other names stay, and a file that cannot be
// removed stays too. A missing or linked folder is left alone.
void remove_leftovers(const QString& folder, const std::function<bool(const QString& name)>& is_leftover);

// True when both paths name regular files with the same bytes.
bool same_file_content(const QString& a, const QString& b);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<QByteArray> read_file(const QString& path);

// A free name for a file set aside: dir/stem + ".json", else stem + "-2.json",
// "-3" and so on. A taken name is never reused, so nothing is replaced.
QString unique_aside_path(const QString& dir, const QString& stem, const QString& suffix);

// A free name in `dir` for a new folder or file: `stem`, else "stem-2",
// "stem-3" and so on (the component only, not the path).
QString free_name(const QString& dir, const QString& stem);

// Moves `path` aside as dir/<prefix><stamp><suffix> (unique, "-2", "-3", …),
// stamp = local now as "%Y%m%d-%H%M%S". Returns the new path, or an empty
// string when the rename failed.
QString set_aside(const QString& path, const QString& prefix, const QString& suffix);

// Local wall-clock time as "YYYYmmdd-HHMMSS" (replaceable clock, see now_local).
QString aside_stamp();

// Replaceable local clock (tests inject a fixed or stepping time).
struct LocalTime {
    QDate date;
    QTime time;
};
using ClockFn = LocalTime (*)();
LocalTime now_local();
void set_clock_for_tests(ClockFn fn);  // nullptr restores the real clock
// Local time to the second as ISO text "YYYY-MM-DDTHH:MM:SS".
QString now_iso();

// True for the invisible format characters (general category Cf: the
// bidirectional embeddings, overrides, isolates and marks, zero-width joiners
// and the like). Names made from outside text drop them, so no name can show
// itself in another order than it sorts and opens.
bool is_format_control(char32_t c);

// A safe file-name component from outside text: no separators, no "..",
// no control or reserved characters (<>:"/\|?*, each made "_"), no format
// characters (dropped), no leading/trailing dots or blanks, at most `max_len`
// characters; empty input gives `fallback`.
QString safe_component(const QString& text, int max_len = 120, const QString& fallback = QStringLiteral("_"));

// The longest name the file systems take for one path component, in bytes
// of its UTF-8 form.
inline constexpr int NAME_MAX_BYTES = 255;
// What write_output adds to a name for its temporary file (".tmp").
inline constexpr int OUTPUT_TEMP_BYTES = 4;

// `stem` + `tail` as one name of at most NAME_MAX_BYTES - `reserve` UTF-8
// bytes (`reserve`: what a writer adds for its temporary file). A name too
// long loses the middle of `stem`, cut between characters, so its start and
// end stay recognisable; `tail` (extension and suffixes) stays whole. A tail
// longer than half the limit counts as part of the stem.
QString fit_name(const QString& stem, const QString& tail, int reserve = 0);

// True when `text` is one plain path component (non-empty, not "." or "..",
// no separator, no control or reserved character).
bool is_plain_component(const QString& text);

}  // namespace belvaro
