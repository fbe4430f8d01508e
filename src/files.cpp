#include "files.h"

#include "errors.h"
#include "platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace belvaro {

namespace {

std::atomic<ClockFn> g_clock{nullptr};

QString errno_text() { return QString::fromLocal8Bit(std::strerror(errno)); }

void write_temp(const QString& tmp, const QByteArray& data, bool sync) {
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw WriteError(tmp, f.errorString());
    if (f.write(data) != data.size()) {
        QString why = f.errorString();
        f.close();
        QFile::remove(tmp);
        throw WriteError(tmp, why);
    }
    if (!f.flush()) {
        QString why = f.errorString();
        f.close();
        QFile::remove(tmp);
        throw WriteError(tmp, why);
    }
    if (sync && ::fsync(f.handle()) != 0) {
        QString why = errno_text();
        f.close();
        QFile::remove(tmp);
        throw WriteError(tmp, why);
    }
    f.close();
}

void rename_over(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        QString why = errno_text();
        QFile::remove(from);
        throw WriteError(to, why);
    }
}

QString tmp_path_for(const QString& path) { return path + QStringLiteral(".tmp"); }

// Makes a completed rename durable: the folder's entry for the new file is
// synced too, so the save also survives a power cut. File systems that
// cannot sync a folder (EINVAL) leave nothing more to do.
void sync_folder(const QString& path) {
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw WriteError(path, errno_text());
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const QString why = errno_text();
        ::close(fd);
        throw WriteError(path, why);
    }
    ::close(fd);
}

}  // namespace

void safe_save(const QString& path, const QByteArray& data) {
    const QString tmp = tmp_path_for(path);
    write_temp(tmp, data, true);
    if (QFileInfo(path).isFile()) {
        QString bak = path + QStringLiteral(".bak");
        // A failed backup copy is ignored: the new state is still written.
        QFile::remove(bak);
        if (QFile::copy(path, bak)) platform::copy_file_times(path, bak);  // the backup keeps its time
    }
    rename_over(tmp, path);
    sync_folder(path);
}

void write_replace(const QString& path, const QByteArray& data) {
    const QString tmp = tmp_path_for(path);
    write_temp(tmp, data, false);
    rename_over(tmp, path);
}

void write_direct(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw WriteError(path, f.errorString());
    if (f.write(data) != data.size() || !f.flush()) throw WriteError(path, f.errorString());
    f.close();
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

namespace {
bool is_reserved_char(QChar c) {
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c) ||
           c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
}
}  // namespace

QString safe_component(const QString& text, int max_len, const QString& fallback) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) out += is_reserved_char(c) ? QChar('_') : c;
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

bool is_plain_component(const QString& text) {
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")) return false;
    for (QChar c : text)
        if (is_reserved_char(c)) return false;
    return true;
}

}  // namespace belvaro
