#pragma once
// The settings of the command-line tools and benchmarks: the defaults, in
// memory. The location functions point at an empty private folder, so no
// user's settings file is read or written. Also the tools' reading of
// whole-number arguments, their usage message and their display platform.
#include "config.h"
#include "paths.h"
#include "platform.h"

#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

inline void use_default_settings(const QTemporaryDir& sandbox, const QString& program) {
    belvaro::platform::Environment env = belvaro::platform::process_environment();
    env.home = sandbox.path();
    env.exe_path = sandbox.filePath(QStringLiteral("bin/") + program);
    env.vars.remove(QStringLiteral("XDG_DATA_HOME"));
    belvaro::reset_paths_for_tests(env);
    belvaro::get_config().reset_to_defaults();
}

// One to four digits giving a number from lo to hi; nullopt otherwise.
inline std::optional<int> whole_number(const QString& s, int lo, int hi) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    if (!digits.match(s).hasMatch()) return std::nullopt;
    const int v = s.toInt();
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// The tools draw and read PDFs without a display: the offscreen platform
// unless one is set. Called before the application object is made.
inline void prefer_offscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Prints the reason and the tool's usage to the error output; exit status 2.
inline int usage_error(const char* why, const char* usage) {
    std::fprintf(stderr, "%s\nusage: %s\n", why, usage);
    return 2;
}
