/*
 * Checks that fixed-point formatting rounds as printf does, by holding NumberFormat::fixed and
 * snprintf to the same expected text.
 */
#include "kit/storage/NumberFormat.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <clocale>

namespace lark {
namespace {

TEST(NumberFormatTest, RoundsAsPrintfDoes) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // 0.125, 0.375, 2.5 and 3.5 are exact in binary, so they are true ties and go to the even
    // digit: 0.12, 0.38, 2 and 4.
    const Case cases[] = {
        {1.237, 2, "1.24"}, {0.081, 2, "0.08"}, {0.125, 2, "0.12"}, {0.375, 2, "0.38"},        {2.5, 0, "2"},
        {3.5, 0, "4"},      {-0.5, 1, "-0.5"},  {0, 2, "0.00"},     {12345.678, 1, "12345.7"},
    };
    for (const Case& c : cases) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.*f", c.decimals, c.value);
        EXPECT_EQ(NumberFormat::fixed(c.value, c.decimals), QString(c.expected)) << c.value;
        EXPECT_EQ(QString(printed), QString(c.expected)) << "printf itself, " << c.value;
    }
}

} // namespace
} // namespace lark
