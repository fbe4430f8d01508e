/*
 * Asks Linux where the running program and the user's home lie, and works out the per-user data
 * folder. process_environment collects the facts into one Environment, and user_data_root derives
 * its path from that struct alone, so a described installation is handled like the real one.
 */
#include "platform.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belvaro::platform {

namespace {

QString home_folder() {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // An unset or empty HOME falls back to the password entry, then to the root folder, so the
        // result is not empty.
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = QFile::decodeName(pw->pw_dir);
    }
    if (home.isEmpty()) home = QDir::rootPath();
    return QDir::cleanPath(home);
}

// The source folder, known only to a development build.
QString source_folder() {
#ifdef BELVARO_CODE_DIR
    return QDir::cleanPath(QStringLiteral(BELVARO_CODE_DIR));
#else
    return QString();
#endif
}

}  // namespace

QString self_exe_path() {
    char buf[PATH_MAX + 1];
    // readlink writes no terminating zero, so the returned length alone marks the end of the name.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return QString();
    return QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
}

Environment process_environment() {
    Environment env;
    env.exe_path = self_exe_path();
    env.home = home_folder();
    env.vars = QProcessEnvironment::systemEnvironment();
#ifdef BELVARO_DEV_RUN
    env.dev_run = true;
#endif
    env.code_dir = source_folder();
    return env;
}

QString user_data_root(const Environment& env) {
    const QString xdg = env.vars.value(QStringLiteral("XDG_DATA_HOME"));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
    return QDir(env.home).filePath(QStringLiteral(".local/share"));
}

bool copy_file_times(const QString& from, const QString& to) {
    struct stat st {};
    if (::stat(QFile::encodeName(from).constData(), &st) != 0) return false;
    // utimensat expects the access time first, then the modification time.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0) == 0;
}

}  // namespace belvaro::platform
