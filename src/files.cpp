#include "files.h"

#include "errors.h"
#include "i18n.h"
#include "platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belvaro {

namespace {

std::atomic<ClockFn> g_clock{nullptr};

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Closes `fd` and gives its result (a delayed write error shows here).
bool close_fd(int fd) { return ::close(fd) == 0 || errno == EINTR; }

// A new file of that name, created exclusively. A stale file of an earlier,
// interrupted save is removed first as a name: a link there is removed, never
// followed, and a link planted between the two steps makes the open fail.
int open_new(const QString& path) {
    const QByteArray name = native(path);
    int unlink_errno = 0;
    if (::unlink(name.constData()) != 0 && errno != ENOENT) unlink_errno = errno;
    int fd;
    do fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A folder in the way fails the removal with the more telling reason.
        const int err = (errno == EEXIST && unlink_errno) ? unlink_errno : errno;
        throw system_error(path, err);
    }
    return fd;
}

// Writes all bytes; gives errno of the failure, 0 on success.
int write_all(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

// Optionally syncs and closes a new file whose writing ended with `err` (0:
// no failure); a failure removes it and raises with the system's reason.
void end_new(const QString& path, int fd, int err, bool sync) {
    if (!err && sync && ::fsync(fd) != 0) err = errno;
    if (!close_fd(fd) && !err) err = errno;
    if (err) {
        ::unlink(native(path).constData());
        throw system_error(path, err);
    }
}

// Writes, optionally syncs and closes a new file (as end_new).
void finish_new(const QString& path, int fd, const char* data, qint64 size, bool sync) {
    end_new(path, fd, write_all(fd, data, size), sync);
}

void write_temp(const QString& tmp, const QByteArray& data, bool sync) {
    finish_new(tmp, open_new(tmp), data.constData(), data.size(), sync);
}

// A version kept earlier beside `file` as `keep` says that holds the same
// bytes; "" when there is none.
QString same_kept_version(const QString& file, const KeptVersion& keep) {
    const QFileInfo fi(file);
    const auto kept = QDir(fi.absolutePath())
                          .entryInfoList({keep.prefix + QLatin1Char('*') + keep.suffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& other : kept)
        if (!other.isSymLink() && same_file_content(file, other.filePath())) return other.filePath();
    return {};
}

// Sets the new version `tmp` aside as `keep` says; a version kept already
// with the same bytes (a save tried again unchanged) stands for it. The
// path kept; "" when it could not be moved.
QString keep_version(const QString& tmp, const KeptVersion& keep) {
    const QString same = same_kept_version(tmp, keep);
    if (same.isEmpty()) return set_aside(tmp, keep.prefix, keep.suffix);
    ::unlink(native(tmp).constData());
    return same;
}

// A failed rename keeps the complete new version in `from`, or set aside as
// `keep` says, and says where.
void rename_over(const QString& from, const QString& to, const std::optional<KeptVersion>& keep = std::nullopt) {
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        const int err = errno;
        QString kept;
        if (keep) kept = keep_version(from, *keep);
        if (kept.isEmpty()) kept = from;
        throw WriteError(to, belvaro::tr("{reason}; die neue Fassung liegt in {file}",
                                         {{"reason", system_reason(err)}, {"file", QDir::toNativeSeparators(kept)}}),
                         is_access_denied(err));
    }
}

QString tmp_path_for(const QString& path) { return path + QStringLiteral(".tmp"); }

// Copies `path` over `bak` through a temporary name and one rename, so the
// old backup stays until a complete new one replaces it. False on failure
// (the temporary copy is then removed).
bool copy_backup(const QString& path, const QString& bak) {
    int in;
    do in = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    while (in < 0 && errno == EINTR);
    if (in < 0) return false;
    const QString tmp = tmp_path_for(bak);
    int out = -1;
    try {
        out = open_new(tmp);
    } catch (const WriteError&) {
        close_fd(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (write_all(out, buf, n) != 0) {
            ok = false;
            break;
        }
    }
    close_fd(in);
    ok = ::fsync(out) == 0 && ok;
    ok = close_fd(out) && ok;
    if (ok) platform::copy_file_times(path, tmp);  // the backup keeps its time
    if (ok && ::rename(native(tmp).constData(), native(bak).constData()) == 0) return true;
    ::unlink(native(tmp).constData());
    return false;
}

// Makes `bak` the previous version of `path`: a second name for the same file
// (a hard link under a temporary name, then one rename over the old backup),
// so nothing is copied and the old backup stays until the new one is in
// place. Where the file system has no hard links, the file is copied. The
// caller then renames the new version over `path`, which leaves the linked
// name holding the previous bytes. False on failure.
bool refresh_backup(const QString& path, const QString& bak) {
    const QString tmp = tmp_path_for(bak);
    const QByteArray tmp_name = native(tmp);
    ::unlink(tmp_name.constData());  // a stale name of an interrupted save, never followed
    if (::link(native(path).constData(), tmp_name.constData()) == 0) {
        if (::rename(tmp_name.constData(), native(bak).constData()) == 0) return true;
        ::unlink(tmp_name.constData());
        return false;
    }
    switch (errno) {
    case EPERM:
    case EXDEV:
    case EMLINK:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOSYS: return copy_backup(path, bak);
    default: return false;
    }
}

// Makes a completed rename durable: the folder's entry for the new file is
// synced too, so the save also survives a power cut. File systems that
// cannot sync a folder (EINVAL) leave nothing more to do.
void sync_folder(const QString& path) {
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw WriteError(path, system_reason(errno));
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const QString why = system_reason(errno);
        ::close(fd);
        throw WriteError(path, why);
    }
    ::close(fd);
}

}  // namespace

