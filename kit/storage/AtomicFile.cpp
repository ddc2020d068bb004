#include "kit/storage/AtomicFile.h"

#include "kit/update/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <mutex>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lark::AtomicFile {

namespace {
Q_LOGGING_CATEGORY(storageLog, "lark.storage")

constexpr QFileDevice::Permissions privateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Stored files that could not be read and could not be moved aside either: no write replaces them.
std::mutex heldMutex;
QSet<QString> heldFiles;

QString heldKey(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

void setHeld(const QString& path, bool held) {
    std::lock_guard lock(heldMutex);
    if (held)
        heldFiles.insert(heldKey(path));
    else
        heldFiles.remove(heldKey(path));
}

bool isHeld(const QString& path) {
    std::lock_guard lock(heldMutex);
    return heldFiles.contains(heldKey(path));
}

// A held file may be written over once it is gone or has been moved aside at last (a folder that was
// read-only at start may be writable now).
bool mayReplace(const QString& path) {
    if (!isHeld(path)) return true;
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
        setHeld(path, false);
        return true;
    }
    return !setAside(path).isEmpty();
}

std::mutex observerMutex;
std::function<void(const QString&)> writeObserver;

void observeWrite(const QString& path) {
    std::function<void(const QString&)> observer;
    {
        std::lock_guard lock(observerMutex);
        observer = writeObserver;
    }
    if (observer) observer(path);
}

int renameWith(const QString& from, const QString& to, unsigned int flags) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                       QFile::encodeName(to).constData(), flags);
}

bool isTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The one atomic write: `fill` writes the new file, which replaces the old only when it said all
// went well and the commit (a sync, then the rename) succeeded.
bool writeWith(const QString& path, const std::function<bool(QSaveFile& file)>& fill) {
    if (!mayReplace(path)) {
        qCWarning(storageLog) << "not writing over the unreadable file" << path;
        return false;
    }
    if (!ensureFolder(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(privateFile);
    const bool written = fill(file);
    if (!written) file.cancelWriting();
    if (!written || !file.commit()) {
        qCWarning(storageLog) << "could not write" << path;
        return false;
    }
    observeWrite(path);
    return true;
}
} // namespace

bool ensureFolder(const QString& folder) {
    QFileInfo info(folder);
    if (info.isDir()) return true;
    if (info.exists()) return false;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !ensureFolder(parent)) return false;
    return QDir().mkdir(folder, privateFolder) || QFileInfo(folder).isDir();
}

bool write(const QString& path, const QByteArray& bytes) {
    return writeWith(path, [&](QSaveFile& file) {
        // A small write stays in Qt's buffer until the commit, and the commit renames even when writing
        // that buffer out failed (a full disk): flush and check first, so a cut file never replaces the
        // old.
        return file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError;
    });
}

bool write(const QString& path, const std::function<bool(int descriptor)>& fill) {
    return writeWith(path, [&](QSaveFile& file) { return fill(file.handle()); });
}

FileDescriptor lockFolder(const QString& folder, FolderLock mode) {
    FileDescriptor descriptor(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen()) return descriptor;
    while (::flock(descriptor.get(), mode == FolderLock::shared ? LOCK_SH : LOCK_EX) != 0)
        if (errno != EINTR) {
            qCWarning(storageLog) << "could not lock" << folder;
            return FileDescriptor();
        }
    return descriptor;
}

Swap swap(const QString& path, const QByteArray& bytes,
          const std::optional<std::optional<QByteArray>>& expected) {
    Swap result;
    if (!mayReplace(path)) {
        qCWarning(storageLog) << "not writing over the unreadable file" << path;
        return result;
    }
    if (!ensureFolder(QFileInfo(path).absolutePath())) return result;
    // Named as a save's temporary, so a start sweeps what an interrupted swap left.
    QTemporaryFile file(path + ".XXXXXX");
    if (!file.open()) return result;
    file.setPermissions(privateFile);
    const bool complete = file.write(bytes) == bytes.size() && file.flush() &&
                          ::fdatasync(file.handle()) == 0 && file.error() == QFileDevice::NoError;
    if (!complete) return result;
    const QString temporary = file.fileName();
    file.close();
    const auto done = [&](std::optional<QByteArray> replaced) {
        result.written = true;
        result.replaced = std::move(replaced);
        observeWrite(path);
        return result;
    };
    // Another writer of this program exchanging between this one's exchange and its undoing would
    // leave a file in place that neither meant to stay.
    const FileDescriptor lock = lockFolder(QFileInfo(path).absolutePath());
    // The exchange hands back the file it displaced; with no file in place it must not displace one
    // that arrives meanwhile, so that case tries again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (renameWith(temporary, path, RENAME_EXCHANGE) == 0) {
            QFile displaced(temporary);
            std::optional<QByteArray> replaced;
            if (displaced.open(QIODevice::ReadOnly)) replaced = displaced.readAll();
            displaced.close();
            // Another writer's file that arrived since the caller looked goes back at once: off the disk
            // until a merged write replaced it, a kill would lose it.
            if (expected && replaced != *expected && renameWith(temporary, path, RENAME_EXCHANGE) == 0) {
                result.found = std::move(replaced);
                return result;
            }
            file.setAutoRemove(false);
            QFile::remove(temporary);
            return done(std::move(replaced));
        }
        if (errno == ENOENT && expected && *expected) {
            result.found = std::optional<QByteArray>();
            return result;
        }
        if (errno == ENOENT && renameWith(temporary, path, RENAME_NOREPLACE) == 0) {
            file.setAutoRemove(false);
            return done(std::nullopt);
        }
        if (errno == EEXIST || errno == ENOENT) continue;
        break;
    }
    if (errno != EINVAL) return result;
    // A file system without the exchange: what stands there is read just before it is replaced.
    std::optional<QByteArray> replaced = read(path);
    if (expected && replaced != *expected) {
        result.found = std::move(replaced);
        return result;
    }
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        return result;
    file.setAutoRemove(false);
    return done(std::move(replaced));
}

