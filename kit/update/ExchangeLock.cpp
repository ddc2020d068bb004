/*
 * Locks a folder through flock on a descriptor opened for it. The returned descriptor is the lock:
 * closing it, or letting it go out of scope, gives the lock up.
 */
#include "kit/update/ExchangeLock.h"

#include "kit/update/SystemError.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace lark::ExchangeLock {

namespace {

FileDescriptor openFolder(const QString& folder) {
    // Close-on-exec keeps a program started meanwhile from inheriting the descriptor and with it
    // the lock.
    return FileDescriptor(::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

FileDescriptor hold(const QString& folder, Mode mode) {
    FileDescriptor descriptor = openFolder(folder);
    if (!descriptor.isOpen()) SystemError::fail("Could not open " + folder, errno);
    // A signal can interrupt the wait with EINGTR, which means trying again, not failure.
    while (::flock(descriptor.get(), mode == Mode::shared ? LOCK_SH : LOCK_EX) != 0)
        if (errno != EINTR) SystemError::fail("Could not lock " + folder, errno);
    return descriptor;
}

std::optional<FileDescriptor> tryHold(const QString& folder) {
    FileDescriptor descriptor = openFolder(folder);
    if (!descriptor.isOpen()) return std::nullopt;
    while (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return std::nullopt;
    return descriptor;
}

} // namespace lark::ExchangeLock
