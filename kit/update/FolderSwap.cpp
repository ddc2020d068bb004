#include "kit/update/FolderSwap.h"

#include "kit/update/SystemError.h"
#include "kit/update/UpdateFailure.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace lark::FolderSwap {

int renameExchange(const char* first, const char* second) {
    return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
}

void swapIn(const QString& candidate, const QString& installed, Exchange exchange) {
    if (exchange(candidate.toLocal8Bit().constData(), installed.toLocal8Bit().constData()) == 0) return;
    const int error = errno;
    const QString folder = QFileInfo(installed).absolutePath();
    if (error == EINVAL || error == ENOSYS)
        throw UpdateFailure("The file system of " + folder +
                            " can't swap Wordlark's folder in one step, so Wordlark doesn't update itself "
                            "there. Install the new version by hand.");
    SystemError::fail("Could not replace " + installed, error);
}

} // namespace lark::FolderSwap
