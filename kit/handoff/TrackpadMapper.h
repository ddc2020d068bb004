#pragma once

#include <optional>
#include <vector>

namespace lark {

// Turns the pointer positions of a trackpad gesture into whole steps along one axis: characters
// (horizontal) or words (vertical), with an axis lock, an axis switch, a speed-dependent gain and
// the fraction of a step carried to the next movement. Positions in points, times in seconds.
class TrackpadMapper {
public:
    enum class Axis { characters, words };

    struct Output {
        Axis axis = Axis::characters;
        int steps = 0; // positive for growing x or y
        bool operator==(const Output&) const = default;
    };

    struct AxisTuning {
        double pointsPerStep = 0; // movement worth one step at gain 1
        double maxGain = 1;       // gain at and above the fast speed
        bool operator==(const AxisTuning&) const = default;
    };

    struct Tuning {
        AxisTuning characters;
        AxisTuning words;
        double slowSpeed = 0;
        double fastSpeed = 0;
        double curve = 1;
        double speedWindow = 0;
        double lockDistance = 0;
        double switchDistance = 0;
        bool operator==(const Tuning&) const = default;

        static Tuning standard();
    };

    struct Sample {
        double x = 0;
        double y = 0;
        double t = 0;
    };

    // Throws std::invalid_argument unless both axes have a finite, positive pointsPerStep: any other
    // step size would make every step count meaningless.
    explicit TrackpadMapper(const Tuning& tuning = Tuning::standard());

    void begin(double x, double y, double t);
    std::optional<Output> move(double x, double y, double t);

    const Tuning& tuning() const { return tuning_; }
    std::optional<Axis> axis() const { return axis_; }
    double carry() const { return carry_; }

private:
    std::optional<Output> steps(Axis axis, double movement);
    double speed(Axis axis) const;

    Tuning tuning_;
    std::optional<Axis> axis_;
    double carry_ = 0;
    std::vector<Sample> samples_;
    double preLockX_ = 0;
    double preLockY_ = 0;
    double offRun_ = 0;
};

} // namespace lark
