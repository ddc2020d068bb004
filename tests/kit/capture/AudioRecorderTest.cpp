/*
 * Tests that run a real AudioRecorder, with its own capture thread, against a fake audio engine,
 * fake timers and a pause callback that records instead of sleeping. A request goes to the capture
 * thread and its answer comes back through the main thread's event loop, so a test has to wait for
 * both before it checks a result. Holding the fake engine's start or stop and then advancing the
 * fake timers brings the recorder to its answer bound without real waiting. The last two tests use
 * CaptureThread on its own, for request order and for its destruction.
 */
#include "kit/capture/AudioRecorder.h"

#include "kit/capture/RecorderError.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAudioEngine.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/RecorderAnswers.h"

#include <QCoreApplication>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace lark {
namespace {

using namespace std::chrono_literals;

// A start's or a stop's answer as it reached the main thread.
struct Answers {
    // Counts rather than flags, so that an answer given twice shows up as 2.
    int starts = 0;
    std::exception_ptr startError;
    int stops = 0;
    std::optional<QByteArray> take;
    std::exception_ptr stopError;
};

using test::startNow;
using test::stopNow;

// Rethrows the stored error to find its type. A null pointer and an error of another type both
// give nullopt, so ASSERT_TRUE on the result checks at once that the call failed and that it
// failed with Error.
template <typename Error> std::optional<Error> errorOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Error& caught) {
        return caught;
    } catch (...) {
    }
    return std::nullopt;
}

class AudioRecorderTest : public ::testing::Test {
protected:
    // The recorder holds on to these and its pause callback writes to pauses, so they are declared
    // before it: members are destroyed in reverse order, and the recorder has to go first.
    test::FakeAudioEngineFactory engines;
    GrantedMicrophoneAccess microphone;
    test::FakeTimers timers;
    std::vector<double> pauses; // written on the capture thread, read once it answered
    AudioRecorder recorder{engines, microphone, timers,
                           [this](double seconds) { pauses.push_back(seconds); }};

    static std::vector<float> constant(float value, int frames = 2048) {
        return std::vector<float>(size_t(frames), value);
    }
    static void deliverPosted() { QCoreApplication::processEvents(); }

    // The callback keeps a reference to answers, which must therefore live until the answer has
    // come or can no longer come.
    void start(Answers& answers) {
        recorder.start([&answers](std::exception_ptr error) {
            ++answers.starts;
            answers.startError = error;
        });
    }
    void stop(Answers& answers) {
        recorder.stop([&answers](std::optional<QByteArray> take, std::exception_ptr error) {
            ++answers.stops;
            answers.take = std::move(take);
            answers.stopError = error;
        });
    }
    // Every request so far has run on the capture thread and its answer reached the main thread.
    void settle() {
        // The capture thread comes first, because it produces the answer that the event loop then
        // delivers. A failed ASSERT here leaves only settle(), and the calling test runs on.
        ASSERT_TRUE(recorder.waitForCapture(QDeadlineTimer(10s)));
        ASSERT_TRUE(test::runEventLoopUntil([&] { return !recorder.isWaiting(); }, 10s));
    }
    // Runs before the members are destroyed, even when an ASSERT ended the test early, so a start
    // or stop still held is let go before the recorder is torn down.
    void TearDown() override { engines.answerHeld(); }
};

// Its status stays fixed even after requestAccess(), which is only counted.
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
    const auto error = errorOf<AudioEngineError>(startNow(recorder));
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "The audio device is busy.");
    EXPECT_EQ(engines.enginesMade, 6);
    // Pauses lie between attempts, so six attempts make five, with none after the last. The
    // parentheses matter: braces would build a vector of the two values 5 and 0.4.
    EXPECT_EQ(pauses, std::vector<double>(5, 0.4));
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(AudioRecorderTest, FirstSuccessfulAttemptEndsTheRetries) {
    engines.startFailures = 2;
    EXPECT_EQ(startNow(recorder), nullptr);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(engines.enginesMade, 3);
    EXPECT_EQ(pauses.size(), 2u);
    EXPECT_TRUE(engines.isRunning());
}

