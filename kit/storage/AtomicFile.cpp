#include "kit/storage/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace lark::AtomicFile {

namespace {
Q_LOGGING_CATEGORY(storageLog, "lark.storage")

constexpr QFileDevice::Permissions privateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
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
    if (!ensureFolder(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(privateFile);
    // A small write stays in Qt's buffer until the commit, and the commit renames even when writing
    // that buffer out failed (a full disk): flush and check first, so a cut file never replaces the old.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        qCWarning(storageLog).noquote() << "could not write" << path << "-" << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(storageLog).noquote() << "could not write" << path << "-" << file.errorString();
        return false;
    }
    return true;
}

std::optional<QByteArray> read(const QString& path, const QDateTime& now) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(path, now);
        return std::nullopt;
    }
    return file.readAll();
}

QString setAside(const QString& path, const QDateTime& now) {
    const QString target = path + ".unreadable-" + now.toUTC().toString("yyyyMMdd'T'HHmmss'Z'");
    if (!QFile::rename(path, target)) {
        qCWarning(storageLog) << "could not move the unreadable file" << path << "aside";
        return {};
    }
    qCWarning(storageLog) << "moved the unreadable file" << path << "to" << target;
    return target;
}

} // namespace lark::AtomicFile
