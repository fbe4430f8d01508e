// The sandbox of the program's own files for every test binary: a global
// test environment points the location functions into a temporary folder
// before the first test.
#include "paths_sandbox.h"

#include "config.h"
#include "paths.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace belvaro {

namespace testing {

platform::Environment installed_environment(const QString& folder) {
    // Canonical, so expectations match the resolved paths also under a linked TMPDIR.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString root = canonical.isEmpty() ? folder : canonical;
    platform::Environment env;
    env.exe_path = root + "/bin/belvaro";
    env.home = root + "/home";
    env.code_dir = root + "/src";
    return env;
}

namespace {

class DataSandbox : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        env_ = installed_environment(dir_->path());
        restore();
    }
    void TearDown() override {
        reset_config_for_tests();
        dir_.reset();
    }
    void restore() const {
        reset_paths_for_tests(env_);
        reset_config_for_tests();
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    platform::Environment env_;
};

DataSandbox* const g_sandbox = static_cast<DataSandbox*>(::testing::AddGlobalTestEnvironment(new DataSandbox));

}  // namespace

void restore_sandbox() { g_sandbox->restore(); }

}  // namespace testing
}  // namespace belvaro
