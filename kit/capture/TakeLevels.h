#pragma once

#include <QString>

#include <optional>
#include <span>

namespace lark {

// Loudness figures of one take, written into the debug log. Levels in dB relative to full scale.
struct TakeLevels {
    float peakDB = -99;
    float floorDB = -99;
    std::optional<float> speechDB;
    float activeFraction = 0;
    float leadSeconds = 0;
    float longestGapSeconds = 0;
    float tailSeconds = 0;

    bool operator==(const TakeLevels&) const = default;

    // 20 x log10(amplitude), never below -99.
    static float decibels(float amplitude);

    // The figures of a take from its per-buffer RMS values and frame counts; nothing when there is
    // no buffer, the lists differ in length or the rate is not above 0.
    static std::optional<TakeLevels> compute(std::span<const float> bufferRMS,
                                             std::span<const qint64> bufferFrames, float peak,
                                             double sampleRate);

    QString summary() const;
};

} // namespace lark
