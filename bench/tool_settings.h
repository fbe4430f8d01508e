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

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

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

// What every tool answers first, before it makes its application object or
// anything else: "-h" or "--help" anywhere prints the usage to the standard
// output (exit status 0); an argument that starts with "-" and is none of
// the tool's own `options` is refused with the usage on the error output
// (exit status 2). nullopt: the tool runs.
inline std::optional<int> answer_options(int argc, char** argv, const char* usage,
                                         std::initializer_list<std::string_view> options = {}) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::printf("usage: %s\n", usage);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() > 1 && arg.front() == '-' && std::find(options.begin(), options.end(), arg) == options.end())
            return usage_error(("unknown option " + std::string(arg)).c_str(), usage);
    }
    return std::nullopt;
}
