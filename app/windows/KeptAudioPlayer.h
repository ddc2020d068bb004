#pragma once

#include "app/controller/DebugLog.h"
#include "app/platform/AudioOutput.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace lark {

// Plays the kept audio of one dictation at a time and says which one plays, so every row of the
// dictations list can show play or stop. Main thread only.
class KeptAudioPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QUuid> playingID READ playingID NOTIFY playingIDChanged)

public:
    explicit KeptAudioPlayer(AudioOutput& output, std::function<void(const QString&)> log = debugLog,
                             QObject* parent = nullptr);
    ~KeptAudioPlayer() override;

    // The dictation whose audio plays, set exactly while a sound plays.
    const std::optional<QUuid>& playingID() const { return playingID_; }

    // Stops `id` when it is the one playing; otherwise stops any other and plays the WAV file at
    // `path`. A file that cannot be played leaves the player stopped, with a line in the debug log.
    void toggle(const QUuid& id, const QString& path);
    // Silences what plays; announces playingID even when nothing played.
    void stop();

signals:
    void playingIDChanged();

private:
    AudioOutput& output_;
    std::function<void(const QString&)> log_;
    std::unique_ptr<AudioPlayback> playback_;
    std::optional<QUuid> playingID_;
    // Counts the sounds started, so the end of an earlier sound never stops a later one.
    quint64 generation_ = 0;
};

} // namespace lark
