// Main of the tests that look at the real window: the xcb platform on the X
// server named by DISPLAY (the test command starts one with xvfb-run). Where
// no X server answers, the platform falls back to offscreen and every test
// skips with a message (XcbTest::SetUp). A reported error fails the running
// test, as in the offscreen suite.
#include "app.h"
#include "config.h"
#include "paths.h"
#include "platform.h"
#include "xcb_fixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <clocale>
#include <cstdlib>

namespace belvaro::xcbtest {

bool on_x_server() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

void sandbox_paths(const QString& base) {
    platform::Environment env;
    env.exe_path = base + QStringLiteral("/bin/belvaro");
    env.home = base + QStringLiteral("/home");
    env.code_dir = base + QStringLiteral("/src");
    reset_paths_for_tests(env);
    reset_config_for_tests();
}

void XcbTest::SetUp() {
    if (!on_x_server()) GTEST_SKIP() << "no X server (DISPLAY unset or refused): the window is not looked at";
}

}  // namespace belvaro::xcbtest

int main(int argc, char** argv) {
    // The platform is xcb whatever the caller set; without a display it falls
    // back to offscreen so that the tests can skip instead of aborting.
    setenv("QT_QPA_PLATFORM", "xcb;offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    belvaro::Application app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    belvaro::set_critical_box([](const QString&, const QString& text) {
        ADD_FAILURE() << "unhandled error reported: " << text.toStdString();
    });
    return RUN_ALL_TESTS();
}
