// Records a known tone through a real sound server: scripts/test starts a private PulseAudio server
// whose default source is the monitor of a null sink into which the server plays a 440 Hz sine at
// half scale.
#include "platform/linux/pulse/PulseAudioEngine.h"

#include "kit/capture/AudioRecorder.h"
#include "kit/capture/RecorderError.h"
#include "tests/support/CountingAudioEngines.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/RecorderAnswers.h"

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

using test::startNow;
using test::stopNow;

QString describe(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    }
    return {};
}

using test::ScopedSoundServer;

class PulseCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("WORDLARK_TEST_SOUND_SERVER"))
            GTEST_SKIP() << "scripts/test provides the test sound server";
    }
    test::FakeTimers timers; // the main thread's bound stays out of the way: the backend's own is tested
};

TEST_F(PulseCaptureTest, TakeHoldsTheToneFromTheFirstBlockToTheRelease) {
    PulseAudioEngineFactory engines;
    GrantedMicrophoneAccess microphone;
    AudioRecorder recorder(engines, microphone, timers);
    ASSERT_EQ(startNow(recorder), nullptr);
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1200ms); // the take's length
    const auto released = std::chrono::steady_clock::now();
    const std::optional<QByteArray> wav = stopNow(recorder);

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
        for (size_t i = start; i < end; ++i)
            sumOfSquares += samples[i] * samples[i];
        EXPECT_NEAR(std::sqrt(sumOfSquares / double(end - start)), toneAmplitude / std::sqrt(2.0), 0.03)
            << "block at " << start;
    }
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_NEAR(crossings, 2 * toneHz * double(samples.size()) / 16000.0, 8);

    ASSERT_TRUE(recorder.lastTakeLevels());
    EXPECT_NEAR(recorder.lastTakeLevels()->peakDB, 20 * std::log10(toneAmplitude), 0.5);
}

TEST_F(PulseCaptureTest, EachTakeOpensAFreshStream) {
    PulseAudioEngineFactory engines;
    GrantedMicrophoneAccess microphone;
    AudioRecorder recorder(engines, microphone, timers);
    for (int take = 0; take < 3; ++take) {
        ASSERT_EQ(startNow(recorder), nullptr);
        ASSERT_TRUE(recorder.isRecording());
        std::this_thread::sleep_for(200ms); // the take's length
        const std::optional<QByteArray> wav = stopNow(recorder);
        ASSERT_TRUE(wav) << "take " << take;
        EXPECT_GT(wav->size(), 44 + 2 * 16000 / 10) << "take " << take;
    }
}

// Without a server, and with one that takes the connection and never answers, the start fails on
// the capture thread within the main thread's bound, with a reason; the main thread never waits.
TEST_F(PulseCaptureTest, AStartWithoutAnAnsweringServerFailsWithinTheBound) {
    test::SilentSoundServer silent;
    ASSERT_TRUE(silent.isListening());
    struct Case {
        const char* name;
        QString address;
        QString reason;
    };
    const Case cases[] = {
        {"no server", "unix:/nonexistent/wordlark/native",
         "Cannot reach the sound server: Connection refused"},
        {"a server that never answers", silent.address(), "The microphone is not answering."},
    };
    for (const Case& c : cases) {
        ScopedSoundServer server(c.address);
        PulseAudioEngineFactory engines;
        GrantedMicrophoneAccess microphone;
        AudioRecorder recorder(engines, microphone, timers);
        const auto asked = std::chrono::steady_clock::now();
        const std::exception_ptr error = startNow(recorder);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_EQ(describe(error), c.reason) << c.name;
        EXPECT_LE(seconds, AudioRecorder::answerBound + 0.1) << c.name;
        EXPECT_FALSE(recorder.isRecording()) << c.name;
    }
}

// A server stopped in the middle of a take: the release still gives the take, holding every block
// that reached the recorder, and once the server runs again the next take reconnects.
TEST_F(PulseCaptureTest, AServerStoppedMidTakeKeepsWhatWasCaptured) {
    test::PrivateSoundServer server;
    ASSERT_TRUE(server.isReady()) << "pulseaudio did not start";
    ScopedSoundServer scoped(server.address());
    PulseAudioEngineFactory pulse;
    test::CountingAudioEngines engines(pulse);
    GrantedMicrophoneAccess microphone;
    AudioRecorder recorder(engines, microphone, timers);
    ASSERT_EQ(startNow(recorder), nullptr);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return engines.frames >= 24000; }, 10s)) << "half a second";
    server.pause();
    const long framesAtStop = engines.frames;

    const auto released = std::chrono::steady_clock::now();
    const std::optional<QByteArray> take = stopNow(recorder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
    EXPECT_LE(seconds, AudioRecorder::answerBound) << "the stop gave up waiting on the server";
    ASSERT_TRUE(take);
    const double samples = double(take->size() - 44) / 2;
    EXPECT_NEAR(samples, double(engines.frames) / 3.0, 64) << "every block that arrived is in the take";
    EXPECT_GE(samples + 64, double(framesAtStop) / 3.0);

    server.resume();
    ASSERT_EQ(startNow(recorder), nullptr) << "a fresh connection once the server answers";
    const std::optional<QByteArray> next = stopNow(recorder);
    EXPECT_TRUE(recorder.lastTakeLevels() || !next);
}

} // namespace
} // namespace lark
