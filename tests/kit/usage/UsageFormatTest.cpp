/*
 * Checks the strings that UsageFormat makes from durations, dollar amounts, counts and token
 * totals, using tables of inputs placed at rounding ties and unit boundaries. Grouped counts
 * depend on the default locale, so the tests that call count or tokens first pin one with
 * ScopedLocale. Duration and money are expected to keep a decimal point under a German locale too.
 */
#include "kit/usage/UsageFormat.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lark {
namespace {

// The unit is chosen from the unrounded seconds: 89.6 stays below 90 and prints "90 s", while 5399
// / 60 = 89.98 prints "90.0 min". NaN fails every comparison, so it ends in hours.
TEST(UsageFormatTest, Duration) {
    const struct {
        double seconds;
        QString text;
    } cases[] = {
        {0, "0 s"},       {89.4, "89 s"},     {89.6, "90 s"},   {90, "1.5 min"},
        {135, "2.2 min"}, {5399, "90.0 min"}, {5400, "1.5 hr"}, {36000, "10.0 hr"},
        {0.5, "0 s"},     {2.5, "2 s"},       {-3, "-3 s"},     {std::nan(""), "nan hr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageFormat::duration(c.seconds), c.text) << c.seconds << " s";
}

TEST(UsageFormatTest, MoneyRoundsAsPrintfDoes) {
    const struct {
        double dollars;
        QString text;
    } cases[] = {
        {0, "$0.00"},     {12.3456, "$12.35"},  {0.125, "$0.12"},
        {0.375, "$0.38"}, {1234.5, "$1234.50"}, {-1, "$-1.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageFormat::money(c.dollars), c.text) << c.dollars;
}

TEST(UsageFormatTest, CountAndTokensInAnEnglishLocale) {
    test::ScopedLocale english("en_US");
    const struct {
        qint64 n;
        QString count;
        QString tokens;
    } cases[] = {
        {0, "0", "0"},
        {4096, "4,096", "4,096"},
        {9999, "9,999", "9,999"},
        {10000, "10,000", "10.0k"},
        {100000, "100,000", "100.0k"},
        {999999, "999,999", "1000.0k"},
        {1000000, "1,000,000", "1.00M"},
        {-12345, "-12,345", "-12,345"},
        {std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807", "9223372036854.78M"},
    };
    // Tokens are abbreviated from 10,000 up, by the unrounded value, so 999999 gives "1000.0k"
    // rather than "1.00M". Negative numbers stay below that threshold and are grouped like counts.
    for (const auto& c : cases) {
        EXPECT_EQ(UsageFormat::count(c.n), c.count) << c.n;
        EXPECT_EQ(UsageFormat::tokens(c.n), c.tokens) << c.n;
    }
}

TEST(UsageFormatTest, CountFollowsTheUsersLocaleButDecimalsDoNot) {
    test::ScopedLocale german("de_DE");
    EXPECT_EQ(UsageFormat::count(4096), "4.096");
    EXPECT_EQ(UsageFormat::tokens(12345), "12.3k");
    EXPECT_EQ(UsageFormat::money(0.5), "$0.50");
    EXPECT_EQ(UsageFormat::duration(135), "2.2 min");
}

} // namespace
} // namespace lark
