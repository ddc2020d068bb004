/*
 * Converts a whole run of mono float samples to 16-bit samples at the take rate in one go. The
 * soxr conversion is tried first, and linear interpolation takes over when it reports an error or
 * yields nothing. Both ways end in floatToInt16.
 */
#include "kit/capture/Resampler.h"

#include "kit/capture/WavTake.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace lark {

int16_t floatToInt16(float sample) {
    // std::clamp passes NaN through, and casting it to an integer is undefined, so it becomes
    // silence.
    if (std::isnan(sample)) return 0;
    return int16_t(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
}

std::vector<int16_t> resampleToInt16(std::span<const float> samples, double sourceRate) {
    // The negated comparison turns away a NaN rate along with zero and negative ones.
    if (samples.empty() || !(sourceRate > 0)) return {};
    const auto capacity = size_t(std::ceil(takeSampleRate * double(samples.size()) / sourceRate)) + 64;
    std::vector<float> converted(capacity);
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error =
        soxr_oneshot(sourceRate, takeSampleRate, 1, samples.data(), samples.size(), nullptr, converted.data(),
                     converted.size(), &produced, &io, &quality, nullptr);
    if (error || produced == 0) return linearResampleToInt16(samples, sourceRate);

    std::vector<int16_t> result(produced);
    std::transform(converted.begin(), converted.begin() + ptrdiff_t(produced), result.begin(), floatToInt16);
    return result;
}

std::vector<int16_t> linearResampleToInt16(std::span<const float> samples, double sourceRate) {
    const size_t n = samples.size();
    if (n == 0 || !(sourceRate > 0)) return {};
    const double ratio = sourceRate / takeSampleRate;
    // At 48 kHz the ratio is 3, so 10 samples give 3 outputs.
    const auto count = std::max<size_t>(size_t(double(n) / ratio), 1);
    std::vector<int16_t> result(count);
    for (size_t i = 0; i < count; ++i) {
        const double position = ratio * double(i);
        const auto i0 = size_t(position);
        // Both indices stop at the last sample: at 8 kHz, output 7 of 4 samples lies at 3.5 and
        // repeats sample 3.
        const float a = samples[std::min(i0, n - 1)];
        const float b = samples[std::min(i0 + 1, n - 1)];
        const float v = a + (b - a) * float(position - double(i0));
        result[i] = floatToInt16(v);
    }
    return result;
}

} // namespace lark
