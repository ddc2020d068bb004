#pragma once

#include "kit/capture/CaptureThread.h"
#include "kit/capture/SampleSink.h"
#include "kit/capture/TakeLevels.h"
#include "kit/platform/AudioEngine.h"
#include "kit/platform/MicrophoneAccess.h"
#include "kit/platform/Timers.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

// Records the default microphone for one take at a time and hands the take back as a 16 kHz mono
// WAV image. While recording it publishes the newest 48 loudness levels for the waveform.
//
// The sound server is reached only from the capture thread: start and stop are requests whose
// answers come back on the main thread, in the order asked for. A server that does not answer a
// start within `answerBound` fails the take; a stop it does not answer in that time gives the take
// that was captured up to then.
class AudioRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged)

public:
    static constexpr int tapBufferFrames = 2048;
    static constexpr int maximumLevels = 48;
    static constexpr int activationAttempts = 6;
    static constexpr double pauseBetweenAttempts = 0.4;
    // Seconds a start or a stop may take before the main thread goes on without the sound server.
    static constexpr double answerBound = 1.5;

    // Blocks the capture thread for the given seconds between activation attempts.
    using Pause = std::function<void(double seconds)>;
    // A start's answer: no error, or the error that kept the take from starting (RecorderError, or
    // the audio system's AudioEngineError of the last attempt).
    using Started = std::function<void(std::exception_ptr error)>;
    // A stop's answer: the take's WAV image, nothing when no take ran or nothing was captured, or
    // the error RecorderError::takeTooLong for a take beyond the WAV size fields (over 37 hours).
    using Stopped = std::function<void(std::optional<QByteArray> take, std::exception_ptr error)>;

    // `timers` measure the answer bound on the main thread.
    AudioRecorder(AudioEngineFactory& engines, MicrophoneAccess& microphone, Timers& timers,
                  Pause pause = sleepThread, QObject* parent = nullptr);
    // Stops a running take on the capture thread and waits for its requests to end.
    ~AudioRecorder() override;

    // Starts a take; while one runs (or is starting) nothing new starts. Returns at once; `answer`
    // follows on the main thread, after at most `answerBound` seconds. The activation attempts
    // (up to six, paused between) run on the capture thread and stop once the bound has passed.
    void start(Started answer = {});
    // Ends the take. Returns at once; `answer` follows on the main thread, after at most
    // `answerBound` seconds, then with what was captured up to then. Answers nothing when no take
    // runs or its start failed.
    void stop(Stopped answer = {});

    // A start was answered without error and no stop was asked for since.
    bool isRecording() const;
    // A start or a stop is waiting for its answer.
    bool isWaiting() const;
    QList<float> levels() const { return levels_; }
    std::optional<TakeLevels> lastTakeLevels() const { return lastTakeLevels_; }

    // For tests and benchmarks: waits until the capture thread has done every request so far (their
    // answers are then queued for the main thread).
    bool waitForCapture(QDeadlineTimer deadline = QDeadlineTimer::Forever) {
        return thread_.waitForIdle(deadline);
    }

    static void sleepThread(double seconds);

signals:
    void levelsChanged();

private:
    struct Take;
    struct Capture;
    struct StopResult {
        std::optional<QByteArray> take;
        std::optional<TakeLevels> levels;
        std::exception_ptr error;
    };

    void answerStart(const std::shared_ptr<Take>& take, std::exception_ptr error);
    void answerStop(const std::shared_ptr<Take>& take, StopResult result);
    void startTimedOut(const std::shared_ptr<Take>& take);
    void stopTimedOut(const std::shared_ptr<Take>& take);
    void pushLevel(float level);
    void setLevels(QList<float> levels);

    MicrophoneAccess& microphone_;
    Timers& timers_;
    std::shared_ptr<SampleSink> sink_ = std::make_shared<SampleSink>();
    // Touched only on the capture thread.
    std::shared_ptr<Capture> capture_;
    // The newest take asked for; null before the first.
    std::shared_ptr<Take> current_;
    quint64 lastTicket_ = 0;
    int waiting_ = 0;
    QList<float> levels_;
    std::optional<TakeLevels> lastTakeLevels_;
    // Last: it ends, and so finishes its requests, before anything they reach goes.
    CaptureThread thread_;
};

} // namespace lark
