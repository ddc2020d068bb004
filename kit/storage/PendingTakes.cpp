#include "kit/storage/PendingTakes.h"

#include "kit/storage/AtomicFile.h"
#include "kit/storage/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lark {

namespace {
// Only a name with a slash, or the folder's own "." and "..", leaves the folder: any other name, odd
// as it may be, is a file in it that can be pruned and discarded.
bool isSafeName(const QString& name) {
    return !name.isEmpty() && !name.contains('/') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}
} // namespace

PendingTakes::PendingTakes(const QString& productFolder, const Clock& clock)
    : directory_(productFolder + "/pending")
    , clock_(clock) {}

QDateTime PendingTakes::distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

std::optional<QString> PendingTakes::save(const QByteArray& take, const QDateTime& date) {
    const QString path = newPath(date);
    if (!saveAt(path, take)) return std::nullopt;
    return path;
}

QString PendingTakes::newPath(const QDateTime& date) const {
    return directory_ + "/" + QString::number(date.toSecsSinceEpoch()) + "-" +
           JsonCoding::uuidText(QUuid::createUuid()) + ".wav";
}

bool PendingTakes::saveAt(const QString& path, const QByteArray& take) {
    if (!AtomicFile::write(path, take)) return false;
    prune();
    return true;
}

QStringList PendingTakes::all() const {
    const QFileInfoList entries = QDir(directory_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList takes;
    for (const QFileInfo& entry : entries)
        if (entry.suffix() == QLatin1String("wav")) takes << entry.absoluteFilePath();
    return ordered(takes);
}

QStringList PendingTakes::ordered(const QStringList& paths) const {
    const QDateTime now = clock_.now();
    struct Take {
        QString path;
        QDateTime date;
        bool datedLater;
    };
    std::vector<Take> found;
    for (const QString& path : paths) {
        const QDateTime date = recordedAt(path);
        found.push_back({path, date, date > now});
    }
    // A take dated later than now (recorded before the clock was set back, or a foreign file) would
    // sort as the newest for good and push real takes out: it is never too old, but it sorts before
    // every take dated up to now, so it is the first to go when too many wait.
    std::stable_sort(found.begin(), found.end(), [](const Take& a, const Take& b) {
        if (a.datedLater != b.datedLater) return a.datedLater;
        return a.date < b.date;
    });
    QStringList takes;
    for (const Take& take : found)
        takes << take.path;
    return takes;
}

void PendingTakes::discard(const QString& path) {
    if (!isInDirectory(path)) return;
    QFile::remove(path);
    QFile::remove(bodyURL(path));
}

void PendingTakes::prune() {
    AtomicFile::sweepTemporaries(directory_, [](const QString& name) { return name.endsWith(".wav"); });
    const QDateTime cutoff = clock_.now().addSecs(-maximumAgeSeconds);
    for (const QString& take : all())
        if (recordedAt(take) < cutoff) discard(take);
    const QStringList remaining = all();
    for (qsizetype i = 0; i < remaining.size() - maximumCount; ++i)
        discard(remaining[i]);
}

std::optional<QString> PendingTakes::url(const QString& fileName) const {
    if (!isSafeName(fileName)) return std::nullopt;
    return directory_ + "/" + fileName;
}

bool PendingTakes::isInDirectory(const QString& path) const {
    const QFileInfo info(path);
    return isSafeName(info.fileName()) &&
           QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QFileInfo(directory_).absoluteFilePath());
}

QDateTime PendingTakes::recordedAt(const QString& path) {
    // Only plain digits with an optional fraction count as a date: "nan", "inf" or "9e99" would
    // otherwise sort as the newest take and push real takes out.
    static const QRegularExpression leadingNumber(QStringLiteral("^-*([0-9]+(?:\\.[0-9]+)?)(?:-|$)"));
    const QString stem = QFileInfo(path).completeBaseName();
    const QRegularExpressionMatch match = leadingNumber.match(stem);
    if (!match.hasMatch()) return distantPast();
    const double seconds = match.captured(1).toDouble();
    if (!std::isfinite(seconds) || seconds > 1e12) return distantPast();
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
}

std::optional<QUuid> PendingTakes::takeID(const QString& path) {
    static const QRegularExpression uuidAfterDate(
        QStringLiteral("^-*[0-9]+(?:\\.[0-9]+)?-([0-9A-Fa-f]{8}-(?:[0-9A-Fa-f]{4}-){3}[0-9A-Fa-f]{12})$"));
    const QRegularExpressionMatch match = uuidAfterDate.match(QFileInfo(path).completeBaseName());
    if (!match.hasMatch()) return std::nullopt;
    const QUuid id = QUuid::fromString(match.captured(1));
    if (id.isNull()) return std::nullopt;
    return id;
}

} // namespace lark
