#include "kit/capture/AudioRecorder.h"

#include "kit/capture/RecorderError.h"
#include "kit/platform/MainThread.h"

#include <QPointer>
#include <QThread>

#include <utility>
#include <vector>

namespace lark {

// One take as the main thread sees it, from its start request to its stop's answer. Each answer is
// given once: by the capture thread, or by the bound when the capture thread is late.
struct AudioRecorder::Take {
    quint64 ticket = 0;
    std::vector<Started> startAnswers;
    Stopped stopAnswer;
    bool startAnswered = false;
    bool started = false; // answered without error
    bool stopAsked = false;
    bool stopAnswered = false;
    std::unique_ptr<ScheduledTask> startBound;
    std::unique_ptr<ScheduledTask> stopBound;

    bool isOver() const { return stopAsked || (startAnswered && !started); }
};

// The capture thread's side: the engine of the take it runs, and the sink its tap fills.
struct AudioRecorder::Capture {
    AudioEngineFactory& engines;
    Pause pause;
    std::shared_ptr<SampleSink> sink;
    // Hands a block's level to the main thread; called on the engine's thread.
    std::function<void(float)> publishLevel;
    std::unique_ptr<AudioEngine> engine;
    quint64 engineTicket = 0;

    // Up to six attempts with pauses between them, and only while another attempt as long as the
    // last one still ends before `deadline`: a server that does not answer is not asked again when
    // the main thread has given up already.
    void start(quint64 ticket, QDeadlineTimer deadline) {
        using Seconds = std::chrono::duration<double>;
        // An engine still held belongs to a take whose start was given up: it goes first.
        drop();
        for (int attempt = 1;; ++attempt) {
            const QDeadlineTimer began = QDeadlineTimer::current();
            try {
                activate(ticket);
                return;
            } catch (...) {
                const auto took = QDeadlineTimer::current().deadlineNSecs() - began.deadlineNSecs();
                if (attempt == activationAttempts ||
                    Seconds(deadline.remainingTimeAsDuration()) <
                        Seconds(pauseBetweenAttempts) + std::chrono::nanoseconds(took))
                    throw;
            }
            pause(pauseBetweenAttempts);
        }
    }

    void activate(quint64 ticket) {
        std::unique_ptr<AudioEngine> made = engines.makeEngine();
        const AudioInputFormat format = made->inputFormat();
        if (!(format.sampleRate > 0) || format.channelCount == 0)
            throw RecorderError(RecorderError::noInputDevice);

        sink->reset(format.sampleRate);
        made->installTap(tapBufferFrames,
                         [sink = sink, publish = publishLevel](const AudioTapBuffer& buffer) {
                             publish(sink->append(buffer));
                         });
        try {
            made->start();
        } catch (...) {
            made->removeTap();
            made->stop();
            throw;
        }
        engine = std::move(made);
        engineTicket = ticket;
    }

