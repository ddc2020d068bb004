/*
 * Checks a gate that collects word steps and releases them all at once. The first release is
 * immediate; a later one waits until the text differs from the text at the last release or the
 * settle timeout has passed since then. The caller supplies text and time, so no test has to wait.
 */
#include "kit/handoff/TrackpadWordGate.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace lark {
namespace {

TEST(TrackpadWordGateTest, ReleasesOnlyAfterTheTextChangedOrSettled) {
    TrackpadWordGate gate(0.5);
    gate.add(3);
    gate.add(2);
    EXPECT_EQ(gate.take(QStringLiteral("one two"), 10.0), 5);
    EXPECT_EQ(gate.backlog(), 0);

    gate.add(1);
    EXPECT_EQ(gate.take(QStringLiteral("one two"), 10.1), std::nullopt) << "same text, not settled";
    gate.add(1);
    EXPECT_EQ(gate.take(QStringLiteral("one two"), 10.4), std::nullopt);
    EXPECT_EQ(gate.backlog(), 2);
    // No more time has passed since the refusal just above, so the new text alone opens the gate.
    EXPECT_EQ(gate.take(QStringLiteral("one two three"), 10.4), 2) << "the text changed";

    gate.add(-4);
    EXPECT_EQ(gate.take(QStringLiteral("one two three"), 10.8), std::nullopt);
    EXPECT_EQ(gate.take(QStringLiteral("one two three"), 10.9), -4) << "settled";
}

TEST(TrackpadWordGateTest, NoSnapshotIsItsOwnText) {
    TrackpadWordGate gate(1);
    gate.add(1);
    EXPECT_EQ(gate.take(std::nullopt, 0), 1);
    gate.add(1);
    EXPECT_EQ(gate.take(std::nullopt, 0.5), std::nullopt);
    EXPECT_EQ(gate.take(QString(), 0.5), 1) << "an empty text differs from no text";
}

TEST(TrackpadWordGateTest, AnEmptyBacklogStartsNoRelease) {
    TrackpadWordGate gate(1);
    // Had this empty take counted as a release, the next one, with the same text and time, would
    // be held back.
    EXPECT_EQ(gate.take(QStringLiteral("a"), 0), std::nullopt);
    gate.add(2);
    EXPECT_EQ(gate.take(QStringLiteral("a"), 0), 2);
}

TEST(TrackpadWordGateTest, TheBacklogSaturates) {
    TrackpadWordGate gate(1);
    gate.add(std::numeric_limits<long long>::max());
    // Adding past the maximum would be signed overflow, which is undefined, so the sum stops
    // there.
    gate.add(5);
    EXPECT_EQ(gate.backlog(), std::numeric_limits<long long>::max());
    gate.setSettleTimeout(2);
    EXPECT_EQ(gate.settleTimeout(), 2);
}

} // namespace
} // namespace lark
