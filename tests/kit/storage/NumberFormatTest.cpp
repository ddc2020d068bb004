#include "kit/storage/NumberFormat.h"

#include "tests/support/QtPrinters.h"

#include <limits>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(NumberFormat, RoundsAsPrintfDoes) {
    const struct Case {
        const char* name;
        double value;
        int decimals;
        QString expected;
    } cases[] = {
        // Exact binary ties round to the even digit.
        {"tie down to even", 0.125, 2, "0.12"},
        {"tie up to even", 0.375, 2, "0.38"},
        {"tie 0.625", 0.625, 2, "0.62"},
        {"whole tie down", 0.5, 0, "0"},
        {"whole tie up", 1.5, 0, "2"},
        {"whole tie 2.5", 2.5, 0, "2"},
        {"tenths tie", 0.25, 1, "0.2"},
        // Not a tie in binary: the stored value decides.
        {"1.005 is below the tie", 1.005, 2, "1.00"},
        {"0.35 is below the tie", 0.35, 1, "0.3"},
        {"0.45 is above the tie", 0.45, 1, "0.5"},
        {"padding", 0.1, 2, "0.10"},
        {"zero", 0, 2, "0.00"},
        {"negative", -61.6, 0, "-62"},
        {"negative rounding to zero keeps its sign", -0.4, 0, "-0"},
        {"large", 1e21, 0, "1000000000000000000000"},
        {"negative decimals count as none", 2.7, -1, "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberFormat::fixed(c.value, c.decimals), c.expected) << c.name;
}

TEST(NumberFormat, ExtremesFitTheirBuffer) {
    const QString largest = NumberFormat::fixed(-std::numeric_limits<double>::max(), 2);
    EXPECT_EQ(largest.size(), 1 + 309 + 3);
    EXPECT_TRUE(largest.startsWith("-17976931348623157")) << largest.toStdString();
    EXPECT_EQ(NumberFormat::fixed(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(NumberFormat::fixed(std::numeric_limits<double>::quiet_NaN(), 1), "nan");
}

} // namespace
} // namespace lark
