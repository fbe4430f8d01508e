#pragma once
// The test process keeps the program's own files in a private temporary folder
// (never in the real home): a global test environment points the location
// functions there before the first test. Tests that describe an installation
// of their own go back to it with restore_sandbox().
#include "platform.h"

#include <QString>

namespace belvaro::testing {

// An installed program at root + "/bin", home root + "/home", no variables.
platform::Environment installed_environment(const QString& root);

// The sandbox again: paths and the shared settings are reset to it.
void restore_sandbox();

}  // namespace belvaro::testing
