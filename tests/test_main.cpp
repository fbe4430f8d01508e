// Test main: the program's own application object (so an exception escaping an
// event handler is caught and reported, as in the program), the C numeric
// locale, and the offscreen platform when no display is set. A reported error
// fails the running test instead of opening a box; tests that expect one
// replace the box with belvaro::set_critical_box.
#include "app.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    belvaro::Application app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    belvaro::set_critical_box([](const QString&, const QString& text) {
        ADD_FAILURE() << "unhandled error reported: " << text.toStdString();
    });
    return RUN_ALL_TESTS();
}
