#include "kit/models/FalseStartMode.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(FalseStartModeTest, RawValuesAndLabels) {
    EXPECT_EQ(fromRawValue<FalseStartMode>("basic"), FalseStartMode::basic);
    EXPECT_FALSE(fromRawValue<FalseStartMode>("Basic"));
    EXPECT_FALSE(fromRawValue<FalseStartMode>("none"));
    EXPECT_EQ(displayName(FalseStartMode::basic), "Basic (rules only)");
    EXPECT_EQ(displayName(FalseStartModes::allCases.back()), "AI cleanup");
}

} // namespace
} // namespace lark
