// Base of the tests that run on a real X server (xcb). Suite names of the
// window's look hold "Look"; tests of key bindings hold "Xcb".
#pragma once

#include <QString>

#include <gtest/gtest.h>

namespace belvaro::xcbtest {

// True when the application runs on an X server.
bool on_x_server();

// Program, home and code folders below `base` (a temporary folder) and the
// settings read anew there.
void sandbox_paths(const QString& base);

// Skips the test when there is no X server.
class XcbTest : public ::testing::Test {
protected:
    void SetUp() override;
};

}  // namespace belvaro::xcbtest
