#include "kit/update/InstalledCopy.h"

#include "kit/storage/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lark {

namespace {

bool isRealFolder(const QString& path) {
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `path` is `folder` or lies below it.
bool isUnder(const QString& path, const QString& folder) {
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix) || path + QLatin1Char('/') == prefix;
}

} // namespace

std::optional<InstalledCopy> InstalledCopy::at(const QString& root) {
    const QString cleaned = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    if (!isRealFolder(cleaned)) return std::nullopt;
    InstalledCopy copy{cleaned, {}, 0};
    QFile info(buildInfoPath(cleaned));
    if (!QFileInfo(copy.executable()).isFile() || !info.open(QIODevice::ReadOnly)) return std::nullopt;
    const AppInfo::BuildInfo buildInfo = AppInfo::decodeBuildInfo(info.read(65536));
    copy.identifier = AppInfo::identifier(buildInfo);
    copy.build = AppInfo::buildNumber(buildInfo);
    return copy;
}

std::optional<InstalledCopy> InstalledCopy::holding(const QString& executablePath) {
    const QFileInfo executable(executablePath);
    const QString folder = executable.absolutePath();
    if (executable.fileName() != QStringLiteral("wordlark") ||
        QFileInfo(folder).fileName() != QStringLiteral("bin"))
        return std::nullopt;
    return at(QFileInfo(folder).absolutePath());
}

std::optional<InstalledCopy> InstalledCopy::running() {
    if (!QCoreApplication::instance()) return std::nullopt;
    return holding(QCoreApplication::applicationFilePath());
}

QStringList InstalledCopy::standardMediaRoots() {
    return {QStringLiteral("/media/"), QStringLiteral("/run/media/")};
}

bool InstalledCopy::isOnReadOnlyMedia(const QStringList& mediaRoots) const {
    for (const QString& media : mediaRoots)
        if (isUnder(root, media)) return true;
    struct statvfs volume {};
    return ::statvfs(root.toLocal8Bit().constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
}

bool InstalledCopy::isManagedBySystem() const {
    return isUnder(root, QStringLiteral("/usr")) || !canBeReplaced();
}

bool InstalledCopy::canBeReplaced() const {
    const QString parent = QFileInfo(root).absolutePath();
    return ::access(root.toLocal8Bit().constData(), W_OK) == 0 &&
           ::access(parent.toLocal8Bit().constData(), W_OK) == 0;
}

} // namespace lark
