/*
 * Checks the loudness figures worked out from a take's per-buffer RMS values, frame counts, peak
 * and sample rate. A floor is found first, the floor sets a threshold, and the buffers above it
 * count as active. The speech level, active fraction, lead, longest gap and tail all follow from
 * which buffers are active, so most tests shape a short RMS list to steer that choice. The summary
 * tests fill the struct by hand and check only the formatting.
 */
#include "kit/capture/TakeLevels.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace lark {
namespace {

// Gives each buffer the same 2048 frames, so that the tests using it depend on levels alone.
std::optional<TakeLevels> compute(const std::vector<float>& rms, double rate = 48000, float peak = 0.5f) {
    const std::vector<qint64> frames(rms.size(), 2048);
    return TakeLevels::compute(rms, frames, peak, rate);
}

TEST(TakeLevels, NoFiguresWithoutBuffersMatchingListsOrRate) {
    EXPECT_FALSE(TakeLevels::compute({}, {}, 0.5f, 48000));
    const std::vector<float> rms{0.1f, 0.2f};
    const std::vector<qint64> oneFrameCount{2048};
    EXPECT_FALSE(TakeLevels::compute(rms, oneFrameCount, 0.5f, 48000));
    EXPECT_FALSE(compute({0.1f}, 0));
    EXPECT_FALSE(compute({0.1f}, -1));
}

// 20 * log10(0.0005) is -66.02 and 20 * log10(0.1) is -20. One of eleven equally long buffers is
// active, hence 1/11.
TEST(TakeLevels, QuietFloorUsesTheFixedThreshold) {
    std::vector<float> rms(10, 0.0005f);
    rms.push_back(0.1f);
    const auto levels = compute(rms);
    ASSERT_TRUE(levels);
    EXPECT_NEAR(levels->floorDB, -66.02f, 0.01f);
    ASSERT_TRUE(levels->speechDB);
    EXPECT_NEAR(*levels->speechDB, -20.0f, 0.001f);
    EXPECT_FLOAT_EQ(levels->activeFraction, 1.0f / 11.0f);
}

TEST(TakeLevels, ThresholdIsTenDecibelsAboveALouderFloor) {
    // Floor 0.001: threshold 0.0031622777. 0.0031 stays inactive, 0.0032 is active.
    std::vector<float> rms(10, 0.001f);
    // The ten quiet buffers hold the floor at 0.001 whatever the last one is, so changing only
    // that one moves it across the threshold.
    rms.push_back(0.0031f);
    EXPECT_FALSE(compute(rms)->speechDB);
    rms.back() = 0.0032f;
    EXPECT_TRUE(compute(rms)->speechDB);
}

// With equal buffers the floor is the level itself, and nothing reaches a threshold above it. The
// whole take then counts as lead, 5 * 2048 / 48000 = 0.213 s, and not as gap or tail.
TEST(TakeLevels, EqualBuffersHaveNoSpeech) {
    const auto levels = compute(std::vector<float>(5, 0.2f));
    ASSERT_TRUE(levels);
    EXPECT_FALSE(levels->speechDB);
    EXPECT_EQ(levels->activeFraction, 0);
    EXPECT_FLOAT_EQ(levels->leadSeconds, float(5 * 2048 / 48000.0));
    EXPECT_EQ(levels->longestGapSeconds, 0);
    EXPECT_EQ(levels->tailSeconds, 0);
    EXPECT_NE(levels->summary().indexOf("speech=none"), -1) << levels->summary().toStdString();
}

TEST(TakeLevels, LeadGapAndTailAroundActiveBuffers) {
    // Active at 2, 3 and 7 of ten; frame counts differ so each figure is told apart.
    const std::vector<float> rms{0.0001f, 0.0001f, 0.5f, 0.5f,    0.0001f,
                                 0.0001f, 0.0001f, 0.5f, 0.0001f, 0.0001f};
    // At a rate of 1000 a frame is a millisecond: the lead is 100 + 200, the gap 300 + 400 + 500
    // and the tail 600 + 700. The active fraction weighs frames, 3000 of 5800, where counting
    // buffers would give 3 of 10.
    const std::vector<qint64> frames{100, 200, 1000, 1000, 300, 400, 500, 1000, 600, 700};
    const auto levels = TakeLevels::compute(rms, frames, 0.9f, 1000);
    ASSERT_TRUE(levels);
    EXPECT_FLOAT_EQ(levels->leadSeconds, 0.3f);
    EXPECT_FLOAT_EQ(levels->longestGapSeconds, 1.2f);
    EXPECT_FLOAT_EQ(levels->tailSeconds, 1.3f);
    EXPECT_FLOAT_EQ(levels->activeFraction, 3000.0f / 5800.0f);
}

TEST(TakeLevels, SpeechLevelIsTheUpperMiddleOfActiveBuffers) {
    std::vector<float> rms(10, 0.0001f);
    // Sorted, the active levels are 0.1, 0.2, 0.3 and 0.4. With an even count the upper of the two
    // middle values is taken, not their mean; the unsorted order shows that position in the take
    // doesn't matter.
    rms.insert(rms.end(), {0.4f, 0.1f, 0.3f, 0.2f});
    EXPECT_FLOAT_EQ(*compute(rms)->speechDB, TakeLevels::decibels(0.3f));
}

TEST(TakeLevels, DecibelsNeverFallBelowMinus99) {
    struct Case {
        float amplitude;
        float expected;
    };
    // Zero and negative amplitudes have no logarithm and get the lowest value directly; 0.00001
    // would be -100 and is raised to -99.
    const Case cases[] = {{0, -99}, {-1, -99}, {0.00001f, -99}, {1, 0}, {0.1f, -20}};
    for (const Case& c : cases)
        EXPECT_NEAR(TakeLevels::decibels(c.amplitude), c.expected, 0.001f) << c.amplitude;
    EXPECT_EQ(compute({0.1f}, 48000, 0)->peakDB, -99);
    EXPECT_EQ(compute({0.00001f})->floorDB, -99);
}

TEST(TakeLevels, SummaryLine) {
    TakeLevels levels;
    levels.peakDB = -3.4f;
    levels.floorDB = -61.6f;
    levels.speechDB = -20.2f;
    levels.activeFraction = 0.456f;
    levels.leadSeconds = 0.25f;
    levels.longestGapSeconds = 1.04f;
    levels.tailSeconds = 0.36f;
    EXPECT_EQ(levels.summary().toStdString(),
              "peak=-3dB floor=-62dB speech=-20dB active=46% lead=0.2s gap=1.0s tail=0.4s");
}

// Every figure is an exact binary tie: each rounds to the even digit, as printf does.
TEST(TakeLevels, SummaryRoundsTiesToEven) {
    // speechDB is left unset, which prints as "none". The fraction 0.125 is 12.5 percent and goes
    // to 12, while 0.75 goes up to 0.8.
    TakeLevels levels;
    levels.peakDB = -2.5f;
    levels.floorDB = -60.5f;
    levels.activeFraction = 0.125f;
    levels.leadSeconds = 0.25f;
    levels.longestGapSeconds = 0.75f;
    levels.tailSeconds = 1.25f;
    EXPECT_EQ(levels.summary().toStdString(),
              "peak=-2dB floor=-60dB speech=none active=12% lead=0.2s gap=0.8s tail=1.2s");
    // The even neighbour of -19.5 is -20, so this tie moves away from zero, unlike -2.5 above.
    levels.speechDB = -19.5f;
    EXPECT_NE(levels.summary().indexOf("speech=-20dB"), -1) << levels.summary().toStdString();
}

} // namespace
} // namespace lark
