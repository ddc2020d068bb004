#pragma once

#include "kit/capture/SampleSink.h"
#include "kit/capture/TakeLevels.h"
#include "kit/platform/AudioEngine.h"
#include "kit/platform/MicrophoneAccess.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lark {

// Records the default microphone for one take at a time and hands the take back as a 16 kHz mono
// WAV image. While recording it publishes the newest 48 loudness levels for the waveform.
class AudioRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged)

public:
    static constexpr int tapBufferFrames = 2048;
    static constexpr int maximumLevels = 48;
    static constexpr int activationAttempts = 6;
    static constexpr double pauseBetweenAttempts = 0.4;

    // Blocks the calling thread for the given seconds between activation attempts.
    using Pause = std::function<void(double seconds)>;

    AudioRecorder(AudioEngineFactory& engines, MicrophoneAccess& microphone, Pause pause = sleepThread,
                  QObject* parent = nullptr);
    ~AudioRecorder() override;

    // Starts a take; nothing happens while one runs. Blocks through up to six activation attempts.
    // Throws RecorderError or the audio system's AudioEngineError of the last attempt.
    void start();
    // The take's WAV image; nothing when no take runs or nothing was captured. Throws
    // RecorderError::takeTooLong for a take beyond the WAV size fields (over 37 hours); the recorder
    // is stopped all the same.
    std::optional<QByteArray> stop();

    bool isRecording() const { return engine_ != nullptr; }
    QList<float> levels() const { return levels_; }
    std::optional<TakeLevels> lastTakeLevels() const { return lastTakeLevels_; }

    static void sleepThread(double seconds);

signals:
    void levelsChanged();

private:
    void activateEngine();
    void pushLevel(float level);
    void setLevels(QList<float> levels);

    AudioEngineFactory& engines_;
    MicrophoneAccess& microphone_;
    Pause pause_;
    std::unique_ptr<AudioEngine> engine_;
    std::shared_ptr<SampleSink> sink_ = std::make_shared<SampleSink>();
    QList<float> levels_;
    std::optional<TakeLevels> lastTakeLevels_;
};

} // namespace lark
