#include "text/pytext.h"

#include <gtest/gtest.h>

namespace belvaro::text {
namespace {

TEST(PyText, SplitlinesLikePython) {
    EXPECT_EQ(splitlines("a\nb\r\nc\rd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(splitlines("a\n\nb\n"), QStringList({"a", "", "b"}));
    EXPECT_EQ(splitlines(QString::fromUtf8("x\u2028y\x0cz")), QStringList({"x", "y", "z"}));
    EXPECT_TRUE(splitlines("").isEmpty());
}

TEST(PyText, StripAndCodePointCuts) {
    EXPECT_EQ(strip(QString::fromUtf8("\u00a0 Total \x1f\t")), "Total");
    const QString s = QString::fromUtf8("a\U0001F600bc");
    EXPECT_EQ(cp_len(s), 4);
    EXPECT_EQ(cp_mid(s, 1, 2), QString::fromUtf8("\U0001F600b"));
    EXPECT_EQ(cp_left(s, 1), "a");
    EXPECT_EQ(cp_index(s, 3), 2);
    EXPECT_EQ(utf16_index(s, 2), 3);
}

}  // namespace
}  // namespace belvaro::text