namespace {

// The errno values the interface has its own words for.
std::optional<QString> known_reason(int err) {
    switch (err) {
    case ENOSPC: return belvaro::tr("Kein Speicherplatz mehr auf dem Gerät");
    case EDQUOT: return belvaro::tr("Speicherkontingent überschritten");
    case EACCES: return belvaro::tr("Keine Berechtigung");
    case EPERM: return belvaro::tr("Vorgang nicht zulässig");
    case EROFS: return belvaro::tr("Dateisystem nur lesbar");
    case ENOENT: return belvaro::tr("Datei oder Ordner nicht gefunden");
    case EEXIST: return belvaro::tr("Datei existiert bereits");
    case EISDIR: return belvaro::tr("Ist ein Ordner");
    case ENOTDIR: return belvaro::tr("Ist kein Ordner");
    case EIO: return belvaro::tr("Ein-/Ausgabefehler");
    case ELOOP: return belvaro::tr("Zu viele Ebenen symbolischer Verknüpfungen");
    case ENAMETOOLONG: return belvaro::tr("Dateiname zu lang");
    case EBUSY: return belvaro::tr("Gerät oder Datei belegt");
    case ETXTBSY: return belvaro::tr("Datei wird gerade verwendet");
    case EFBIG: return belvaro::tr("Datei zu gross");
    default: return std::nullopt;
    }
}

// The errno a system text stands for: Qt words most failures with strerror's
// text (in English for the C locale), a folder with a message of its own.
int errno_of_text(const QString& text) {
    static const int known[] = {ENOSPC, EDQUOT, EACCES, EPERM,        EROFS, ENOENT,  EEXIST, EISDIR,
                                ENOTDIR, EIO,   ELOOP,  ENAMETOOLONG, EBUSY, ETXTBSY, EFBIG};
    if (text.isEmpty()) return 0;
    for (const int err : known)
        if (text == QString::fromLocal8Bit(std::strerror(err))) return err;
    static const char* const folder_texts[] = {"file to open is a directory", "Filename refers to a directory",
                                               "Is a directory"};
    for (const char* t : folder_texts)
        if (text.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return EISDIR;
    return 0;
}

}  // namespace

QString system_reason(int err) {
    if (auto text = known_reason(err)) return *text;
    // Any other reason as the system words it (the C locale: English).
    const char* text = std::strerror(err);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("errno %1").arg(err);
}

bool is_access_denied(int err) { return err == EACCES || err == EPERM || err == EROFS; }

WriteError system_error(const QString& path, int err) {
    return WriteError(path, system_reason(err), is_access_denied(err));
}

namespace {

// The errno behind a failed operation on `file` at `path`; 0 when unknown.
int errno_of_failure(const QFileDevice& file, const QString& path, int err) {
    if (const int from_text = errno_of_text(file.errorString())) return from_text;
    if (QFileInfo(path).isDir() || QFileInfo(file.fileName()).isDir()) return EISDIR;
    if (known_reason(err)) return err;
    return 0;
}

}  // namespace

QString file_reason(const QFileDevice& file, const QString& path, int err) {
    if (const int known = errno_of_failure(file, path, err)) return system_reason(known);
    const QString text = file.errorString();
    if (text.isEmpty() || text == QLatin1String("Unknown error")) return belvaro::tr("Unbekannter Fehler");
    return text;
}

QString file_reason(const QFileDevice& file, const QString& path) {
    const int err = errno;
    return file_reason(file, path, err);
}

WriteError file_error(const QString& path, const QFileDevice& file) {
    const int err = errno;
    const int known = errno_of_failure(file, path, err);
    return WriteError(path, file_reason(file, path, err),
                      file.error() == QFileDevice::PermissionsError || is_access_denied(known));
}

void make_path(const QString& dir) {
    if (QFileInfo(dir).isDir()) return;
    const QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    QString current;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + part;
        if (::mkdir(native(current).constData(), 0777) != 0 && errno != EEXIST)
            throw system_error(dir, errno);
    }
    if (!QFileInfo(clean).isDir()) throw WriteError(dir, system_reason(ENOTDIR));
}

