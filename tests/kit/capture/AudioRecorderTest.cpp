#include "kit/capture/AudioRecorder.h"

#include "kit/capture/RecorderError.h"
#include "tests/support/FakeAudioEngine.h"

#include <QCoreApplication>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace lark {
namespace {

class AudioRecorderTest : public ::testing::Test {
protected:
    test::FakeAudioEngineFactory engines;
    GrantedMicrophoneAccess microphone;
    std::vector<double> pauses;
    AudioRecorder recorder{engines, microphone, [this](double seconds) { pauses.push_back(seconds); }};

    static std::vector<float> constant(float value, int frames = 2048) {
        return std::vector<float>(size_t(frames), value);
    }
    static void deliverPosted() { QCoreApplication::processEvents(); }
};

class ScriptedMicrophone final : public MicrophoneAccess {
public:
    explicit ScriptedMicrophone(Status status)
        : status_(status) {}
    Status status() const override { return status_; }
    void requestAccess() override { ++requests; }
    int requests = 0;

private:
    Status status_;
};

TEST_F(AudioRecorderTest, SixAttemptsWithFivePausesThenTheLastError) {
    engines.startFailures = 6;
    try {
        recorder.start();
        FAIL() << "start should throw";
    } catch (const AudioEngineError& error) {
        EXPECT_STREQ(error.what(), "The audio device is busy.");
    }
    EXPECT_EQ(engines.enginesMade, 6);
    EXPECT_EQ(pauses, std::vector<double>(5, 0.4));
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(AudioRecorderTest, FirstSuccessfulAttemptEndsTheRetries) {
    engines.startFailures = 2;
    recorder.start();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(engines.enginesMade, 3);
    EXPECT_EQ(pauses.size(), 2u);
    EXPECT_EQ(engines.running->tapBufferFrames, 2048);
}

TEST_F(AudioRecorderTest, UnusableInputFormatIsRetriedAsNoDevice) {
    for (const AudioInputFormat format : {AudioInputFormat{0, 1}, AudioInputFormat{48000, 0}}) {
        engines.format = format;
        engines.enginesMade = 0;
        try {
            recorder.start();
            FAIL() << "start should throw";
        } catch (const RecorderError& error) {
            EXPECT_EQ(error.code(), RecorderError::noInputDevice);
            EXPECT_STREQ(error.what(), "No audio input device available.");
        }
        EXPECT_EQ(engines.enginesMade, 6);
    }
}

TEST(AudioRecorderAccess, DeniedMicrophoneFailsWithoutAnAttempt) {
    test::FakeAudioEngineFactory engines;
    ScriptedMicrophone microphone(MicrophoneAccess::Status::denied);
    AudioRecorder recorder(engines, microphone, [](double) {});
    try {
        recorder.start();
        FAIL() << "start should throw";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.code(), RecorderError::microphoneDenied);
        EXPECT_EQ(RecorderError::domain(), "Lark");
    }
    EXPECT_EQ(engines.enginesMade, 0);
}

TEST(AudioRecorderAccess, UndeterminedMicrophoneAsksAndGoesOnAtOnce) {
    test::FakeAudioEngineFactory engines;
    ScriptedMicrophone microphone(MicrophoneAccess::Status::notDetermined);
    AudioRecorder recorder(engines, microphone, [](double) {});
    recorder.start();
    EXPECT_EQ(microphone.requests, 1);
    EXPECT_TRUE(recorder.isRecording());
}

TEST_F(AudioRecorderTest, StartWhileRecordingKeepsTheEngine) {
    recorder.start();
    recorder.start();
    EXPECT_EQ(engines.enginesMade, 1);
}

TEST_F(AudioRecorderTest, StopWhileIdleReturnsNothingAndKeepsLastLevels) {
    recorder.start();
    engines.deliver({constant(0.1f)});
    ASSERT_TRUE(recorder.stop());
    const auto levels = recorder.lastTakeLevels();
    ASSERT_TRUE(levels);
    EXPECT_FALSE(recorder.stop());
    EXPECT_EQ(recorder.lastTakeLevels(), levels);
}

TEST_F(AudioRecorderTest, TakeWithoutBuffersYieldsNothing) {
    recorder.start();
    engines.deliver({constant(0.1f)});
    recorder.stop();
    recorder.start();
    EXPECT_FALSE(recorder.stop());
    EXPECT_FALSE(recorder.lastTakeLevels());
}

TEST_F(AudioRecorderTest, StereoInputKeepsTheFirstChannel) {
    engines.format = {48000, 2};
    recorder.start();
    engines.deliver({constant(0.25f), constant(-0.9f)});
    const auto wav = recorder.stop();
    ASSERT_TRUE(wav);
    EXPECT_NEAR(double(wav->size() - 44) / 2, 2048 / 3.0, 2); // one channel's worth
    ASSERT_TRUE(recorder.lastTakeLevels());
    EXPECT_FLOAT_EQ(recorder.lastTakeLevels()->peakDB, TakeLevels::decibels(0.25f));
}

TEST_F(AudioRecorderTest, StopReturnsA16kHzTakeOfTheWholeRecording) {
    recorder.start();
    for (int i = 0; i < 10; ++i)
        engines.deliver({constant(0.2f)});
    const auto wav = recorder.stop();
    ASSERT_TRUE(wav);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav->constData() + 24), 16000u);
    EXPECT_NEAR(double(wav->size() - 44) / 2, 10 * 2048 / 3.0, 2);
    EXPECT_EQ(engines.stops, 1);
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(AudioRecorderTest, LevelsAreSixTimesTheRmsCappedAtOne) {
    recorder.start();
    engines.deliver({constant(0.05f)});
    engines.deliver({constant(1.0f / 6.0f)});
    engines.deliver({constant(0.9f)});
    engines.deliverEmpty(2048);
    deliverPosted();
    const QList<float> levels = recorder.levels();
    ASSERT_EQ(levels.size(), 4);
    EXPECT_NEAR(levels[0], 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(levels[1], 1.0f);
    EXPECT_FLOAT_EQ(levels[2], 1.0f);
    EXPECT_FLOAT_EQ(levels[3], 0.0f);
}

TEST_F(AudioRecorderTest, LevelsKeepTheNewest48InArrivalOrder) {
    recorder.start();
    for (int i = 0; i < 60; ++i)
        engines.deliver({constant(float(i) / 1000.0f, 16)});
    deliverPosted();
    const QList<float> levels = recorder.levels();
    ASSERT_EQ(levels.size(), 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_NEAR(levels[i], std::min(float(i + 12) / 1000.0f * 6, 1.0f), 1e-5f) << i;
    recorder.stop();
    EXPECT_TRUE(recorder.levels().isEmpty());
}

} // namespace
} // namespace lark