void setWriteObserver(std::function<void(const QString& path)> observer) {
    std::lock_guard lock(observerMutex);
    writeObserver = std::move(observer);
}

Contents readContents(const QString& path, qint64 maxBytes) {
    using Outcome = Contents::Outcome;
    const QByteArray name = QFile::encodeName(path);
    const auto unusable = [&](const struct stat& status) -> std::optional<Outcome> {
        if (!S_ISREG(status.st_mode)) return Outcome::notAFile;
        if (status.st_size > maxBytes) return Outcome::tooLarge;
        return std::nullopt;
    };
    // Looked at before it is opened, so a device is never opened; and again once open, as the path may
    // have changed in between (a FIFO opened without blocking is then caught unread).
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        // A link to nothing, or a path through a file, counts as no file, as it always has.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return {errno == ELOOP ? Outcome::notAFile : Outcome::failed, {}};
    }
    if (const std::optional<Outcome> outcome = unusable(status)) return {*outcome, {}};
    const FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) return {errno == ENOENT ? Outcome::missing : Outcome::failed, {}};
    if (::fstat(file.get(), &status) != 0) return {Outcome::failed, {}};
    if (const std::optional<Outcome> outcome = unusable(status)) return {*outcome, {}};
    // A file that grows while it is read is held to the same limit.
    Contents contents{Outcome::read, QByteArray(qsizetype(status.st_size) + 1, Qt::Uninitialized)};
    qsizetype filled = 0;
    for (;;) {
        if (filled == contents.bytes.size()) {
            if (filled > maxBytes) return {Outcome::tooLarge, {}};
            contents.bytes.resize(std::min<qint64>(qint64(filled) * 2, maxBytes + 1));
        }
        const ssize_t got =
            ::read(file.get(), contents.bytes.data() + filled, contents.bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {Outcome::failed, {}};
        if (got == 0) break;
        filled += got;
    }
    if (filled > maxBytes) return {Outcome::tooLarge, {}};
    contents.bytes.truncate(filled);
    return contents;
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, const QDateTime& now) {
    Contents contents = readContents(path, maxBytes);
    if (contents.outcome == Contents::Outcome::read) return std::move(contents.bytes);
    if (contents.outcome != Contents::Outcome::missing) setAside(path, contents.outcome, maxBytes, now);
    return std::nullopt;
}

QString setAside(const QString& path, Contents::Outcome why, qint64 maxBytes, const QDateTime& now) {
    switch (why) {
    case Contents::Outcome::notAFile:
        qCWarning(storageLog) << "the stored file" << path << "is not a regular file";
        break;
    case Contents::Outcome::tooLarge:
        qCWarning(storageLog) << "the stored file" << path << "is larger than" << maxBytes << "bytes";
        break;
    case Contents::Outcome::failed:
        qCWarning(storageLog) << "could not read the stored file" << path;
        break;
    case Contents::Outcome::read:
    case Contents::Outcome::missing:
        break;
    }
    return setAside(path, now);
}

QString setAside(const QString& path, const QDateTime& now) {
    // Two files set aside within one second must not collide: the second gets a counter.
    const QString stem = path + ".unreadable-" + now.toUTC().toString("yyyyMMdd'T'HHmmss'Z'");
    QString target = stem;
    for (int counter = 2; isTaken(target); ++counter)
        target = stem + "-" + QString::number(counter);
    if (!QFile::rename(path, target)) {
        setHeld(path, true);
        qCWarning(storageLog) << "could not move the unreadable file" << path
                              << "aside; it will not be written over";
        return {};
    }
    setHeld(path, false);
    qCWarning(storageLog) << "moved the unreadable file" << path << "to" << target;
    return target;
}

void sweepTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    sweepTemporaries(info.absolutePath(), [&](const QString& fileName) { return fileName == name; });
}

void sweepTemporaries(const QString& folder,
                      const std::function<bool(const QString& fileName)>& isStoredFile) {
    // QSaveFile's temporary: the target's name, a dot and six random letters.
    static const QRegularExpression temporary(QStringLiteral("^(.+)\\.[A-Za-z]{6}$"));
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = temporary.match(name);
        if (!match.hasMatch() || !isStoredFile(match.captured(1))) continue;
        const QString path = folder + "/" + name;
        if (QFile::remove(path))
            qCInfo(storageLog) << "removed the temporary file" << path << "of an interrupted write";
    }
}

} // namespace lark::AtomicFile
