/*
 * Checks the mapping between enum cases and their text in both directions, driven by a RawValues
 * table for a sample enum; lookup by text is exact, including case, and unknown text gives
 * nothing.
 */
#include "kit/storage/RawValues.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {
enum class Sample { first, secondCase };
} // namespace

// A specialisation has to be declared in a namespace enclosing the template, so the unnamed
// namespace is closed before it and reopened after.
template <> struct RawValues<Sample> {
    static constexpr std::pair<Sample, std::string_view> table[] = {{Sample::first, "first"},
                                                                    {Sample::secondCase, "secondCase"}};
};

namespace {
TEST(RawValues, CaseNamesBothWays) {
    EXPECT_EQ(rawValue(Sample::secondCase), "secondCase");
    EXPECT_EQ(fromRawValue<Sample>("first"), Sample::first);
    EXPECT_FALSE(fromRawValue<Sample>("First"));
    EXPECT_FALSE(fromRawValue<Sample>(""));
}
} // namespace
} // namespace lark
