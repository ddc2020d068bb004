#include "app/windows/KeptAudioPlayer.h"

#include "kit/platform/MainThread.h"
#include "kit/storage/AtomicFile.h"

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
    stop();

    const auto fail = [this](const QString& reason) {
        if (log_) log_(QStringLiteral("kept audio playback failed: ") + reason);
    };
    AtomicFile::Contents file = AtomicFile::readContents(path);
    if (file.outcome != AtomicFile::Contents::Outcome::read) {
        fail(QStringLiteral("The file could not be read: ") + path);
        return;
    }
    try {
        PcmAudio audio = readWAV(file.bytes);
        const quint64 generation = ++generation_;
        playback_ = output_.play(std::move(audio), [this, generation] {
            postToMainThread(this, [this, generation] {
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
