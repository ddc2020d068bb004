/*
 * Checks the conversion of float audio to 16-bit samples at 16 kHz, on the linear path and on the
 * high-quality one. The linear tests lean on floatToInt16, which has its own test, to say what a
 * picked sample must become. The high-quality path is judged by length and loudness instead of
 * sample by sample.
 */
#include "kit/capture/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lark {
namespace {

// The scale is 32767 on both sides, so -1.0 gives -32767 and not -32768. Fractions are cut toward
// zero: 0.5 * 32767 = 16383.5 becomes 16383, and -0.5 becomes -16383.
TEST(Resampler, FloatToInt16ClampsScalesAndTruncates) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {
        {1.0f, 32767}, {1.5f, 32767},   {-1.0f, -32767}, {-7.0f, -32767},
        {0.5f, 16383}, {-0.5f, -16383}, {0.0f, 0},       {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(floatToInt16(c.in), c.out) << "input " << c.in;
}

TEST(Resampler, LinearTakesEveryThirdSampleAt48kHz) {
    std::vector<float> samples(10);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i) / 10.0f;
    const std::vector<int16_t> out = linearResampleToInt16(samples, 48000);
    ASSERT_EQ(out.size(), 3u); // whole part of 10 / 3
    // 48000 / 16000 = 3, so outputs 0, 1 and 2 come from inputs 0, 3 and 6.
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], floatToInt16(samples[3 * i])) << i;
}

TEST(Resampler, LinearEndCases) {
    const std::vector<float> one{0.25f};
    EXPECT_EQ(linearResampleToInt16(one, 48000), std::vector<int16_t>{8191}); // at least one sample
    const std::vector<float> extremes{1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
    EXPECT_EQ(linearResampleToInt16(extremes, 48000), (std::vector<int16_t>{32767, -32767}));
    // Interpolates between neighbours when the ratio is fractional; the last input repeats at the end.
    const std::vector<float> ramp{0.0f, 0.5f};
    // The step is 8000 / 16000 = 0.5, so the inputs are read at 0, 0.5, 1 and 1.5, which gives 0,
    // 0.25, 0.5 and 0.5 before scaling.
    EXPECT_EQ(linearResampleToInt16(ramp, 8000), (std::vector<int16_t>{0, 8191, 16383, 16383}));
    EXPECT_TRUE(linearResampleToInt16({}, 48000).empty());
}

TEST(Resampler, HighQualityKeepsLengthAndTone) {
    for (const double rate : {48000.0, 44100.0, 16000.0}) {
        std::vector<float> samples(static_cast<size_t>(rate)); // one second of 440 Hz at half scale
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / rate));
        const std::vector<int16_t> out = resampleToInt16(samples, rate);
        EXPECT_NEAR(double(out.size()), 16000, 2) << rate;
        double sumOfSquares = 0;
        // The first 1000 and last 1000 samples are left out, so that edge effects of the filter
        // don't weigh on the level.
        for (size_t i = 1000; i < out.size() - 1000; ++i)
            sumOfSquares += double(out[i]) * out[i];
        // Dividing by 32767 undoes the integer scale; a sine of amplitude 0.5 then has an RMS of
        // 0.5 / sqrt(2), about 0.354.
        const double rms = std::sqrt(sumOfSquares / double(out.size() - 2000)) / 32767;
        EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01) << rate;
    }
}

} // namespace
} // namespace lark
