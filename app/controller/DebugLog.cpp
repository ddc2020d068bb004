/*
 * Appends stamped lines to text files, opening the file anew for each line. append() builds the
 * whole line first, then, under the instance's mutex, opens the file, empties it if it has
 * outgrown the limit, and writes. Two process-wide instances serve the free functions debugLog()
 * and insertLog(), and differ in file name and stamp style. startDebugLog() feeds sleep and wake
 * signals into whichever log function it is given.
 */
#include "app/controller/DebugLog.h"

#include "app/platform/Workspace.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/LarkPaths.h"
#include "kit/update/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace lark {

namespace {

// Opens for appending, creating the file private to the user. Never truncates.
int openForAppend(const QByteArray& path) {
    // O_APPEND puts each write at the file's current end, so nothing here has to seek before
    // writing. The mode counts only when the file is created; an existing file keeps its
    // permissions.
    return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void writeAll(int fd, const QByteArray& bytes) {
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        // A signal that interrupts the call before anything was written is no failure, so the same
        // bytes are tried again. A short write moves the pointer on and loops for the rest.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        next += written;
        left -= written;
    }
}

QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

DebugLog::DebugLog(QString filePath, const Clock& clock, Stamp stamp)
    : filePath_(std::move(filePath))
    , clock_(clock)
    , stamp_(stamp) {}

DebugLog& DebugLog::shared() {
    static DebugLog log(LarkPaths::appSupport() + QLatin1Char('/') + fileName);
    return log;
}

DebugLog& DebugLog::insertLog() {
    static DebugLog log(LarkPaths::appSupport() + QLatin1Char('/') + insertFileName, Clock::system(),
                        Stamp::timeOfDay);
    return log;
}

QString DebugLog::timestamp(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const int offset = local.offsetFromUtc();
    if (offset == 0) return text + QLatin1Char('Z');
    // The sign is chosen apart from the size, so the division never sees a negative number: -12600
    // s gives 210 minutes, then 3 and 30, hence "-0330".
    const int minutes = std::abs(offset) / 60;
    text += QLatin1Char(offset < 0 ? '-' : '+');
    return text + twoDigits(minutes / 60) + twoDigits(minutes % 60);
}

void DebugLog::append(const QString& message) {
    const QDateTime now = clock_.now();
    const QString stamp = stamp_ == Stamp::dateAndTime
                              ? timestamp(now)
                              : now.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    const QByteArray line = (stamp + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8();
    const QByteArray path = QFile::encodeName(filePath_);

    std::lock_guard lock(mutex_);
    // A file that cannot be opened keeps what it holds; only the line is lost.
    int fd = openForAppend(path);
    // Only a missing path leads to creating the folder and one more try; with any other error the
    // line is dropped.
    if (fd < 0 && errno == ENOENT && AtomicFile::ensureFolder(QFileInfo(filePath_).absolutePath()))
        fd = openForAppend(path);
    if (fd < 0) return;
    const FileDescriptor file(fd);
    // The size is checked before the write, so a file of exactly sizeLimit bytes still takes one
    // more line and is emptied at the next.
    if (::lseek(file.get(), 0, SEEK_END) > sizeLimit && ::ftruncate(file.get(), 0) != 0) {
        // A file that cannot be emptied keeps growing; the line is still worth writing.
    }
    writeAll(file.get(), line);
}

void debugLog(const QString& message) {
    DebugLog::shared().append(message);
}

void insertLog(const QString& message) {
    DebugLog::insertLog().append(message);
}

void startDebugLog(Workspace& workspace, QObject* context, const std::function<void(const QString&)>& log) {
    log(QStringLiteral("launch"));
    // The lambdas hold their own copy of `log`, since the reference may be gone by the time a
    // signal arrives.
    QObject::connect(&workspace, &Workspace::willSleep, context,
                     [log] { log(QStringLiteral("system sleep")); });
    QObject::connect(&workspace, &Workspace::didWake, context, [log] { log(QStringLiteral("system wake")); });
}

} // namespace lark
