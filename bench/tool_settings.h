#pragma once
// The settings of the command-line tools and benchmarks: the defaults, in
// memory. The location functions point at an empty private folder, so no
// user's settings file is read or written.
#include "config.h"
#include "paths.h"
#include "platform.h"

#include <QString>
#include <QTemporaryDir>

inline void use_default_settings(const QTemporaryDir& sandbox, const QString& program) {
    belvaro::platform::Environment env = belvaro::platform::process_environment();
    env.home = sandbox.path();
    env.exe_path = sandbox.filePath(QStringLiteral("bin/") + program);
    env.vars.remove(QStringLiteral("XDG_DATA_HOME"));
    belvaro::reset_paths_for_tests(env);
    belvaro::get_config().reset_to_defaults();
}
