#include "kit/capture/SampleSink.h"

#include "kit/capture/Resampler.h"
#include "kit/capture/WavTake.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace lark {
namespace {

// Speech-like material: a few tones and noise, with a loud onset in the first block and a loud end in
// the last, where a streamed conversion differs from one pass if it drops or doubles filter state.
std::vector<float> take(size_t frames, double rate) {
    std::vector<float> samples(frames);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        samples[i] =
            float(0.4 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 3100 * t)) + noise(random);
    }
    for (size_t i = 0; i < std::min<size_t>(frames, 64); ++i) {
        samples[i] = 0.9f;
        samples[frames - 1 - i] = -0.9f;
    }
    return samples;
}

std::vector<int16_t> samplesOf(const QByteArray& wav) {
    std::vector<int16_t> samples(size_t(wav.size() - wavHeaderSize) / 2);
    qFromLittleEndian<qint16>(wav.constData() + wavHeaderSize, qsizetype(samples.size()), samples.data());
    return samples;
}

TEST(SampleSink, TheTakeConvertedBlockByBlockMatchesTheWholeTakeConvertedAtOnce) {
    struct Case {
        const char* name;
        double rate;
        int blockFrames;
        size_t frames;
    };
    const Case cases[] = {
        {"48 kHz, whole blocks", 48000, 2048, 2048 * 40},
        {"48 kHz, a short last block", 48000, 2048, 2048 * 40 + 17},
        {"48 kHz, shorter than one block", 48000, 2048, 1500},
        {"44.1 kHz, odd blocks", 44100, 441, 44100 * 2 + 5},
        {"44.1 kHz, one frame at a time", 44100, 1, 4410},
        {"96 kHz, large blocks", 96000, 8192, 96000 * 3},
        {"16 kHz, no change of rate", 16000, 2048, 16000 + 1000},
    };
    for (const Case& c : cases) {
        const std::vector<float> samples = take(c.frames, c.rate);
        SampleSink sink;
        sink.reset(c.rate);
        for (size_t at = 0; at < samples.size(); at += size_t(c.blockFrames)) {
            const float* channel = samples.data() + at;
            const int count = int(std::min(size_t(c.blockFrames), samples.size() - at));
            sink.append(AudioTapBuffer{&channel, 1, count});
        }
        const std::optional<QByteArray> wav = sink.finishTake();
        ASSERT_TRUE(wav) << c.name;

        const QByteArray expected = makeWAV(resampleToInt16(samples, c.rate), takeSampleRate);
        ASSERT_EQ(wav->size(), expected.size()) << c.name;
        EXPECT_EQ(wav->left(wavHeaderSize), expected.left(wavHeaderSize)) << c.name;
        const std::vector<int16_t> streamed = samplesOf(*wav);
        const std::vector<int16_t> oneShot = samplesOf(expected);
        // The resampler's own rounding may differ by a step between the two ways.
        const size_t firstBlockEnd = size_t(double(c.blockFrames) * takeSampleRate / c.rate);
        for (size_t i = 0; i < streamed.size(); ++i) {
            const char* where = i < firstBlockEnd                      ? "first block"
                                : i + firstBlockEnd >= streamed.size() ? "last block"
                                                                       : "middle";
            ASSERT_LE(std::abs(int(streamed[i]) - int(oneShot[i])), 1)
                << c.name << ": sample " << i << " of " << streamed.size() << " (" << where << ")";
        }
    }
}

TEST(SampleSink, ATakeWithoutSamplesIsNothingAndFinishingLeavesTheSinkEmpty) {
    SampleSink sink;
    sink.reset(48000);
    EXPECT_EQ(sink.finishTake(), std::nullopt) << "no buffer";
    sink.append(AudioTapBuffer{nullptr, 1, 2048});
    EXPECT_EQ(sink.finishTake(), std::nullopt) << "a buffer without float data";

    const std::vector<float> block(2048, 0.25f);
    const float* channel = block.data();
    sink.append(AudioTapBuffer{&channel, 1, 2048});
    ASSERT_TRUE(sink.finishTake());
    EXPECT_EQ(sink.finishTake(), std::nullopt) << "after the take was finished";

    // The next take starts from a fresh resampler.
    sink.reset(48000);
    sink.append(AudioTapBuffer{&channel, 1, 2048});
    const auto again = sink.finishTake();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, makeWAV(resampleToInt16(block, 48000), takeSampleRate));
}

// A stop that could not wait for the engine finishes the take while blocks may still arrive: they
// make a whole WAV image of their own, never a part of the finished one.
TEST(SampleSink, ABlockAfterTheTakeWasFinishedMakesATakeOfItsOwn) {
    SampleSink sink;
    sink.reset(48000);
    const std::vector<float> block(2048, 0.25f);
    const float* channel = block.data();
    sink.append(AudioTapBuffer{&channel, 1, 2048});
    const auto finished = sink.finishTake();
    ASSERT_TRUE(finished);

    const std::vector<float> late(30, 0.5f); // shorter than a WAV header once converted
    const float* lateChannel = late.data();
    sink.append(AudioTapBuffer{&lateChannel, 1, int(late.size())});
    const auto after = sink.finishTake();
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, makeWAV(resampleToInt16(late, 48000), takeSampleRate));
}

} // namespace
} // namespace lark
