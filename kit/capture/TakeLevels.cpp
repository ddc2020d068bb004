/*
 * Works out the loudness figures of a take from one RMS value and one frame count per buffer. The
 * take supplies its own background level, a threshold is set above that, and each buffer louder
 * than the threshold counts as active. Speech level, active share and the lead, gap and tail times
 * follow from that split. Times are summed in frames and divided by the rate only at the end.
 */
#include "kit/capture/TakeLevels.h"

#include "kit/storage/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lark {

namespace {
// An amplitude factor, the square root of 10: 20 x log10 of it is 10.
constexpr float tenDecibels = 3.1622777f;
constexpr float minimumThreshold = 0.001995262f; // -54 dB
} // namespace

float TakeLevels::decibels(float amplitude) {
    // The logarithm has no finite value here, so silence gets the lowest figure directly.
    if (amplitude <= 0) return -99;
    return std::max(20 * std::log10(amplitude), -99.0f);
}

std::optional<TakeLevels> TakeLevels::compute(std::span<const float> bufferRMS,
                                              std::span<const qint64> bufferFrames, float peak,
                                              double sampleRate) {
    const size_t count = bufferRMS.size();
    if (count == 0 || count != bufferFrames.size() || !(sampleRate > 0)) return std::nullopt;

    std::vector<float> sorted(bufferRMS.begin(), bufferRMS.end());
    std::sort(sorted.begin(), sorted.end());
    // A tenth of the way up the sorted values: index 5 of 50 buffers, the quietest one when there
    // are fewer than 10.
    const float floor = sorted[std::min(count / 10, count - 1)];
    // A floor of 0.01 gives a threshold of about 0.032; a floor of 0.0001 would give 0.00032, so
    // the minimum applies and faint noise is not taken for speech.
    const float threshold = std::max(floor * tenDecibels, minimumThreshold);
    const auto isActive = [&](size_t i) { return bufferRMS[i] > threshold; };

    qint64 total = 0;
    qint64 activeFrames = 0;
    std::vector<float> activeRMS;
    std::optional<size_t> first;
    size_t last = 0;
    for (size_t i = 0; i < count; ++i) {
        total += bufferFrames[i];
        if (!isActive(i)) continue;
        activeFrames += bufferFrames[i];
        activeRMS.push_back(bufferRMS[i]);
        if (!first) first = i;
        last = i;
    }

    TakeLevels levels;
    // A take of even loudness can have no active buffer, as none rises far enough above the floor;
    // speechDB then stays empty.
    if (!activeRMS.empty()) {
        std::sort(activeRMS.begin(), activeRMS.end());
        // The middle value, the upper one for an even count: index 2 of 4.
        levels.speechDB = decibels(activeRMS[activeRMS.size() / 2]);
    }
    levels.peakDB = decibels(peak);
    levels.floorDB = decibels(floor);
    levels.activeFraction = total >= 1 ? float(activeFrames) / float(total) : 0;

    // Without an active buffer the whole take counts as lead, and gap and tail stay 0.
    qint64 lead = total;
    qint64 longestGap = 0;
    qint64 tail = 0;
    if (first) {
        lead = 0;
        for (size_t i = 0; i < *first; ++i)
            lead += bufferFrames[i];
        for (size_t i = last + 1; i < count; ++i)
            tail += bufferFrames[i];
        qint64 gap = 0;
        // The walk ends on an active buffer, so every gap is closed and compared. Two quiet
        // buffers of 2048 frames between active ones make 4096 frames, about 0.085 s at 48 kHz.
        for (size_t i = *first; i <= last; ++i) {
            if (isActive(i)) {
                longestGap = std::max(longestGap, gap);
                gap = 0;
            } else {
                gap += bufferFrames[i];
            }
        }
    }
    levels.leadSeconds = float(double(lead) / sampleRate);
    levels.longestGapSeconds = float(double(longestGap) / sampleRate);
    levels.tailSeconds = float(double(tail) / sampleRate);
    return levels;
}

QString TakeLevels::summary() const {
    using NumberFormat::fixed;
    const QString speech = speechDB ? fixed(*speechDB, 0) + QStringLiteral("dB") : QStringLiteral("none");
    return QStringLiteral("peak=") + fixed(peakDB, 0) + QStringLiteral("dB floor=") + fixed(floorDB, 0) +
           QStringLiteral("dB speech=") + speech + QStringLiteral(" active=") +
           fixed(double(activeFraction) * 100, 0) + QStringLiteral("% lead=") + fixed(leadSeconds, 1) +
           QStringLiteral("s gap=") + fixed(longestGapSeconds, 1) + QStringLiteral("s tail=") +
           fixed(tailSeconds, 1) + QStringLiteral("s");
}

} // namespace lark
