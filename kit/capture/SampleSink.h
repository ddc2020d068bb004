#pragma once

#include "kit/capture/TakeLevels.h"
#include "kit/platform/AudioEngine.h"

#include <mutex>
#include <optional>
#include <vector>

namespace lark {

// The samples of the running take, shared between the capture thread (append) and the main thread
// (reset, figures, drain). Each buffer is kept as its own chunk so the capture thread never copies
// the whole take while it holds the lock.
class SampleSink {
public:
    struct Take {
        std::vector<float> samples;
        double sourceRate = 0;
    };

    void reset(double sourceRate);
    // Keeps channel 0 of the buffer and returns its level for the waveform: RMS x 6, at most 1.
    float append(const AudioTapBuffer& buffer);
    std::optional<TakeLevels> takeLevels() const;
    // The whole take in arrival order; leaves the sink without samples.
    Take drainTake();

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<float>> chunks_;
    double sourceRate_ = 48000;
    std::vector<float> bufferRMS_;
    std::vector<qint64> bufferFrames_;
    float peak_ = 0;
};

} // namespace lark