    // The take of `ticket`, when its engine runs; stopping first lets the engine hand over what it
    // captured up to now.
    StopResult stop(quint64 ticket) {
        StopResult result;
        if (!engine || engineTicket != ticket) return result;
        drop();
        result.levels = sink->takeLevels();
        try {
            result.take = sink->finishTake();
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    }

    void drop() {
        if (!engine) return;
        engine->stop();
        engine->removeTap();
        engine.reset();
    }
};

AudioRecorder::AudioRecorder(AudioEngineFactory& engines, MicrophoneAccess& microphone, Timers& timers,
                             Pause pause, QObject* parent)
    : QObject(parent)
    , microphone_(microphone)
    , timers_(timers)
    , capture_(std::make_shared<Capture>(Capture{engines, std::move(pause), sink_, nullptr, nullptr, 0})) {
    // The engine goes (on the capture thread) before the recorder does, and its tap with it.
    capture_->publishLevel = [this](float level) {
        postToMainThread(this, [this, level] { pushLevel(level); });
    };
}

AudioRecorder::~AudioRecorder() {
    thread_.run([capture = capture_] { capture->drop(); });
}

void AudioRecorder::sleepThread(double seconds) {
    QThread::usleep(static_cast<unsigned long>(seconds * 1e6));
}

bool AudioRecorder::isRecording() const {
    return current_ && current_->started && !current_->stopAsked;
}

bool AudioRecorder::isWaiting() const {
    return waiting_ > 0;
}

void AudioRecorder::start(Started answer) {
    if (current_ && !current_->isOver()) {
        if (current_->started) {
            if (answer) postToMainThread(this, [answer] { answer(nullptr); });
        } else {
            current_->startAnswers.push_back(std::move(answer));
        }
        return;
    }
    auto take = std::make_shared<Take>();
    take->ticket = ++lastTicket_;
    take->startAnswers.push_back(std::move(answer));
    current_ = take;
    ++waiting_;
    setLevels({});

    switch (microphone_.status()) {
    case MicrophoneAccess::Status::denied: {
        const std::exception_ptr denied =
            std::make_exception_ptr(RecorderError(RecorderError::microphoneDenied));
        postToMainThread(this, [this, take, denied] { answerStart(take, denied); });
        return;
    }
    case MicrophoneAccess::Status::notDetermined:
        microphone_.requestAccess();
        break;
    case MicrophoneAccess::Status::restricted:
    case MicrophoneAccess::Status::authorized:
        break;
    }

    take->startBound = timers_.schedule(answerBound, [guard = QPointer(this), weak = std::weak_ptr(take)] {
        if (const std::shared_ptr<Take> take = weak.lock(); take && guard) guard->startTimedOut(take);
    });
    const QDeadlineTimer deadline(std::chrono::milliseconds(qint64(answerBound * 1000)));
    thread_.run([this, capture = capture_, take, deadline] {
        std::exception_ptr error;
        try {
            capture->start(take->ticket, deadline);
        } catch (...) {
            error = std::current_exception();
        }
        postToMainThread(this, [this, take, error] { answerStart(take, error); });
    });
}

void AudioRecorder::stop(Stopped answer) {
    if (!current_ || current_->isOver()) {
        if (answer) postToMainThread(this, [answer] { answer(std::nullopt, nullptr); });
        return;
    }
    std::shared_ptr<Take> take = current_;
    take->stopAsked = true;
    take->stopAnswer = std::move(answer);
    ++waiting_;
    setLevels({});
    take->stopBound = timers_.schedule(answerBound, [guard = QPointer(this), weak = std::weak_ptr(take)] {
        if (const std::shared_ptr<Take> take = weak.lock(); take && guard) guard->stopTimedOut(take);
    });
    thread_.run([this, capture = capture_, take] {
        StopResult result = capture->stop(take->ticket);
        postToMainThread(this, [this, take, result = std::move(result)]() mutable {
            answerStop(take, std::move(result));
        });
    });
}

void AudioRecorder::answerStart(const std::shared_ptr<Take>& take, std::exception_ptr error) {
    // A late answer after the bound: the take was failed already, and the capture thread drops an
    // engine that started after all.
    if (take->startAnswered) return;
    take->startAnswered = true;
    take->startBound.reset();
    take->started = !error;
    --waiting_;
    for (const Started& answer : std::exchange(take->startAnswers, {}))
        if (answer) answer(error);
}

void AudioRecorder::startTimedOut(const std::shared_ptr<Take>& take) {
    answerStart(take, std::make_exception_ptr(RecorderError(RecorderError::notAnswering)));
    // Behind the start that did not answer: its engine, should it start after all, stops at once.
    if (!take->stopAsked) thread_.run([capture = capture_, ticket = take->ticket] { capture->stop(ticket); });
}

void AudioRecorder::answerStop(const std::shared_ptr<Take>& take, StopResult result) {
    if (take->stopAnswered) return;
    take->stopAnswered = true;
    take->stopBound.reset();
    --waiting_;
    // A take whose start failed (or was given up) captured nothing, even when its engine ran late.
    if (!take->started) result = {};
    lastTakeLevels_ = result.levels;
    if (take->stopAnswer) take->stopAnswer(std::move(result.take), result.error);
}

void AudioRecorder::stopTimedOut(const std::shared_ptr<Take>& take) {
    // The capture thread is stuck with the server: what the tap delivered up to now is the take. Should
    // the start still be unanswered, nothing was captured for this take.
    StopResult result;
    if (take->started) {
        result.levels = sink_->takeLevels();
        try {
            result.take = sink_->finishTake();
        } catch (...) {
            result.error = std::current_exception();
        }
    }
    answerStop(take, std::move(result));
}

void AudioRecorder::pushLevel(float level) {
    // Levels of a take that has ended no longer belong on the waveform.
    if (!current_ || current_->isOver()) return;
    QList<float> levels = levels_;
    levels.append(level);
    if (levels.size() > maximumLevels) levels.remove(0, levels.size() - maximumLevels);
    setLevels(std::move(levels));
}

void AudioRecorder::setLevels(QList<float> levels) {
    if (levels == levels_) return;
    levels_ = std::move(levels);
    emit levelsChanged();
}

} // namespace lark