void in_slices(const QByteArray& data, const ByteSink& sink) {
    constexpr qsizetype kSlice = qsizetype(1) << 20;
    for (qsizetype at = 0; at < data.size(); at += kSlice)
        sink(std::string_view(data.constData() + at, size_t(std::min(kSlice, data.size() - at))));
}

void safe_save(const QString& path, const QByteArray& data) {
    // In slices: the kernel copies those faster than one write of a large buffer.
    safe_save_streamed(path, [&](const ByteSink& sink) { in_slices(data, sink); });
}

void safe_save_streamed(const QString& path, const std::function<void(const ByteSink&)>& produce,
                        const std::optional<KeptVersion>& keep) {
    const QString tmp = tmp_path_for(path);
    const int fd = open_new(tmp);
    int err = 0;
    try {
        produce([&](std::string_view piece) {
            if (!err) err = write_all(fd, piece.data(), qint64(piece.size()));
            if (err) throw system_error(tmp, err);
        });
    } catch (...) {
        close_fd(fd);
        ::unlink(native(tmp).constData());
        throw;
    }
    end_new(tmp, fd, 0, true);
    // A failed backup is ignored: the new state is still written, and the
    // previous backup is left as it was.
    if (QFileInfo(path).isFile()) refresh_backup(path, path + QStringLiteral(".bak"));
    rename_over(tmp, path, keep);
    sync_folder(path);
}

void write_replace(const QString& path, const QByteArray& data) {
    const QString tmp = tmp_path_for(path);
    write_temp(tmp, data, false);
    rename_over(tmp, path);
}

void write_output(const QString& path, const QByteArray& data) {
    const QString tmp = tmp_path_for(path);
    write_temp(tmp, data, false);
    if (::rename(native(tmp).constData(), native(path).constData()) != 0) {
        const int err = errno;
        ::unlink(native(tmp).constData());
        throw system_error(path, err);
    }
}

void write_direct(const QString& path, const QByteArray& data) {
    int fd;
    do fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw system_error(path, errno);
    int err = write_all(fd, data.constData(), data.size());
    if (!close_fd(fd) && !err) err = errno;
    if (err) throw system_error(path, err);
}

QString new_temp_file(const QString& dir, const QString& prefix, const QString& suffix, const QString& for_path) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        const QString path = QDir(dir).filePath(name + suffix);
        int fd;
        do fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            if (!close_fd(fd)) {
                err = errno;
                ::unlink(native(path).constData());
                break;
            }
            return path;
        }
        err = errno;
    }
    throw system_error(for_path, err);
}

namespace {
const QString COPY_TEMP_PREFIX = QStringLiteral(".belvaro-copy-");
}  // namespace

bool is_temp_file_run(QStringView text) {
    if (text.size() != 6) return false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    }
    return true;
}

bool is_copy_temp_name(const QString& name) {
    return name.startsWith(COPY_TEMP_PREFIX) && is_temp_file_run(QStringView(name).mid(COPY_TEMP_PREFIX.size()));
}

void remove_leftovers(const QString& folder, const std::function<bool(const QString& name)>& is_leftover) {
    const QFileInfo where(folder);
    if (where.isSymLink() || !where.isDir()) return;
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        if (fi.isSymLink() || !fi.isFile() || !is_leftover(fi.fileName())) continue;
        ::unlink(native(fi.filePath()).constData());
    }
}

bool copy_to_new_file(const QString& src, const QString& target) {
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) throw WriteError(target, src + QStringLiteral(": ") + file_reason(in, src));
    QFile tmp(new_temp_file(QFileInfo(target).absolutePath(), COPY_TEMP_PREFIX, QString(), target));
    // The temporary name goes unless it became the copy.
    struct Removal {
        QFile& file;
        bool keep = false;
        ~Removal() {
            if (!keep) file.remove();
        }
    } removal{tmp};
    if (!tmp.open(QIODevice::WriteOnly)) throw file_error(target, tmp);
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (tmp.write(chunk) != chunk.size()) throw file_error(target, tmp);
    }
    if (in.error() != QFileDevice::NoError) throw WriteError(target, src + QStringLiteral(": ") + file_reason(in, src));
    if (!tmp.flush()) throw file_error(target, tmp);
    tmp.close();
    if (tmp.error() != QFileDevice::NoError) throw file_error(target, tmp);
    if (!platform::copy_file_times(src, tmp.fileName())) throw system_error(target, errno);
    // Qt's rename never replaces a file of the new name.
    if (!tmp.rename(target)) {
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return false;
        throw file_error(target, tmp);
    }
    removal.keep = true;
    return true;
}