TEST_F(AudioRecorderTest, UnusableInputFormatIsRetriedAsNoDevice) {
    for (const AudioInputFormat format : {AudioInputFormat{0, 1}, AudioInputFormat{48000, 0}}) {
        engines.format = format;
        // The same factory serves both formats, so the count starts again for each; otherwise the
        // second round would end at 12.
        engines.enginesMade = 0;
        const auto error = errorOf<RecorderError>(startNow(recorder));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), RecorderError::noInputDevice);
        EXPECT_STREQ(error->what(), "No audio input device available.");
        EXPECT_EQ(engines.enginesMade, 6);
    }
}

TEST(AudioRecorderAccess, DeniedMicrophoneFailsWithoutAnAttempt) {
    test::FakeAudioEngineFactory engines;
    ScriptedMicrophone microphone(MicrophoneAccess::Status::denied);
    test::FakeTimers timers;
    AudioRecorder recorder(engines, microphone, timers, [](double) {});
    const auto error = errorOf<RecorderError>(startNow(recorder));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), RecorderError::microphoneDenied);
    EXPECT_EQ(RecorderError::domain(), "Lark");
    // Gives a request that reached the capture thread by mistake the time to make its engine, so
    // that the zero below means something.
    recorder.waitForCapture();
    EXPECT_EQ(engines.enginesMade, 0);
}

TEST(AudioRecorderAccess, UndeterminedMicrophoneAsksAndGoesOnAtOnce) {
    test::FakeAudioEngineFactory engines;
    ScriptedMicrophone microphone(MicrophoneAccess::Status::notDetermined);
    test::FakeTimers timers;
    AudioRecorder recorder(engines, microphone, timers, [](double) {});
    // The status is still undetermined while this start succeeds, so the recorder does not wait
    // for the user's decision.
    EXPECT_EQ(startNow(recorder), nullptr);
    EXPECT_EQ(microphone.requests, 1);
    EXPECT_TRUE(recorder.isRecording());
}

TEST_F(AudioRecorderTest, StartWhileRecordingKeepsTheEngine) {
    Answers first, second, third;
    start(first);
    start(second); // while the first is starting: joins it
    settle();
    start(third); // while recording: answered at once
    ASSERT_TRUE(test::runEventLoopUntil([&] { return third.starts == 1; }, 10s));
    // An engine made by the third start would be made on the capture thread, so the count is read
    // only after that thread is idle.
    recorder.waitForCapture();
    EXPECT_EQ(engines.enginesMade, 1);
    EXPECT_EQ(first.starts + second.starts + third.starts, 3);
}

TEST_F(AudioRecorderTest, StopWhileIdleReturnsNothingAndKeepsLastLevels) {
    startNow(recorder);
    engines.deliver({constant(0.1f)});
    ASSERT_TRUE(stopNow(recorder));
    const auto levels = recorder.lastTakeLevels();
    ASSERT_TRUE(levels);
    EXPECT_FALSE(stopNow(recorder));
    EXPECT_EQ(recorder.lastTakeLevels(), levels);
}

TEST_F(AudioRecorderTest, TakeWithoutBuffersYieldsNothing) {
    startNow(recorder);
    // The first take leaves levels behind, so the last check shows that an empty take clears them
    // and not merely that none were ever set.
    engines.deliver({constant(0.1f)});
    stopNow(recorder);
    startNow(recorder);
    EXPECT_FALSE(stopNow(recorder));
    EXPECT_FALSE(recorder.lastTakeLevels());
}

TEST_F(AudioRecorderTest, StereoInputKeepsTheFirstChannel) {
    engines.format = {48000, 2};
    startNow(recorder);
    engines.deliver({constant(0.25f), constant(-0.9f)});
    const auto wav = stopNow(recorder);
    ASSERT_TRUE(wav);
    // 44 bytes of WAV header, then two bytes a sample. 2048 frames at 48 kHz become about 683 at
    // 16 kHz; two channels would give about 1365. The tolerance of 2 leaves room for the
    // resampler's rounding at the ends.
    EXPECT_NEAR(double(wav->size() - 44) / 2, 2048 / 3.0, 2); // one channel's worth
    ASSERT_TRUE(recorder.lastTakeLevels());
    EXPECT_FLOAT_EQ(recorder.lastTakeLevels()->peakDB, TakeLevels::decibels(0.25f));
}

