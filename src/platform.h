#pragma once
// What the program asks of the operating system about itself and the user:
// its own executable, the user's home and per-user data folder, file times.
// Everything comes in through an Environment so tests can describe any
// installation in one process.
#include <QProcessEnvironment>
#include <QString>

namespace belvaro::platform {

// The line end of text files written for the user to read.
inline constexpr char LINE_END[] = "\n";

struct Environment {
    QString exe_path;            // the running executable, absolute, links resolved
    QString home;                // the user's home folder
    QProcessEnvironment vars;    // environment variables
    bool dev_run = false;        // running from the source folder (build option)
    QString code_dir;            // the source folder, used by a development run
};

// The environment of this process: the executable from /proc/self/exe, the
// home folder, the process's variables, the build's development-run flag.
Environment process_environment();

// The running executable as the kernel sees it (absolute, links resolved);
// empty when it cannot be read.
QString self_exe_path();

// The folder below which per-user application data live: $XDG_DATA_HOME when
// it is set to an absolute path (a relative one is invalid and ignored), else
// home + ".local/share".
QString user_data_root(const Environment& env);

// Copies access and modification time (to the nanosecond) from `from` to `to`.
bool copy_file_times(const QString& from, const QString& to);

}  // namespace belvaro::platform
