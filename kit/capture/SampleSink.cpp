#include "kit/capture/SampleSink.h"

#include <algorithm>
#include <cmath>

namespace lark {

void SampleSink::reset(double sourceRate) {
    std::lock_guard lock(mutex_);
    chunks_.clear();
    bufferRMS_.clear();
    bufferFrames_.clear();
    peak_ = 0;
    sourceRate_ = sourceRate;
}

float SampleSink::append(const AudioTapBuffer& buffer) {
    if (!buffer.channels || buffer.channelCount < 1 || !buffer.channels[0]) return 0;
    const int frames = std::max(buffer.frameLength, 0);
    const float* source = buffer.channels[0];

    // One pass: copy, peak and sum of squares together.
    std::vector<float> chunk(size_t(frames), 0.0f);
    float bufferPeak = 0;
    double sumOfSquares = 0;
    for (int i = 0; i < frames; ++i) {
        const float sample = source[i];
        chunk[size_t(i)] = sample;
        bufferPeak = std::max(bufferPeak, std::abs(sample));
        sumOfSquares += double(sample) * double(sample);
    }
    const float rms = frames > 0 ? float(std::sqrt(sumOfSquares / frames)) : 0.0f;

    std::lock_guard lock(mutex_);
    chunks_.push_back(std::move(chunk));
    bufferRMS_.push_back(rms);
    bufferFrames_.push_back(frames);
    peak_ = std::max(peak_, bufferPeak);
    return std::min(rms * 6, 1.0f);
}

std::optional<TakeLevels> SampleSink::takeLevels() const {
    std::lock_guard lock(mutex_);
    return TakeLevels::compute(bufferRMS_, bufferFrames_, peak_, sourceRate_);
}

SampleSink::Take SampleSink::drainTake() {
    std::vector<std::vector<float>> chunks;
    Take take;
    {
        std::lock_guard lock(mutex_);
        chunks.swap(chunks_);
        take.sourceRate = sourceRate_;
    }
    size_t total = 0;
    for (const auto& chunk : chunks)
        total += chunk.size();
    take.samples.reserve(total);
    for (const auto& chunk : chunks)
        take.samples.insert(take.samples.end(), chunk.begin(), chunk.end());
    return take;
}

} // namespace lark
