/*
 * Checks the helpers that split and strip text as Python does and that count and cut a QString by
 * code points, where Qt counts UTF-16 units.
 */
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
    // The emoji takes two UTF-16 units, so s has five units but four code points: "b" is code
    // point 2 and unit 3.
    const QString s = QString::fromUtf8("a\U0001F600bc");
    EXPECT_EQ(cp_len(s), 4);
    EXPECT_EQ(cp_mid(s, 1, 2), QString::fromUtf8("\U0001F600b"));
    EXPECT_EQ(cp_left(s, 1), "a");
    EXPECT_EQ(cp_index(s, 3), 2);
    EXPECT_EQ(utf16_index(s, 2), 3);
    EXPECT_EQ(cp_mid_at(s, 1, 2), QString::fromUtf8("\U0001F600b"));
    EXPECT_EQ(cp_mid_at(s, 3, 9), "bc");
    EXPECT_EQ(cp_mid_at(s, 9, 1), "");
}

TEST(PyText, CodePointCounterAgreesWithCpIndexInAnyOrder) {
    const QString s = QString::fromUtf8("\U0001F600a\U0001F4B3\U0001F4B3b\u00e4c");
    CodePointCounter counter(s);
    // Ascending, repeated, back to an earlier index, inside a surrogate pair,
    // and past the end.
    for (const qsizetype u16 : {0, 2, 3, 3, 5, 7, 1, 4, 8, 20, 6, 0, -1}) {
        EXPECT_EQ(counter.cp_index(u16), cp_index(s, u16)) << u16;
    }
    // Before unit 7 stand an emoji, "a" and two more emoji: seven units, four code points.
    EXPECT_EQ(cp_index(s, 7), 4);
}

}  // namespace
}  // namespace belvaro::text
