#pragma once

#include "kit/platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lark {

// Takes waiting for their transcription, one WAV file each in the folder "pending" of the product
// folder, named "<whole seconds since 1970>-<UUID>.wav". The folder is the state: takes survive
// failed requests, crashes and restarts. Only a week's worth and at most five takes are kept.
class PendingTakes {
public:
    static constexpr qint64 maximumAgeSeconds = 604'800;
    static constexpr int maximumCount = 5;

    PendingTakes(const QString& productFolder, const Clock& clock = Clock::system());

    QString directory() const { return directory_; }

    // Writes the take and returns its path; nothing when the write failed.
    std::optional<QString> save(const QByteArray& take, const QDateTime& date);
    // The two halves of save: the path of a new take recorded at `date`, known before anything is
    // written, and the write to that path (false when it failed).
    QString newPath(const QDateTime& date) const;
    bool saveAt(const QString& path, const QByteArray& take);
    // Paths of the pending takes, oldest first; takes dated later than now come first of all.
    QStringList all() const;
    // `paths` (takes on disk or not) in the order of all().
    QStringList ordered(const QStringList& paths) const;
    // Deletes the take and its ".body" sidecar; paths outside the pending folder are left alone.
    void discard(const QString& path);
    // Deletes takes older than a week and all but the five newest, and what interrupted writes left.
    void prune();
    // The name in the pending folder; nothing for a name that would leave the folder.
    std::optional<QString> url(const QString& fileName) const;

    // The date in the file name, or the distant past when the name does not start with a plain number.
    static QDateTime recordedAt(const QString& path);
    // The UUID in the file name, which the take's history entry carries as its id, so a take already
    // in the history is known; nothing for a name without one.
    static std::optional<QUuid> takeID(const QString& path);
    static QString bodyURL(const QString& path) { return path + ".body"; }
    static QDateTime distantPast();

private:
    bool isInDirectory(const QString& path) const;

    QString directory_;
    const Clock& clock_;
};

} // namespace lark
