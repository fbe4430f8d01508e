/*
 * Deals with month files on disk: hashing files, finding receipts booked in other months, telling
 * whether the month or its file changed since the last sync, and reporting kept versions. Change
 * checks rest on the sync record, against which the month in memory and the file are each compared
 * separately. A foreign file is moved aside before it can be lost. Kept versions are reported
 * once, remembered both in a record file in the folder and in a set held by the process.
 */
#include "project.h"
#include "project/internal.h"

#include "config.h"
#include "errors.h"
#include "files.h"
#include "log.h"
#include "money.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace belvaro {

using namespace project_detail;

EntryPtr Project::find_by_hash(const QString& file_hash) const {
    // A linear search in entry order, so the first of several receipts with the same hash wins;
    // nullptr when there is none.
    for (const EntryPtr& e : entries)
        if (e->file_hash == file_hash) return e;
    return nullptr;
}

// ---------------------------------------------------------------- hashes

QString file_sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw LoadError(path + QStringLiteral(": ") + file_reason(f, path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reading in 64 KiB chunks keeps memory use constant however large the file is.
    QByteArray chunk(65536, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(chunk.data(), chunk.size());
        // A negative count is a read error and zero is the end; taking the two for one would
        // return the hash of a truncated file.
        if (n < 0) throw LoadError(path + QStringLiteral(": ") + file_reason(f, path));
        if (n == 0) break;
        // Only the n bytes just read count, since after a short read the rest of the buffer holds
        // older data.
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

namespace {
QString resolved(const QString& path) {
    QFileInfo fi(path);
    // canonicalFilePath follows symbolic links but is empty for a path that does not exist; such a
    // path is only made absolute and tidied as text.
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}
}  // namespace

bool same_path(const QString& a, const QString& b) {
    // Two unset paths do not count as the same place.
    if (a.isEmpty() || b.isEmpty()) return false;
    return resolved(a) == resolved(b);
}

// Maps the hashes of receipts booked in the other months below projects_root to a label for their
// month. A month that cannot be read is passed over, so one damaged folder does not stop the
// search.
DupeMap find_cross_month_dupes(const QString& projects_root, const QString& current_month_dir) {
    DupeMap out;
    QDir root(projects_root);
    if (projects_root.isEmpty() || !root.exists()) return out;
    const auto dirs = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& dir : dirs) {
        // The current month must be left out, or its own receipts would be reported as duplicates
        // of themselves.
        if (same_path(dir.filePath(), current_month_dir)) continue;
        const QString state = QDir(dir.filePath()).filePath(STATE_FILE_NAME);
        if (!QFileInfo(state).isFile()) continue;
        const auto bytes = read_file(state);
        if (!bytes) continue;
        const auto j = parse_json(std::string_view(bytes->constData(), size_t(bytes->size())));
        // A file that is no month file (wrong shape) counts like an unreadable one.
        if (!j || !j->is_object()) continue;
        const auto entries = j->find("entries");
        if (entries == j->end() || !entries->is_array()) continue;
        // One entry that is no object rules out the whole month, before any of its hashes is
        // taken.
        if (!std::all_of(entries->begin(), entries->end(), [](const ojson& e) { return e.is_object(); })) continue;
        QString label;
        if (auto n = j->find("name"); n != j->end() && n->is_string())
            label = QString::fromStdString(n->get_ref<const std::string&>());
        // A month with a missing, empty or non-text name is shown by its folder name.
        if (label.isEmpty()) label = dir.fileName();
        for (const ojson& e : *entries) {
            const auto h = e.find("file_hash");
            const auto s = e.find("status");
            if (h == e.end() || s == e.end() || !h->is_string() || !s->is_string()) continue;
            // Only receipts with status "ok" count, and an empty hash would match every other
            // receipt without one.
            if (h->get_ref<const std::string&>().empty() || s->get_ref<const std::string&>() != "ok") continue;
            out.insert(QString::fromStdString(h->get_ref<const std::string&>()), label);
        }
    }
    return out;
}

QString resolved_path(const QString& path) { return resolved(path); }

// ---------------------------------------------------------------- sync record

namespace {
// True when the file at `path` holds exactly the `size` bytes that
// `produce` hands to its sink, read piece by piece beside them.
bool file_holds(const QString& path, qsizetype size, const std::function<void(const ByteSink&)>& produce) {
    QFile f(path);
    // Comparing sizes first settles most differences without producing or reading any content.
    if (!f.open(QIODevice::ReadOnly) || f.size() != size) return false;
    QByteArray chunk;
    bool same = true;
    produce([&](std::string_view piece) {
        if (!same) return;
        // The producer sets the pace: each piece is matched with the next bytes of the file, so
        // only one piece is in memory at a time. After a mismatch the remaining pieces are
        // ignored, as the producer cannot be stopped.
        chunk.resize(qsizetype(piece.size()));
        same = f.read(chunk.data(), chunk.size()) == chunk.size() &&
               std::memcmp(chunk.constData(), piece.data(), piece.size()) == 0;
    });
    // One more read must find the end. This catches a file that grew after the size test, or a
    // producer that gave fewer bytes than `size`.
    char extra;
    return same && f.read(&extra, 1) == 0;
}

// True when the file at `path` holds what this month last read or wrote.
bool file_holds_record(const QString& path, const Project::SyncRecord& r) {
    // file_bytes is set only when the file differed from the month's written form; otherwise the
    // expected bytes are produced again from the recorded forms.
    if (r.file_bytes)
        return file_holds(path, r.file_bytes->size(), [&](const ByteSink& sink) { in_slices(*r.file_bytes, sink); });
    return file_holds(path, r.size, [&](const ByteSink& sink) { write_recorded(r, sink); });
}

}  // namespace

bool Project::unchanged_since_sync() const {
    if (!synced || !MonthHead::of(*this).same_but_folder(synced->head) || entries.size() != synced->forms.size())
        return false;
    // Receipts are compared by position, so a changed order counts as a change even when each
    // receipt is the same.
    for (size_t i = 0; i < entries.size(); ++i) {
        std::shared_ptr<SavedEntryForm> now = entries[i]->saved_form();
        if (!now) {
            // Changed since its form was made, perhaps back to what was written.
            renew_saved_form(*entries[i]);
            now = entries[i]->saved_form();
        }
        // The same form object settles it at once; otherwise the bytes decide. If a vendor goes
        // from A to B, is given a new form and then goes back to A, the next form is another
        // object with equal bytes, and the month counts as unchanged.
        if (now != synced->forms[i] && (!now || now->bytes() != synced->forms[i]->bytes())) return false;
    }
    return true;
}

// A missing file is no foreign change. A file with no sync record, or one that cannot be opened
// for comparing, counts as changed, so doubt leads to keeping it.
bool Project::file_changed_elsewhere() const {
    const QString path = state_file();
    return QFileInfo(path).isFile() && !(synced && file_holds_record(path, *synced));
}

QString Project::set_aside_foreign_file() const {
    if (!file_changed_elsewhere()) return {};
    const QString path = state_file();
    const QString aside = set_aside(path, QStringLiteral(".spesen_projekt.extern-"), QStringLiteral(".json"));
    // Throwing rather than returning an empty path keeps failure apart from "nothing to set
    // aside".
    if (aside.isEmpty()) throw WriteError(path, QStringLiteral("Die fremde Fassung kann nicht beiseitegelegt werden"));
    return aside;
}

// ---------------------------------------------------------------- kept versions

namespace {

// The month folder's record of the kept versions named so far.
const QString kNamedRecordName = QStringLiteral(".spesen_projekt.genannt.json");
const char* const kNamedKey = "named_versions";

// The place of a kept version's name in the order the versions were kept
// (its stamp, then its number: none, "-2", "-3", …); nullopt for a name
// that is none.
std::optional<std::pair<QString, int>> kept_version_order(const QString& name) {
    // The anchored pattern must match the whole name, so a name with anything extra is no kept
    // version. At most nine digits are allowed for the number, which keeps it within int.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(KEPT_VERSION_PREFIX) +
                                            QStringLiteral("(\\d{8}-\\d{6})(?:-(\\d{1,9}))?\\.json")),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return std::nullopt;
    // The unnumbered version counts as 1 and so sorts before "-2". As an int, 10 also sorts after
    // 2, which it would not do as text.
    return std::pair{m.captured(1), m.hasCaptured(2) ? m.captured(2).toInt() : 1};
}

// The names a record holds; none for a record that is missing or unreadable
// (its versions are then named again rather than never).
QStringList names_in_record(const QString& record) {
    QStringList out;
    const auto bytes = read_file(record);
    if (!bytes) return out;
    const auto j = parse_json(std::string_view(bytes->constData(), size_t(bytes->size())));
    if (!j || !j->is_object()) return out;
    const auto list = j->find(kNamedKey);
    if (list == j->end() || !list->is_array()) return out;
    // Elements that are not strings are skipped, and the other names still count.
    for (const ojson& name : *list)
        if (name.is_string()) out << QString::fromStdString(name.get_ref<const std::string&>());
    return out;
}

// The kept versions named in this process (resolved paths).
QSet<QString>& named_in_this_process() {
    static QSet<QString> named;
    return named;
}

}  // namespace

// Returns the paths of kept versions not named before, oldest first, and marks them as named, so
// an immediate second call returns nothing. A caller that drops the result loses the notice.
QStringList take_unnamed_kept_versions(const QString& month_dir) {
    const QDir dir(month_dir);
    if (month_dir.isEmpty() || !dir.exists()) return {};
    std::vector<std::pair<std::pair<QString, int>, QString>> found;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (const auto order = kept_version_order(name)) found.emplace_back(*order, name);
    if (found.empty()) return {};
    // Pairs sort by stamp and then number; the directory's own order would not guarantee this.
    std::sort(found.begin(), found.end());
    QStringList kept;
    for (const auto& [order, name] : found) kept << name;
    const QString record = dir.filePath(kNamedRecordName);
    const QStringList named = names_in_record(record);
    QSet<QString>& here = named_in_this_process();
    QStringList fresh;
    for (const QString& name : kept)
        if (!named.contains(name) && !here.contains(resolved(dir.filePath(name)))) fresh << name;
    // With nothing new the record is not rewritten, so a plain check leaves the folder untouched.
    if (fresh.isEmpty()) return {};

    // The record keeps the names of versions still there.
    ojson list = ojson::array();
    // Names of deleted versions drop out here. With a and b recorded, and b and c in the folder,
    // the new record holds b and c.
    for (const QString& name : named)
        if (kept.contains(name)) list.push_back(name.toStdString());
    for (const QString& name : fresh) list.push_back(name.toStdString());
    try {
        write_replace(record, QByteArray::fromStdString(dump_json(ojson{{kNamedKey, std::move(list)}})));
    } catch (const WriteError& e) {
        // A failed write is only logged, because the versions should still be reported. The set
        // below stops repeats in this process, but a later run will name them again.
        log::get("workspace")->warn("Genannte Fassungen nicht vermerkt: {}", e.what());
    }
    QStringList out;
    for (const QString& name : fresh) {
        // Resolved paths are stored, so the same folder reached by another spelling or a link is
        // still recognised.
        here.insert(resolved(dir.filePath(name)));
        out << QDir::toNativeSeparators(dir.filePath(name));
    }
    return out;
}

}  // namespace belvaro
