/*
 * Copies a tree by recursion: copyEntry() examines one entry without following it, makes its like
 * at the destination and calls itself for what a folder holds, while copyFile() transfers a file's
 * data. New files and folders begin with access for the owner alone and get their final
 * permissions once filled. The first failure throws and ends the whole copy.
 */
#include "kit/update/TreeCopy.h"

#include "kit/update/FileDescriptor.h"
#include "kit/update/SystemError.h"
#include "kit/update/UpdateFailure.h"

#include <QByteArray>
#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace lark::TreeCopy {

namespace {

// Copies the data regions only and gives the copy the source's size, so holes stay holes: a sparse
// file never grows to its apparent size on the way.
void copyFile(const QByteArray& from, const QByteArray& to, const struct stat& info) {
    const QString reading = "Could not read " + QString::fromLocal8Bit(from);
    const QString writing = "Could not write " + QString::fromLocal8Bit(to);
    const FileDescriptor source(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.isOpen()) SystemError::fail(reading, errno);
    // O_EXCL makes a name that is already taken an error, so nothing present is overwritten.
    const FileDescriptor target(
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.isOpen()) SystemError::fail(writing, errno);
    std::vector<char> buffer(1 << 16);
    for (off_t data = 0;;) {
        // Each round copies one data region. With data in bytes 0 to 4095 and a hole up to 1 MiB,
        // the seeks give 0 and 4096, and the next SEEK_DATA fails with ENXIO; an empty file does
        // so at once.
        data = ::lseek(source.get(), data, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break; // no data after this point
        if (data < 0) SystemError::fail(reading, errno);
        const off_t hole = ::lseek(source.get(), data, SEEK_HOLE);
        if (hole < 0) SystemError::fail(reading, errno);
        while (data < hole) {
            // The seeks above move the file's position, so reading and writing name their offsets
            // themselves.
            const ssize_t count = ::pread(source.get(), buffer.data(),
                                          size_t(std::min<off_t>(off_t(buffer.size()), hole - data)), data);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) SystemError::fail(reading, errno);
            if (count == 0) break; // the file shrank meanwhile
            // pwrite may take fewer bytes than offered; the rest follows from where it stopped.
            for (ssize_t done = 0; done < count;) {
                const ssize_t written =
                    ::pwrite(target.get(), buffer.data() + done, size_t(count - done), data + done);
                if (written < 0 && errno == EINTR) continue;
                if (written < 0) SystemError::fail(writing, errno);
                done += written;
            }
            data += count;
        }
        // Short of the hole means that the source ended early; ftruncate then fills the copy with
        // zeros up to the size first seen.
        if (data < hole) break;
    }
    // The size also restores a hole at the end, which no write reached. For the mode, 04775
    // becomes 0755 and 0444 becomes 0644.
    if (::ftruncate(target.get(), info.st_size) != 0 ||
        ::fchmod(target.get(), (info.st_mode & 0755) | 0600) != 0)
        SystemError::fail(writing, errno);
}

void copyEntry(const QString& from, const QString& to) {
    const QByteArray source = from.toLocal8Bit();
    const QByteArray target = to.toLocal8Bit();
    const QString reading = "Could not read " + from;
    const QString writing = "Could not write " + to;
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) SystemError::fail(reading, errno);
    if (S_ISLNK(info.st_mode)) {
        // readlink adds no terminator, hence the extra byte. The minimum of 4096 serves file
        // systems that report a link's size as 0.
        std::vector<char> link(size_t(info.st_size) + 1 > 4096 ? size_t(info.st_size) + 1 : 4096);
        const ssize_t length = ::readlink(source.constData(), link.data(), link.size() - 1);
        if (length < 0) SystemError::fail(reading, errno);
        link[size_t(length)] = '\0';
        if (::symlink(link.data(), target.constData()) != 0) SystemError::fail(writing, errno);
    } else if (S_ISREG(info.st_mode)) {
        copyFile(source, target, info);
    } else if (S_ISDIR(info.st_mode)) {
        // The source's mode waits until the entries are in: a folder with 0555 couldn't be filled
        // by its owner, and ends as 0755.
        if (::mkdir(target.constData(), 0700) != 0) SystemError::fail(writing, errno);
        const QStringList names =
            QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names)
            copyEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        if (::chmod(target.constData(), (info.st_mode & 0755) | 0700) != 0) SystemError::fail(writing, errno);
    } else {
        throw UpdateFailure(QStringLiteral("The copy holds a device or other special file."));
    }
}

} // namespace

void copy(const QString& source, const QString& destination) {
    copyEntry(source, destination);
}

} // namespace lark::TreeCopy
