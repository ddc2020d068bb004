/*
 * Keeps the current log path in one process-wide variable and folds a log found in the group's
 * container into its cache folder. logURL() fills the path on first use, logToAppGroup() replaces
 * it and resetLogURL() forgets it, each under the same mutex.
 */
#include "kit/handoff/Diag.h"

#include "kit/storage/AtomicFile.h"

#include <QFile>
#include <QStandardPaths>

#include <mutex>

namespace lark::Diag {

namespace {

std::mutex urlMutex;
// Kept apart from the path, since an absent path is also a settled answer and must not trigger
// another lookup.
bool urlSet = false;
std::optional<QString> url;

std::optional<QString> documentsLog() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) return std::nullopt;
    return documents + "/diag.log";
}

void setLogURL(const QString& path) {
    std::lock_guard lock(urlMutex);
    url = path;
    urlSet = true;
}

// True only when every byte was written and the file closed without error.
bool append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    if (!existed) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const bool written = file.write(bytes) == bytes.size();
    // QFile buffers writes, so a failure may first show when closing flushes them; the error is
    // therefore read afterwards.
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

std::optional<QString> logURL() {
    std::lock_guard lock(urlMutex);
    if (!urlSet) {
        url = documentsLog();
        urlSet = true;
    }
    return url;
}

void logToAppGroup(const AppGroup& group, const QString& name) {
    const std::optional<QString> container = group.containerFolder();
    if (!container || !AppGroup::isSingleComponent(name)) return;
    const QString cacheFolder = *container + "/cache";
    const QString source = *container + "/" + name;
    const QString destination = cacheFolder + "/" + name;

    const AtomicFile::Contents log = AtomicFile::readContents(source);
    // The source is the only copy of the log until the destination holds it.
    if (log.outcome == AtomicFile::Contents::Outcome::read && AtomicFile::ensureFolder(cacheFolder) &&
        append(destination, log.bytes))
        QFile::remove(source);
    // Runs even when nothing was moved. A source that could not be read or appended stays in
    // place, and a later call tries it again.
    setLogURL(destination);
}

void log(const QString&) {}

void resetLogURL() {
    std::lock_guard lock(urlMutex);
    urlSet = false;
    url.reset();
}

} // namespace lark::Diag
