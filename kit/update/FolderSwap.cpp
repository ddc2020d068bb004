/*
 * Swaps two folders in a single rename and can try out beforehand whether a file system supports
 * that. Both paths judge the errno of the exchange function they are given by the same test.
 */
#include "kit/update/FolderSwap.h"

#include "kit/update/SystemError.h"
#include "kit/update/UpdateFailure.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lark::FolderSwap {

// Both paths must exist; they trade places with no moment at which either name is missing.
int renameExchange(const char* first, const char* second) {
    return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
}

namespace {

// What an exchange that fails with `error` says of its file system.
bool cantExchange(int error) {
    // ENOSYS comes from a kernel without the call, EINVAL from a file system without the exchange
    // flag.
    return error == EINVAL || error == ENOSYS;
}

QString cantExchangeMessage(const QString& folder) {
    return "The file system of " + folder +
           " can't swap Wordlark's folder in one step, so Wordlark doesn't update itself there. Install "
           "the new version by hand.";
}

} // namespace

void swapIn(const QString& candidate, const QString& installed, Exchange exchange) {
    if (exchange(candidate.toLocal8Bit().constData(), installed.toLocal8Bit().constData()) == 0) return;
    // Saved first, since building the messages may overwrite errno.
    const int error = errno;
    if (cantExchange(error)) throw UpdateFailure(cantExchangeMessage(QFileInfo(installed).absolutePath()));
    SystemError::fail("Could not replace " + installed, error);
}

// Swaps two empty trial folders inside the folder itself, so the answer holds for its file system.
// Nothing returned means no refusal was found, not that a swap will work: a failed mkdir or
// another error also ends that way.
std::optional<QString> refusal(const QString& folder, Exchange exchange) {
    const QString trial = folder + QStringLiteral("/.Lark-update-") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                          QStringLiteral("-trial-");
    const QByteArray first = (trial + QLatin1Char('1')).toLocal8Bit();
    const QByteArray second = (trial + QLatin1Char('2')).toLocal8Bit();
    int error = 0;
    if (::mkdir(first.constData(), 0700) != 0) return std::nullopt;
    if (::mkdir(second.constData(), 0700) == 0) {
        // Kept before the clean-up, whose rmdir calls may change errno.
        if (exchange(first.constData(), second.constData()) != 0) error = errno;
        ::rmdir(second.constData());
    }
    ::rmdir(first.constData());
    if (cantExchange(error)) return cantExchangeMessage(folder);
    return std::nullopt;
}

} // namespace lark::FolderSwap
