#include "kit/update/FolderSwap.h"

#include "kit/update/UpdateFailure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace lark::FolderSwap {

namespace {

[[noreturn]] void fail(int error) {
    throw UpdateFailure(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

QString swapIn(const QString& candidate, const QString& installed) {
    if (::renameat2(AT_FDCWD, candidate.toLocal8Bit().constData(), AT_FDCWD,
                    installed.toLocal8Bit().constData(), RENAME_EXCHANGE) == 0)
        return candidate;
    // EINVAL: the file system has no exchange (some network and FUSE file systems).
    if (errno != EINVAL && errno != ENOSYS) fail(errno);
    return swapInByRenames(candidate, installed);
}

QString swapInByRenames(const QString& candidate, const QString& installed) {
    const QString aside = candidate + QStringLiteral("-previous");
    if (::rename(installed.toLocal8Bit().constData(), aside.toLocal8Bit().constData()) != 0) fail(errno);
    if (::rename(candidate.toLocal8Bit().constData(), installed.toLocal8Bit().constData()) != 0) {
        const int error = errno;
        ::rename(aside.toLocal8Bit().constData(), installed.toLocal8Bit().constData());
        fail(error);
    }
    return aside;
}

} // namespace lark::FolderSwap
