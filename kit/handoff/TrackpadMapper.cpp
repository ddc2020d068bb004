/*
 * Accumulates pointer movement into signed whole steps. begin() resets the gesture; each move()
 * takes the difference from the previous sample, settles the axis and passes the movement along it
 * to steps(). There a gain from the recent speed scales it, and the fraction not yet paid out
 * stays in carry_ for the next call.
 */
#include "kit/handoff/TrackpadMapper.h"

#include <cmath>
#include <stdexcept>

namespace lark {

namespace {

bool isUsableStep(double pointsPerStep) {
    return std::isfinite(pointsPerStep) && pointsPerStep > 0;
}

// Far beyond any gesture, and well inside the range of int.
constexpr double maxSteps = 1'000'000;

} // namespace

TrackpadMapper::Tuning TrackpadMapper::Tuning::standard() {
    return Tuning{AxisTuning{9, 12}, AxisTuning{22, 6}, 120, 1400, 1.5, 0.04, 6, 20};
}

TrackpadMapper::TrackpadMapper(const Tuning& tuning)
    : tuning_(tuning) {
    if (!isUsableStep(tuning.characters.pointsPerStep) || !isUsableStep(tuning.words.pointsPerStep))
        throw std::invalid_argument("a trackpad axis needs a positive step size");
}

void TrackpadMapper::begin(double x, double y, double t) {
    axis_.reset();
    carry_ = 0;
    preLockX_ = 0;
    preLockY_ = 0;
    offRun_ = 0;
    samples_.assign(1, Sample{x, y, t});
}

std::optional<TrackpadMapper::Output> TrackpadMapper::move(double x, double y, double t) {
    // A move without a begin() starts the gesture itself. From here on samples_ is never empty,
    // which speed() relies on.
    if (samples_.empty()) {
        begin(x, y, t);
        return std::nullopt;
    }
    const Sample last = samples_.back();
    samples_.push_back(Sample{x, y, t});
    // The two newest samples stay even when older than the window, so a speed can still be
    // measured after a pause.
    while (samples_.size() > 2 && t - samples_.front().t >= tuning_.speedWindow)
        samples_.erase(samples_.begin());

    const double dx = x - last.x;
    const double dy = y - last.y;

    if (!axis_) {
        preLockX_ += dx;
        preLockY_ += dy;
        if (!(std::hypot(preLockX_, preLockY_) >= tuning_.lockDistance)) return std::nullopt;
        axis_ = std::abs(preLockX_) < std::abs(preLockY_) ? Axis::words : Axis::characters;
        // The whole distance gathered before the lock counts, not just the last movement, so
        // nothing along the chosen axis is lost. A tie goes to characters.
        return steps(*axis_, *axis_ == Axis::words ? preLockY_ : preLockX_);
    }

    const double along = *axis_ == Axis::characters ? dx : dy;
    const double across = *axis_ == Axis::characters ? dy : dx;
    if (std::abs(along) < std::abs(across)) {
        // The sum is signed, so sideways jitter cancels itself out, and a movement mainly along
        // the axis resets it. Only a sustained drift reaches the switch distance.
        offRun_ += across;
        if (std::abs(offRun_) >= tuning_.switchDistance) {
            axis_ = *axis_ == Axis::characters ? Axis::words : Axis::characters;
            // The fraction was measured in the old axis's step size and means nothing on the new
            // one. The movement that causes the switch yields no step.
            carry_ = 0;
            offRun_ = 0;
            return std::nullopt;
        }
    } else if (std::abs(along) > std::abs(across)) {
        offRun_ = 0;
    }
    return steps(*axis_, along);
}

double TrackpadMapper::speed(Axis axis) const {
    const Sample& oldest = samples_.front();
    const Sample& newest = samples_.back();
    // Samples without elapsed time would divide by zero; they count as speed 0.
    if (!(oldest.t < newest.t)) return 0;
    const double distance = axis == Axis::characters ? newest.x - oldest.x : newest.y - oldest.y;
    return std::abs(distance) / (newest.t - oldest.t);
}

std::optional<TrackpadMapper::Output> TrackpadMapper::steps(Axis axis, double movement) {
    if (movement == 0) return std::nullopt;
    const AxisTuning& axisTuning = axis == Axis::characters ? tuning_.characters : tuning_.words;
    const double speed = this->speed(axis);

    double gain = 1;
    const double span = tuning_.fastSpeed - tuning_.slowSpeed;
    if (span > 0) {
        double u = (speed - tuning_.slowSpeed) / span;
        if (!(u >= 0)) u = 0; // also not a number
        if (u > 1) u = 1;
        // With the standard tuning, a character speed of 760 gives u = 640 / 1280 = 0.5, and 0.5
        // to the power 1.5 is about 0.354, so the gain is 11 * 0.354 + 1, about 4.89. A movement
        // of 9 points then yields 4 steps and carries about 0.89.
        gain = (axisTuning.maxGain - 1) * std::pow(u, tuning_.curve) + 1;
    } else if (speed >= tuning_.fastSpeed) {
        gain = axisTuning.maxGain;
    }

    const double raw = movement / axisTuning.pointsPerStep * gain;
    double value = raw;
    // On a change of direction the old fraction is dropped, so the reversal responds at once
    // instead of first paying it back.
    if (carry_ == 0 || (raw > 0) == (carry_ > 0)) value += carry_;

    // Positions or tunings that are not finite, or absurdly large, must never reach an integer
    // conversion: the carried value is clamped, and a value that is not a number is dropped.
    if (std::isnan(value)) {
        carry_ = 0;
        return std::nullopt;
    }
    if (value > maxSteps) value = maxSteps;
    if (value < -maxSteps) value = -maxSteps;
    carry_ = value;

    // The cast truncates toward zero; the tiny nudge lets fractions that add up to just under a
    // whole step, through rounding, count as one.
    const int n = static_cast<int>(value > 0 ? value + 0.000000001 : value - 0.000000001);
    if (n == 0) return std::nullopt;
    carry_ = value - n;
    return Output{axis, n};
}

} // namespace lark
