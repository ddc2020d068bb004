#pragma once

#include "kit/capture/StreamingResampler.h"
#include "kit/capture/TakeLevels.h"
#include "kit/platform/AudioEngine.h"

#include <QByteArray>

#include <mutex>
#include <optional>
#include <vector>

namespace lark {

// The running take, shared between the capture thread (append) and the main thread (reset, figures,
// finish). Each buffer is converted to 16 kHz as it arrives, into the data of the take's WAV image, so
// finishing a take costs one block whatever its length.
class SampleSink {
public:
    void reset(double sourceRate);
    // Keeps channel 0 of the buffer and returns its level for the waveform: RMS x 6, at most 1.
    float append(const AudioTapBuffer& buffer);
    std::optional<TakeLevels> takeLevels() const;
    // The whole take as a 16 kHz WAV image, nothing when no sample arrived; leaves the sink without
    // samples. Throws RecorderError::takeTooLong for a take beyond the WAV size fields.
    std::optional<QByteArray> finishTake();

private:
    mutable std::mutex mutex_;
    std::optional<StreamingResampler> resampler_;
    // The WAV image so far: room for the header, then the converted samples.
    QByteArray wav_;
    // Should the streaming conversion fail, the samples from then on wait here for a conversion in
    // one pass at the end.
    std::vector<float> unconverted_;
    bool captured_ = false;
    double sourceRate_ = 48000;
    std::vector<float> bufferRMS_;
    std::vector<qint64> bufferFrames_;
    float peak_ = 0;
};

} // namespace lark
