// Plays through a real sound server: scripts/test starts a private PulseAudio server whose default
// sink is a null sink with its monitor as the default source, so what plays can be recorded back.
#include "platform/linux/pulse/PulseAudioOutput.h"

#include "kit/capture/AudioRecorder.h"
#include "platform/linux/pulse/PulseAudioEngine.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeTimers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>
#include <vector>

namespace lark {
namespace {

using namespace std::chrono_literals;

// Mono 16-bit little-endian samples at 16 kHz. One second gives 16000 samples in 32000 bytes; at
// 1000 Hz a period is 16 samples, and the default amplitude peaks near 9830.
PcmAudio tone(double hz, double seconds, double amplitude = 0.3) {
    PcmAudio audio{16000, 1, {}};
    const int count = int(seconds * 16000);
    audio.samples.resize(count * 2);
    for (int i = 0; i < count; ++i)
        qToLittleEndian(
            qint16(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * i / 16000))),
            audio.samples.data() + 2 * i);
    return audio;
}

// The strength of one frequency in a take (16 kHz WAV image), by the Goertzel filter.
double strength(const QByteArray& wav, double hz) {
    // For 1000 Hz this is 2 cos(22.5°), about 1.848.
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / 16000);
    double s1 = 0, s2 = 0;
    qsizetype count = 0;
    // Samples start after the 44 bytes of the WAV header; an odd last byte is left out.
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2, ++count) {
        const double s0 = qFromLittleEndian<qint16>(wav.constData() + at) / 32767.0 + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The filter's magnitude grows with the length of the take, so it is divided by the number of
    // samples: a steady sine of amplitude 0.3 gives about 0.15. A take without samples gives 0
    // instead of a division by zero.
    return count ? std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2) / double(count) : 0;
}

// The sound server's playback streams, as pactl lists them.
QString playbackStreams() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {"list", "sink-inputs"});
    pactl.waitForFinished(10000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

// Runs no event loop, so `done` can only wait for what another thread or process brings about.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class PulseAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("WORDLARK_TEST_SOUND_SERVER"))
            GTEST_SKIP() << "scripts/test provides the test sound server";
    }

    PulseAudioOutput output;
    // Atomic, since the end of a sound is counted on another thread while the test sleeps in
    // waitFor.
    std::atomic<int> finished{0};
};

TEST_F(PulseAudioOutputTest, ASoundPlaysToItsEndAndIsHeard) {
    PulseAudioEngineFactory engines;
    GrantedMicrophoneAccess microphone;
    test::FakeTimers timers;
    AudioRecorder recorder(engines, microphone, timers);
    // Capture runs before the sound starts, so the take holds its beginning.
    recorder.start();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return recorder.isRecording(); }, 10s));

    const auto started = std::chrono::steady_clock::now();
    auto playback = output.play(tone(1000, 1.0), [this] { ++finished; });
    EXPECT_TRUE(playbackStreams().contains("application.name = \"Wordlark\""))
        << playbackStreams().toStdString();
    // Shorter than the one-second tone, so the recording stops while the tone still plays.
    std::this_thread::sleep_for(600ms);
    // The outer optional tells whether the stop has answered, the inner one whether it gave a
    // take.
    std::optional<std::optional<QByteArray>> stopped;
    recorder.stop(
        [&stopped](std::optional<QByteArray> take, std::exception_ptr) { stopped = std::move(take); });
    ASSERT_TRUE(test::runEventLoopUntil([&] { return stopped.has_value(); }, 10s));
    const std::optional<QByteArray> take = *stopped;
    ASSERT_TRUE(take);
    // The server's own 440 Hz sine is there too; nothing plays at 1700 Hz.
    EXPECT_GT(strength(*take, 1000), 10 * strength(*take, 1700));

    ASSERT_TRUE(waitFor([this] { return finished > 0; }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms) << "the end comes after the last sample";
    // Time for a second end to show up; exactly one is allowed.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(finished, 1);
}

TEST_F(PulseAudioOutputTest, DestroyingThePlaybackSilencesItWithoutAnEnd) {
    auto playback = output.play(tone(1000, 5.0), [this] { ++finished; });
    // The stream has to be listed first, or its absence after the reset would prove nothing.
    ASSERT_TRUE(waitFor([] { return playbackStreams().contains("Dictation playback"); }, 5s));
    playback.reset();
    EXPECT_TRUE(waitFor([] { return !playbackStreams().contains("Dictation playback"); }, 5s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(finished, 0);

    // The kept connection serves the next sound, an empty one included.
    auto empty = output.play(PcmAudio{16000, 1, {}}, [this] { ++finished; });
    EXPECT_TRUE(waitFor([this] { return finished == 1; }, 5s));
}

TEST_F(PulseAudioOutputTest, AFormatTheServerRefusesIsAnError) {
    // A sample rate of 0 is refused by an exception from play itself; no end callback is given.
    EXPECT_THROW(output.play(PcmAudio{0, 1, QByteArray(100, '\0')}, {}), AudioOutputError);
}

TEST_F(PulseAudioOutputTest, AnUnreachableServerIsAnError) {
    // The environment belongs to the whole process, so the address is put back for the tests that
    // follow.
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/wordlark-test/native");
    try {
        PulseAudioOutput unreachable;
        unreachable.play(tone(1000, 0.1), {});
        // Records the failure without returning, so PULSE_SERVER is still restored below.
        ADD_FAILURE() << "no error";
    } catch (const AudioOutputError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Cannot reach the sound server"))
            << error.what();
    }
    qputenv("PULSE_SERVER", server);
}

} // namespace
} // namespace lark
