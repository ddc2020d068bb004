// Records a known tone through a real sound server: scripts/test starts a private PulseAudio server
// whose default source is the monitor of a null sink into which the server plays a 440 Hz sine at
// half scale.
#include "platform/linux/pulse/PulseAudioEngine.h"

#include "kit/capture/AudioRecorder.h"

#include <QCoreApplication>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace lark {
namespace {

using namespace std::chrono_literals;

constexpr double toneHz = 440;
constexpr double toneAmplitude = 0.5;

std::vector<double> samplesOf(const QByteArray& wav) {
    std::vector<double> samples;
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        samples.push_back(qFromLittleEndian<qint16>(wav.constData() + at) / 32767.0);
    return samples;
}

class PulseCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("WORDLARK_TEST_SOUND_SERVER")) GTEST_SKIP() << "scripts/test provides the test sound server";
    }
};

TEST_F(PulseCaptureTest, TakeHoldsTheToneFromTheFirstBlockToTheRelease) {
    PulseAudioEngineFactory engines;
    GrantedMicrophoneAccess microphone;
    AudioRecorder recorder(engines, microphone);
    recorder.start();
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1200ms);
    const auto released = std::chrono::steady_clock::now();
    const std::optional<QByteArray> wav = recorder.stop();
    QCoreApplication::processEvents();

    ASSERT_TRUE(wav);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav->constData() + 24), 16000u);
    const std::vector<double> samples = samplesOf(*wav);
    const double heldSeconds = std::chrono::duration<double>(released - started).count();
    const double blockSeconds = 2048.0 / 48000.0;
    EXPECT_NEAR(double(samples.size()) / 16000.0, heldSeconds, blockSeconds);

    // Every block of the take carries the tone at its level, the first and the last included.
    const size_t block = 16000 * 2048 / 48000;
    for (size_t start = 0; start + block / 2 <= samples.size(); start += block) {
        const size_t end = std::min(start + block, samples.size());
        double sumOfSquares = 0;
        for (size_t i = start; i < end; ++i) sumOfSquares += samples[i] * samples[i];
        EXPECT_NEAR(std::sqrt(sumOfSquares / double(end - start)), toneAmplitude / std::sqrt(2.0), 0.03)
            << "block at " << start;
    }
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_NEAR(crossings, 2 * toneHz * double(samples.size()) / 16000.0, 8);

    ASSERT_TRUE(recorder.lastTakeLevels());
    EXPECT_NEAR(recorder.lastTakeLevels()->peakDB, 20 * std::log10(toneAmplitude), 0.5);
}

TEST_F(PulseCaptureTest, EachTakeOpensAFreshStream) {
    PulseAudioEngineFactory engines;
    GrantedMicrophoneAccess microphone;
    AudioRecorder recorder(engines, microphone);
    for (int take = 0; take < 3; ++take) {
        recorder.start();
        ASSERT_TRUE(recorder.isRecording());
        std::this_thread::sleep_for(200ms);
        const std::optional<QByteArray> wav = recorder.stop();
        ASSERT_TRUE(wav) << "take " << take;
        EXPECT_GT(wav->size(), 44 + 2 * 16000 / 10) << "take " << take;
    }
}

} // namespace
} // namespace lark
