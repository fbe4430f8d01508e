// The xcb suite really runs on an X server when one is there.
#include "xcb_fixture.h"

#include <QGuiApplication>
#include <QScreen>

namespace belvaro::xcbtest {

class XcbPlatform : public XcbTest {};

TEST_F(XcbPlatform, RunsOnTheXServerWithItsScreen) {
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    const QSize size = QGuiApplication::primaryScreen()->size();
    EXPECT_GE(size.width(), 1024);
    EXPECT_GE(size.height(), 700);
}

}  // namespace belvaro::xcbtest
