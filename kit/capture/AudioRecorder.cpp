#include "kit/capture/AudioRecorder.h"

#include "kit/capture/RecorderError.h"
#include "kit/platform/MainThread.h"

#include <QThread>

namespace lark {

AudioRecorder::AudioRecorder(AudioEngineFactory& engines, MicrophoneAccess& microphone, Pause pause,
                             QObject* parent)
    : QObject(parent)
    , engines_(engines)
    , microphone_(microphone)
    , pause_(std::move(pause)) {}

AudioRecorder::~AudioRecorder() {
    if (engine_) {
        engine_->stop();
        engine_->removeTap();
    }
}

void AudioRecorder::sleepThread(double seconds) {
    QThread::usleep(static_cast<unsigned long>(seconds * 1e6));
}

void AudioRecorder::start() {
    if (engine_) return;
    switch (microphone_.status()) {
    case MicrophoneAccess::Status::denied:
        throw RecorderError(RecorderError::microphoneDenied);
    case MicrophoneAccess::Status::notDetermined:
        microphone_.requestAccess();
        break;
    case MicrophoneAccess::Status::restricted:
    case MicrophoneAccess::Status::authorized:
        break;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            activateEngine();
            return;
        } catch (...) {
            if (attempt == activationAttempts) throw;
        }
        pause_(pauseBetweenAttempts);
    }
}

void AudioRecorder::activateEngine() {
    std::unique_ptr<AudioEngine> engine = engines_.makeEngine();
    const AudioInputFormat format = engine->inputFormat();
    if (!(format.sampleRate > 0) || format.channelCount == 0)
        throw RecorderError(RecorderError::noInputDevice);

    sink_->reset(format.sampleRate);
    // The tap keeps the sink alive on its own; the recorder outlives the tap because stop and the
    // destructor remove it before the recorder goes.
    engine->installTap(tapBufferFrames, [sink = sink_, this](const AudioTapBuffer& buffer) {
        const float level = sink->append(buffer);
        postToMainThread(this, [this, level] { pushLevel(level); });
    });
    try {
        engine->start();
    } catch (...) {
        engine->removeTap();
        engine->stop();
        throw;
    }
    engine_ = std::move(engine);
    setLevels({});
}

std::optional<QByteArray> AudioRecorder::stop() {
    if (!engine_) return std::nullopt;
    // Stopping first lets the engine hand over what it captured up to now.
    engine_->stop();
    engine_->removeTap();
    engine_.reset();
    setLevels({});

    lastTakeLevels_ = sink_->takeLevels();
    return sink_->finishTake();
}

void AudioRecorder::pushLevel(float level) {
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
