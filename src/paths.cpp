/*
 * Works out the program's folders from the process environment and a marker file. data_dir() is
 * the centre: it picks the portable or the per-user folder, probes the portable one by writing,
 * copies old settings over and keeps the answer for later calls. logs_dir() and data_fallback()
 * settle it first through that call. store_path() and resolve_path() turn folder paths into their
 * stored form and back, looking up the portable folder afresh each time.
 */
#include "paths.h"

#include "errors.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace belvaro {

namespace {

std::optional<platform::Environment> g_env;
std::optional<QString> g_data_dir;
QString g_fallback_reason;

// The environment is taken at first use and kept, so later changes to it go unseen.
const platform::Environment& env() {
    if (!g_env) g_env = platform::process_environment();
    return *g_env;
}

QString join(const QString& dir, const QString& name) { return QDir(dir).filePath(name); }

// Creates `dir` with all missing parents; an existing folder is fine. Gives the
// reason of a failure, or "" on success.
QString make_dirs(const QString& dir) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(dir).toStdString()), ec);
    // The folder's existence decides, not the error code. If the path is no folder and no error
    // was reported, "not a directory" is given, so a failure does not look like success.
    if (QFileInfo(dir).isDir()) return QString();
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return system_reason(ec.value());
}

void make_dirs_or_throw(const QString& dir) {
    const QString why = make_dirs(dir);
    if (!why.isEmpty()) throw WriteError(dir, why);
}

bool is_absolute_text(const QString& p) { return p.startsWith(QLatin1Char('/')); }

// Absolute form of `p` (relative against the current folder) with the links of
// its existing leading part resolved; the rest is kept as written, cleaned.
QString real_path(const QString& p) {
    // Climbs until a part exists, collecting the missing names. For "/data/link/new/x", where link
    // leads to "/mnt/y" and "new" is missing, the tail is "new", "x" and the result
    // "/mnt/y/new/x".
    QString head = QDir::cleanPath(is_absolute_text(p) ? p : QDir::current().absoluteFilePath(p));
    QStringList tail;
    for (;;) {
        const QFileInfo fi(head);
        if (fi.exists()) {
            const QString canonical = fi.canonicalFilePath();
            if (!canonical.isEmpty()) {
                head = canonical;
                break;
            }
        }
        // The root has no parent to climb to, so the loop ends here at the latest.
        if (head == QDir::rootPath()) break;
        tail.prepend(fi.fileName());
        head = fi.absolutePath();
    }
    for (const QString& part : tail) head = join(head, part);
    return QDir::cleanPath(head);
}

}  // namespace

bool is_compiled() { return !env().dev_run; }

QString code_dir() { return real_path(env().code_dir); }

QString exe_path() {
    const QString p = env().exe_path;
    // An empty path must stay empty; real_path() would turn it into the current folder.
    return p.isEmpty() ? QString() : real_path(p);
}

QString exe_dir() {
    if (!is_compiled()) return code_dir();
    return QFileInfo(exe_path()).absolutePath();
}

std::optional<QString> portable_root() {
    if (!is_compiled()) return std::nullopt;
    const QString program = exe_dir();
    const QString parent = QFileInfo(program).absolutePath();
    // The program folder is looked at before its parent. A marker inside "/stick/Belvaro/Programm"
    // gives "/stick/Belvaro", the same folder as a marker placed directly there; upper and lower
    // case do not matter.
    for (const QString& candidate : {program, parent}) {
        if (!QFileInfo::exists(join(candidate, QString::fromUtf8(PORTABLE_MARKER)))) continue;
        if (QFileInfo(candidate).fileName().toLower() == QLatin1String("programm"))
            return QFileInfo(candidate).absolutePath();
        return candidate;
    }
    return std::nullopt;
}

bool is_portable() { return portable_root().has_value(); }

QString _appdata_dir() {
    return join(join(platform::user_data_root(env()), QStringLiteral("ORVANT")), QStringLiteral("Belvaro"));
}

// Really writes, since permissions alone do not reveal a full or read-only disk. Creates the
// folder if needed and leaves it there.
bool _writable(const QString& d) {
    if (!make_dirs(d).isEmpty()) return false;
    const QString probe = join(d, QStringLiteral(".schreibtest"));
    {
        QFile f(probe);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        if (f.write("ok", 2) != 2 || !f.flush()) return false;
        // Closed before the removal, and checked again because a write error may only show on
        // closing.
        f.close();
        if (f.error() != QFileDevice::NoError) return false;
    }
    return QFile::remove(probe);
}

void _migrate_legacy(const QString& target) {
    const QString dest = join(target, QStringLiteral("config.json"));
    // Existing settings are never overwritten.
    if (QFileInfo::exists(dest)) return;
    const QString program = exe_dir();
    for (const QString& candidate : {join(program, QStringLiteral("config.json")),
                                     join(join(program, QStringLiteral("Programm")), QStringLiteral("config.json"))}) {
        if (!QFileInfo::exists(candidate)) continue;
        // Only the first candidate found is tried; a failure is left silent and
        // the settings store then starts without a file.
        if (make_dirs(target).isEmpty() && QFile::copy(candidate, dest)) platform::copy_file_times(candidate, dest);
        return;
    }
}

QString data_dir() {
    if (g_data_dir) return *g_data_dir;
    QString taken;
    if (!is_compiled()) {
        taken = code_dir();
    } else {
        const std::optional<QString> root = portable_root();
        taken = root ? join(*root, QStringLiteral("Daten")) : _appdata_dir();
        // The probe comes before the migration, so old settings are copied into the folder finally
        // chosen.
        if (root && !_writable(taken)) {
            g_fallback_reason = QDir::toNativeSeparators(taken);
            taken = _appdata_dir();
        }
        _migrate_legacy(taken);
    }
    make_dirs_or_throw(taken);
    // Set last: if creating the folder throws, nothing is settled and the next call tries again.
    g_data_dir = taken;
    return taken;
}

QString data_fallback() {
    // Called for its effect, since the note is filled while the folder is being settled.
    data_dir();
    return g_fallback_reason;
}

QString logs_dir() {
    const QString logs = join(data_dir(), QStringLiteral("Logs"));
    make_dirs_or_throw(logs);
    return logs;
}

QString store_path(const QString& p) {
    const std::optional<QString> root = portable_root();
    if (!root || p.isEmpty()) return p;
    const QString abs = real_path(p);
    const QString base = real_path(*root);
    if (abs == base) return QStringLiteral(".");
    // The closing slash keeps "/stick/Belvaro2" from counting as inside "/stick/Belvaro".
    // "/stick/Belvaro/Belege/2024" is stored as "Belege/2024".
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!abs.startsWith(prefix)) return p;
    return QDir::toNativeSeparators(abs.mid(prefix.size()));
}

QString resolve_path(const QString& p) {
    if (p.isEmpty() || is_absolute_text(p)) return p;
    const std::optional<QString> root = portable_root();
    // Cleaning turns the stored "." back into the portable folder itself.
    return QDir::cleanPath(join(root ? *root : exe_dir(), p));
}

QString default_workspace() {
    if (const std::optional<QString> root = portable_root()) return join(*root, QStringLiteral("Arbeitsordner"));
    return join(join(env().home, QStringLiteral("Documents")), QStringLiteral("Belvaro"));
}

void reset_paths_for_tests(const platform::Environment& e) {
    g_env = e;
    g_data_dir.reset();
    g_fallback_reason.clear();
}

}  // namespace belvaro
