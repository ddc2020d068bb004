/*
 * Plays one recording at a time: toggle() silences the current sound, reads and decodes the whole
 * file, hands it to the output and only then publishes the id. The sound's end returns through the
 * main thread to the same stop() that a press uses.
 */
#include "app/windows/KeptAudioPlayer.h"

#include "kit/platform/MainThread.h"
#include "kit/storage/AtomicFile.h"

#include <cerrno>

namespace lark {

KeptAudioPlayer::KeptAudioPlayer(AudioOutput& output, std::function<void(const QString&)> log,
                                 QObject* parent)
    : QObject(parent)
    , output_(output)
    , log_(std::move(log)) {}

KeptAudioPlayer::~KeptAudioPlayer() = default;

void KeptAudioPlayer::toggle(const QUuid& id, const QString& path) {
    if (playingID_ == id) {
        stop();
        return;
    }
    // Comes before the file is read, so each failure below can simply return: nothing plays and
    // listeners already know.
    stop();

    const auto fail = [this](const QString& reason) {
        if (log_) log_(QStringLiteral("kept audio playback failed: ") + reason);
    };
    AtomicFile::Contents file = AtomicFile::readContents(path);
    switch (file.outcome) {
    case AtomicFile::Contents::Outcome::read:
        break;
    case AtomicFile::Contents::Outcome::missing:
        fail(QStringLiteral("The file could not be opened: ") + qt_error_string(ENOENT));
        return;
    case AtomicFile::Contents::Outcome::notAFile:
    case AtomicFile::Contents::Outcome::tooLarge:
        fail(QStringLiteral("The file is not a WAV audio file."));
        return;
    case AtomicFile::Contents::Outcome::failed:
        fail(QStringLiteral("The file could not be opened."));
        return;
    }
    try {
        PcmAudio audio = readWAV(file.bytes);
        const quint64 generation = ++generation_;
        playback_ = output_.play(std::move(audio), [this, generation] {
            postToMainThread(this, [this, generation] {
                // If sound 1's end arrives once sound 2 has started, 1 differs from 2 and it is
                // ignored. After a manual stop the number still matches, but playback_ is null, so
                // no second announcement follows.
                if (generation == generation_ && playback_) stop();
            });
        });
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
        return;
    }
    playingID_ = id;
    emit playingIDChanged();
}

void KeptAudioPlayer::stop() {
    playback_.reset();
    playingID_.reset();
    emit playingIDChanged();
}

} // namespace lark
