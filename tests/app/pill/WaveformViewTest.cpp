/*
 * Checks the two calculations behind the waveform, which need no widget: barLevels() picks and
 * places the levels, barHeight() turns one into pixels.
 */
#include "app/pill/WaveformView.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(WaveformViewTest, TheNewestLevelsStandAtTheRight) {
    struct Case {
        const char* name;
        QList<float> levels;
        std::array<float, 24> bars;
    };
    QList<float> thirty;
    for (int i = 0; i < 30; ++i)
        thirty << float(i) / 100;
    // Of 30 levels the oldest six drop out, so the first bar is 0.06 and the last 0.29. Both sides
    // divide the same way, so exact comparison holds.
    std::array<float, 24> lastTwentyFour{};
    for (int i = 0; i < 24; ++i)
        lastTwentyFour[size_t(i)] = float(i + 6) / 100;
    const Case cases[] = {
        {"no levels", {}, {}},
        {"a short history leaves the left bars empty",
         {0.25f, 0.5f, 1.0f},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0.5f, 1.0f}},
        {"a long history shows its newest 24", thirty, lastTwentyFour},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaveformView::barLevels(c.levels), c.bars) << c.name;
}

TEST(WaveformViewTest, BarsGrowWithTheLevelFromTwoPixels) {
    // The height is 24 times the level but at least 2: 0.05 would give 1.2 and becomes 2, 0.125
    // gives 3.
    const std::pair<float, double> cases[] = {{0.0f, 2}, {0.05f, 2}, {0.125f, 3}, {0.5f, 12}, {1.0f, 24}};
    for (const auto& [level, height] : cases)
        EXPECT_DOUBLE_EQ(WaveformView::barHeight(level), height) << "level " << level;
}

} // namespace
} // namespace lark