bool same_file_content(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    if (!fa.isFile() || !fb.isFile() || fa.size() != fb.size()) return false;
    QFile x(a), y(b);
    if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly)) return false;
    for (;;) {
        const QByteArray cx = x.read(1 << 20), cy = y.read(1 << 20);
        if (cx != cy) return false;
        if (cx.isEmpty()) return x.error() == QFileDevice::NoError && y.error() == QFileDevice::NoError;
    }
}

std::optional<QByteArray> read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return data;
}

QString unique_aside_path(const QString& dir, const QString& stem, const QString& suffix) {
    QDir d(dir);
    QString candidate = d.filePath(stem + suffix);
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = d.filePath(stem + QStringLiteral("-%1").arg(n) + suffix);
    return candidate;
}

QString free_name(const QString& dir, const QString& stem) {
    return QFileInfo(unique_aside_path(dir, stem, QString())).fileName();
}

QString set_aside(const QString& path, const QString& prefix, const QString& suffix) {
    QFileInfo fi(path);
    QString target = unique_aside_path(fi.absolutePath(), prefix + aside_stamp(), suffix);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return QString();
    return target;
}

LocalTime now_local() {
    if (ClockFn fn = g_clock.load()) return fn();
    QDateTime now = QDateTime::currentDateTime();
    QTime t = now.time();
    return {now.date(), QTime(t.hour(), t.minute(), t.second())};
}

void set_clock_for_tests(ClockFn fn) { g_clock.store(fn); }

QString aside_stamp() {
    LocalTime t = now_local();
    return t.date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + t.time.toString(QStringLiteral("HHmmss"));
}

QString now_iso() {
    LocalTime t = now_local();
    return t.date.toString(Qt::ISODate) + QLatin1Char('T') + t.time.toString(QStringLiteral("HH:mm:ss"));
}

bool is_format_control(char32_t c) { return QChar::category(c) == QChar::Other_Format; }

namespace {
bool is_reserved_char(char32_t c) {
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    return c < 0x20 || c == 0x7f || (c < 0x80 && reserved.contains(QChar(char16_t(c)))) ||
           QChar::category(c) == QChar::Other_Control || is_format_control(c);
}
}  // namespace

QString safe_component(const QString& text, int max_len, const QString& fallback) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (is_format_control(c)) continue;
        if (is_reserved_char(c)) out += QLatin1Char('_');
        else out += QString::fromUcs4(&c, 1);
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))) out.chop(1);
    if (out.size() > max_len) {
        out.truncate(max_len);
        if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
        while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))) out.chop(1);
    }
    if (out.isEmpty()) return fallback;
    return out;
}

namespace {
qsizetype utf8_bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
}  // namespace

QString fit_name(const QString& stem_in, const QString& tail_in, int reserve) {
    QString stem = stem_in, tail = tail_in;
    const qsizetype limit = NAME_MAX_BYTES - reserve;
    if (tail.toUtf8().size() > limit / 2) {
        stem += tail;
        tail.clear();
    }
    const qsizetype room = limit - tail.toUtf8().size();
    const QList<uint> chars = stem.toUcs4();
    qsizetype total = 0;
    for (uint c : chars) total += utf8_bytes(c);
    if (total <= room) return stem + tail;
    // The first half of the room from the front, the rest from the back.
    qsizetype front_bytes = 0, front = 0;
    while (front < chars.size() && front_bytes + utf8_bytes(chars[front]) <= (room + 1) / 2)
        front_bytes += utf8_bytes(chars[front++]);
    qsizetype back_bytes = 0, back = chars.size();
    while (back > front && front_bytes + back_bytes + utf8_bytes(chars[back - 1]) <= room)
        back_bytes += utf8_bytes(chars[--back]);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), front) +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + back, chars.size() - back) + tail;
}

bool is_plain_component(const QString& text) {
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")) return false;
    for (char32_t c : text.toUcs4())
        if (is_reserved_char(c)) return false;
    return true;
}

bool is_undecodable_path(const QString& path) {
    if (!path.contains(QChar(QChar::ReplacementCharacter))) return false;
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

}  // namespace belvaro
