/*
 * Feeds positions with their times to a mapper and checks the character or word steps that come
 * back. A gesture starts without an axis and locks one after enough movement; from then on
 * distance times a gain that grows with speed adds up, whole steps are given out and the fraction
 * is carried to the next move. The table runs each path on a new mapper, and the later tests cover
 * restarting and tuning.
 */
#include "kit/handoff/TrackpadMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace lark {
namespace {

using Axis = TrackpadMapper::Axis;
using Output = TrackpadMapper::Output;

std::string describe(const std::optional<Output>& output) {
    if (!output) return "nothing";
    return std::string(output->axis == Axis::characters ? "characters " : "words ") +
           std::to_string(output->steps);
}

struct Move {
    double x, y, t;
    // Empty when the move must give nothing, which is not the same as an output of zero steps.
    std::optional<Output> expected;
};

struct GestureCase {
    const char* name;
    std::vector<Move> moves; // the first starts the gesture through move()
    // Needed because a switch of axis can give no step. Vertical moves of 7 points add up to 7, 14
    // and 21, and the third passes 20 and switches silently. With a horizontal move after the
    // second, the sum starts again and reaches only 14, while the horizontal parts 1 + 1 + 5 + 1 +
    // 1 still make the 9 points of one character step.
    std::optional<Axis> finalAxis;
};

const Output chars(int n) {
    return Output{Axis::characters, n};
}
const Output words(int n) {
    return Output{Axis::words, n};
}

// In these cases a character step takes 9 points and a word step 22 at gain 1. In the reversal
// case, 13 points give one step and carry 4/9. Going back to 9 drops that and leaves -4/9, and
// going on to 4 adds -5/9, which makes -1. Had the old carry been kept, the sum would be -5/9 and
// no step would come.
const GestureCase gestureCases[] = {
    {"first move only records, lock at 6 points, carry makes the step",
     {{0, 0, 0, {}}, {3, 0, 1, {}}, {6, 0, 2, {}}, {9, 0, 3, chars(1)}},
     Axis::characters},
    {"the locking move steps for the whole movement so far",
     {{0, 0, 0, {}}, {0, 22, 1, words(1)}},
     Axis::words},
    {"an exact diagonal locks characters", {{0, 0, 0, {}}, {9, 9, 1, chars(1)}}, Axis::characters},
    {"upward movement gives negative word steps", {{0, 0, 0, {}}, {0, -44, 1, words(-2)}}, Axis::words},
    {"mostly vertical moves summing to 20 switch to words",
     {{0, 0, 0, {}}, {9, 0, 1, chars(1)}, {10, 7, 2, {}}, {11, 14, 3, {}}, {12, 21, 4, {}}},
     Axis::words},
    {"a mostly horizontal move resets the cross-axis sum",
     {{0, 0, 0, {}},
      {9, 0, 1, chars(1)},
      {10, 7, 2, {}},
      {11, 14, 3, {}},
      {16, 15, 4, {}},
      {17, 22, 5, {}},
      {18, 29, 6, chars(1)}},
     Axis::characters},
    {"a reversal drops the carried fraction",
     {{0, 0, 0, {}}, {13, 0, 1, chars(1)}, {9, 0, 2, {}}, {4, 0, 3, chars(-1)}},
     Axis::characters},
    {"0.9999999995 of a step is one step", {{0, 0, 0, {}}, {8.9999999955, 0, 1, chars(1)}}, Axis::characters},
    {"fast movement has the full gain", {{0, 0, 0, {}}, {6, 0, 0.001, chars(8)}}, Axis::characters},
    {"two samples at the same time give gain 1", {{0, 0, 0, {}}, {9, 0, 0, chars(1)}}, Axis::characters},
    {"old samples leave the speed window",
     {{0, 0, 0, {}}, {9, 0, 1, chars(1)}, {18, 0, 1.01, chars(6)}},
     Axis::characters},
    {"an infinite position is clamped, never converted as it is",
     {{0, 0, 0, {}}, {9, 0, 1, chars(1)}, {std::numeric_limits<double>::infinity(), 0, 2, chars(1'000'000)}},
     Axis::characters},
    {"a huge position is clamped", {{0, 0, 0, {}}, {1e300, 0, 1, chars(1'000'000)}}, Axis::characters},
    {"a position that is not a number gives nothing",
     {{0, 0, 0, {}}, {9, 0, 1, chars(1)}, {std::nan(""), 0, 2, {}}, {std::nan(""), 0, 3, {}}},
     Axis::characters},
};

TEST(TrackpadMapperTest, GesturesGiveTheirSteps) {
    for (const GestureCase& c : gestureCases) {
        TrackpadMapper mapper;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            const Move& m = c.moves[i];
            EXPECT_EQ(describe(mapper.move(m.x, m.y, m.t)), describe(m.expected)) << c.name << ", move " << i;
        }
        EXPECT_EQ(mapper.axis(), c.finalAxis) << c.name;
        // An infinity or a NaN left in the carry would spoil the steps of the moves after it.
        EXPECT_TRUE(std::isfinite(mapper.carry())) << c.name;
    }
}

TEST(TrackpadMapperTest, BeginStartsAFreshGesture) {
    TrackpadMapper mapper;
    mapper.begin(0, 0, 0);
    EXPECT_EQ(mapper.move(13, 0, 1), chars(1));
    // The first gesture leaves a locked axis and a carry of 4/9 behind; begin has to clear both.
    mapper.begin(100, 100, 5);
    EXPECT_EQ(mapper.axis(), std::nullopt);
    EXPECT_EQ(mapper.carry(), 0);
    EXPECT_EQ(mapper.move(100, 105, 6), std::nullopt); // below the lock distance again
}

// NaN needs a check of its own, because comparing it with zero is false either way. Each tuning
// starts from the standard one with a single size changed, so a throw can only come from that
// axis.
TEST(TrackpadMapperTest, RefusesAStepSizeThatIsNotPositive) {
    for (const double size : {0.0, -9.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        TrackpadMapper::Tuning characters = TrackpadMapper::Tuning::standard();
        characters.characters.pointsPerStep = size;
        EXPECT_THROW(TrackpadMapper{characters}, std::invalid_argument) << size;
        TrackpadMapper::Tuning words = TrackpadMapper::Tuning::standard();
        words.words.pointsPerStep = size;
        EXPECT_THROW(TrackpadMapper{words}, std::invalid_argument) << size;
    }
}

TEST(TrackpadMapperTest, ZeroSpeedSpanUsesTheStepGain) {
    TrackpadMapper::Tuning tuning = TrackpadMapper::Tuning::standard();
    // With both speeds equal, a gain interpolated between them would divide by zero, so it has to
    // jump instead. 9 points in a time of 1 is a speed of 9, below 500, for gain 1; in 0.001 it is
    // 9000, for gain 12 and 12 steps.
    tuning.slowSpeed = 500;
    tuning.fastSpeed = 500;
    TrackpadMapper slow(tuning);
    slow.move(0, 0, 0);
    EXPECT_EQ(slow.move(9, 0, 1), chars(1));
    TrackpadMapper fast(tuning);
    fast.move(0, 0, 0);
    EXPECT_EQ(fast.move(9, 0, 0.001), chars(12));
}

} // namespace
} // namespace lark
