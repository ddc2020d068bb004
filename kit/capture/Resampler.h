#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lark {

// A float sample as 16-bit PCM: clamped to -1...1, scaled by 32767, truncated toward zero.
int16_t floatToInt16(float sample);

// Converts mono float samples at `sourceRate` to 16-bit samples at 16 kHz in one pass with the
// high-quality resampler; falls back to linearResampleToInt16 when that conversion fails.
std::vector<int16_t> resampleToInt16(std::span<const float> samples, double sourceRate);

// Linear interpolation to 16 kHz; never fewer than one output sample. Needs at least one input sample.
std::vector<int16_t> linearResampleToInt16(std::span<const float> samples, double sourceRate);

} // namespace lark