TEST_F(AudioRecorderTest, StopReturnsA16kHzTakeOfTheWholeRecording) {
    startNow(recorder);
    for (int i = 0; i < 10; ++i)
        engines.deliver({constant(0.2f)});
    const auto wav = stopNow(recorder);
    ASSERT_TRUE(wav);
    // Byte 24 of a WAV header holds the sample rate, little-endian.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav->constData() + 24), 16000u);
    EXPECT_NEAR(double(wav->size() - 44) / 2, 10 * 2048 / 3.0, 2);
    EXPECT_EQ(engines.stops, 1);
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(AudioRecorderTest, LevelsAreSixTimesTheRmsCappedAtOne) {
    // The RMS of a constant block is the constant itself: 0.05 gives 0.3, 1/6 just reaches 1, 0.9
    // would give 5.4 and is capped, and a block without samples counts as silence.
    startNow(recorder);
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
    startNow(recorder);
    for (int i = 0; i < 60; ++i)
        engines.deliver({constant(float(i) / 1000.0f, 16)});
    deliverPosted();
    const QList<float> levels = recorder.levels();
    ASSERT_EQ(levels.size(), 48);
    // Of 60 blocks the first 12 are dropped, so levels[0] is block 12 (0.012 * 6 = 0.072) and
    // levels[47] is block 59 (0.354).
    for (int i = 0; i < 48; ++i)
        EXPECT_NEAR(levels[i], std::min(float(i + 12) / 1000.0f * 6, 1.0f), 1e-5f) << i;
    recorder.stop();
    // No events are processed after stop(), so the levels are cleared by the call itself and not
    // by its answer.
    EXPECT_TRUE(recorder.levels().isEmpty());
}

// --- a sound server that does not answer: the main thread's bound, on the test's timers

TEST_F(AudioRecorderTest, AStartThatNeverAnswersFailsTheTakeAtTheBound) {
    engines.holdStarts = true;
    Answers answers;
    start(answers);
    // Only once the engine holds the start is the capture thread known to be stuck inside it.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return engines.held() == 1; }, 10s));
    timers.advance(AudioRecorder::answerBound - 0.001);
    deliverPosted();
    EXPECT_EQ(answers.starts, 0) << "before the bound";
    EXPECT_TRUE(recorder.isWaiting());

    timers.advance(0.001);
    // The answer is there as soon as the timers pass the bound, while the capture thread is still
    // held.
    ASSERT_EQ(answers.starts, 1);
    const auto error = errorOf<RecorderError>(answers.startError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), RecorderError::notAnswering);
    EXPECT_STREQ(error->what(), "The microphone is not answering.");
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isWaiting());

    // The server answers after all: the engine it started stops at once, and the answer given stands.
    engines.answerHeld();
    // isWaiting() is already false since the bound, so here it is the wait for the capture thread
    // that lets the late start finish.
    settle();
    EXPECT_EQ(answers.starts, 1);
    EXPECT_FALSE(engines.isRunning());
    EXPECT_FALSE(recorder.isRecording());
    // The next take starts afresh.
    EXPECT_EQ(startNow(recorder), nullptr);
    EXPECT_TRUE(engines.isRunning());
}

