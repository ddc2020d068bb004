/*
 * Checks that the difference between two 32-bit millisecond times comes out signed and right, in
 * milliseconds and in seconds, even when the counter wrapped between them.
 */
#include "app/platform/KeyTap.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(KeyEventTimeTest, DifferencesStayRightAcrossTheServerClocksWrap) {
    struct Case {
        const char* name;
        quint32 earlier;
        quint32 later;
        qint64 milliseconds;
    };
    // Across the wrap, 0x100 less 0xFFFFFF00 is 0x200 modulo 2^32, so 512.
    const Case cases[] = {
        {"plain", 1000, 1350, 350},
        {"across the wrap", 0xFFFFFF00u, 0x00000100u, 512},
        {"out of order", 2000, 1990, -10},
        {"at the top", 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyEventTime{c.later}.millisecondsSince(KeyEventTime{c.earlier}), c.milliseconds) << c.name;
        EXPECT_DOUBLE_EQ(KeyEventTime{c.later}.secondsSince(KeyEventTime{c.earlier}),
                         double(c.milliseconds) / 1000)
            << c.name;
    }
}

} // namespace
} // namespace lark
