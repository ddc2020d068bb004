/*
 * Builds a take's WAV image while it is being recorded. A reset reserves room for the header, each
 * appended buffer adds its converted samples and loudness figures, and finishing moves the data
 * out and writes the header over the reserved bytes. One mutex guards the shared fields, with the
 * longer calculations kept outside it where they need only local data.
 */
#include "kit/capture/SampleSink.h"

#include "kit/capture/Resampler.h"
#include "kit/capture/WavTake.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <span>

namespace lark {

void SampleSink::reset(double sourceRate) {
    std::lock_guard lock(mutex_);
    resampler_.emplace(sourceRate);
    wav_ = QByteArray(wavHeaderSize, '\0');
    unconverted_.clear();
    captured_ = false;
    bufferRMS_.clear();
    bufferFrames_.clear();
    peak_ = 0;
    sourceRate_ = sourceRate;
}

float SampleSink::append(const AudioTapBuffer& buffer) {
    if (!buffer.channels || buffer.channelCount < 1 || !buffer.channels[0]) return 0;
    const int frames = std::max(buffer.frameLength, 0);
    const std::span<const float> samples(buffer.channels[0], size_t(frames));

    // These figures need only the caller's buffer, so they are worked out before the lock is
    // taken.
    float bufferPeak = 0;
    double sumOfSquares = 0;
    for (const float sample : samples) {
        bufferPeak = std::max(bufferPeak, std::abs(sample));
        sumOfSquares += double(sample) * double(sample);
    }
    const float rms = frames > 0 ? float(std::sqrt(sumOfSquares / frames)) : 0.0f;

    std::lock_guard lock(mutex_);
    if (frames > 0) captured_ = true;
    // Once one block waits in unconverted_, the later ones must follow it there: finishTake puts
    // that list after the streamed samples, so going back to streaming would break the order.
    if (!unconverted_.empty() || !resampler_ || !resampler_->push(samples, wav_))
        unconverted_.insert(unconverted_.end(), samples.begin(), samples.end());
    // Both lists grow together, even for an empty buffer, because TakeLevels::compute refuses
    // lists of different length.
    bufferRMS_.push_back(rms);
    bufferFrames_.push_back(frames);
    peak_ = std::max(peak_, bufferPeak);
    // An RMS of 0.1 shows as 0.6; from about 0.167 up the level stays at 1.
    return std::min(rms * 6, 1.0f);
}

std::optional<TakeLevels> SampleSink::takeLevels() const {
    std::lock_guard lock(mutex_);
    return TakeLevels::compute(bufferRMS_, bufferFrames_, peak_, sourceRate_);
}

std::optional<QByteArray> SampleSink::finishTake() {
    QByteArray wav;
    std::vector<float> unconverted;
    double sourceRate = 0;
    {
        std::lock_guard lock(mutex_);
        // The size of wav_ cannot tell this, since it holds header room from the reset on.
        if (!captured_) return std::nullopt;
        // Should the flush fail, only what the resampler held back is lost.
        if (unconverted_.empty() && resampler_) resampler_->finish(wav_);
        resampler_.reset();
        wav.swap(wav_);
        // Blocks that still arrive (a stop that could not wait for the engine) start a take of their
        // own, never written into this one.
        wav_ = QByteArray(wavHeaderSize, '\0');
        unconverted.swap(unconverted_);
        sourceRate = sourceRate_;
        // The loudness lists and the peak stay until the next reset, so takeLevels still describes
        // this take afterwards.
        captured_ = false;
    }
    if (!unconverted.empty()) {
        const std::vector<int16_t> rest = resampleToInt16(unconverted, sourceRate);
        const qsizetype at = wav.size();
        wav.resize(at + qsizetype(rest.size() * sizeof(qint16)));
        qToLittleEndian<qint16>(rest.data(), qsizetype(rest.size()), wav.data() + at);
    }
    // The header has to wait until here because it needs the final sample count, two bytes each:
    // 32000 bytes of data are 16000 samples.
    const QByteArray header = wavHeader(std::uint64_t(wav.size() - wavHeaderSize) / 2, takeSampleRate);
    std::copy(header.begin(), header.end(), wav.begin());
    return wav;
}

} // namespace lark