TEST_F(AudioRecorderTest, AStopThatNeverAnswersGivesWhatWasCapturedAtTheBound) {
    ASSERT_EQ(startNow(recorder), nullptr);
    for (int i = 0; i < 6; ++i)
        engines.deliver({constant(0.2f)});
    // Set only after the start and the six blocks, so that just the stop hangs.
    engines.holdStops = true;
    Answers answers;
    stop(answers);
    // Recording ends for the caller when the stop is asked for, not when it is answered.
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(test::runEventLoopUntil([&] { return engines.held() == 1; }, 10s));
    timers.advance(AudioRecorder::answerBound - 0.001);
    deliverPosted();
    EXPECT_EQ(answers.stops, 0) << "before the bound";

    timers.advance(0.001);
    ASSERT_EQ(answers.stops, 1);
    ASSERT_TRUE(answers.take);
    // Six blocks make 6 * 2048 / 3 = 4096 samples, though the engine's stop has not returned yet.
    EXPECT_NEAR(double(answers.take->size() - 44) / 2, 6 * 2048 / 3.0, 2) << "every block of the take";
    ASSERT_TRUE(recorder.lastTakeLevels());

    // The stop ends late: its answer is not given twice, and a block that still came in meanwhile
    // belongs to no take.
    engines.deliver({constant(0.2f)});
    engines.answerHeld();
    settle();
    EXPECT_EQ(answers.stops, 1);
    EXPECT_FALSE(engines.isRunning());
    EXPECT_EQ(startNow(recorder), nullptr);
    engines.deliver({constant(0.2f)});
    const auto next = stopNow(recorder);
    ASSERT_TRUE(next);
    EXPECT_NEAR(double(next->size() - 44) / 2, 2048 / 3.0, 2) << "the next take holds only its own block";
}

TEST_F(AudioRecorderTest, AStopAskedWhileTheStartWaitsAnswersInOrder) {
    struct Case {
        const char* name;
        bool startFails;
    };
    const Case cases[] = {
        {"the start answers, then the stop", false},
        {"the start fails, then the stop gives nothing", true},
    };
    for (const Case& c : cases) {
        engines.holdStarts = true;
        engines.startAttempts = 0;
        // Six failures use up all of the recorder's attempts; fewer would let a retry succeed.
        engines.startFailures = c.startFails ? 6 : 0;
        Answers answers;
        start(answers);
        stop(answers);
        ASSERT_TRUE(test::runEventLoopUntil([&] { return engines.held() == 1; }, 10s)) << c.name;
        EXPECT_FALSE(recorder.isRecording()) << c.name;
        engines.answerHeld();
        // Both the start and the stop must have run before the block is delivered, or it could
        // fall between them and become part of the take.
        ASSERT_TRUE(recorder.waitForCapture(QDeadlineTimer(10s))) << c.name;
        engines.deliver({constant(0.2f)}); // too late for the take: it stopped
        settle();
        EXPECT_EQ(answers.starts, 1) << c.name;
        EXPECT_EQ(answers.startError != nullptr, c.startFails) << c.name;
        EXPECT_EQ(answers.stops, 1) << c.name;
        EXPECT_EQ(answers.take.has_value(), false) << c.name << ": no block arrived while it ran";
        EXPECT_FALSE(engines.isRunning()) << c.name;
        engines.holdStarts = false;
    }
}

TEST_F(AudioRecorderTest, AnAnsweredStartAndStopLeaveNoBoundWaiting) {
    startNow(recorder);
    engines.deliver({constant(0.2f)});
    ASSERT_TRUE(stopNow(recorder));
    // A bound left behind by either request could fire later, during another take.
    EXPECT_FALSE(timers.hasPendingTasks());
}

TEST(CaptureThreadTest, TheThreadCarriesItsNameAndRunsRequestsInOrder) {
    CaptureThread thread;
    std::vector<int> order;
    QString name;
    for (int i = 0; i < 3; ++i)
        thread.run([&order, i] { order.push_back(i); });
    // order and name are written on the capture thread without a lock, and read only after
    // waitForIdle() has returned.
    thread.run([&name] {
        // Linux limits a thread name to 16 bytes with its closing null.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = QString::fromLatin1(buffer);
    });
    ASSERT_TRUE(thread.waitForIdle(QDeadlineTimer(10s)));
    EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(name, "wl-capture");
}

// Ends right behind requests it may still be running: each of them runs, and the end does not race
// the thread's own (a quit queued behind them once freed the thread's dispatcher mid-post).
TEST(CaptureThreadTest, GoingAwayRunsEveryRequestAskedForFirst) {
    std::atomic<int> ran = 0;
    // The thread is destroyed at the end of each round, right after its two requests. A race
    // depends on timing, hence the many rounds: 500 * 2 = 1000 runs, and one dropped request makes
    // the total fall short.
    for (int round = 0; round < 500; ++round) {
        CaptureThread thread;
        thread.run([&ran] { ++ran; });
        thread.run([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 1000);
}

} // namespace
} // namespace lark
