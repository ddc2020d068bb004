#pragma once

#include "kit/update/FileDescriptor.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace lark::AtomicFile {

// Creates `folder` and its missing parents; folders this creates are private to the user (0700).
bool ensureFolder(const QString& folder);

// Replaces the file at `path` in one step with `bytes`, creating its folder on demand. The file is
// private to the user (0600): stored files hold dictated text and audio. False when nothing was written:
// the data did not all reach the disk, or the file is one that could not be moved aside (see setAside).
bool write(const QString& path, const QByteArray& bytes);
// As write(), with the content written by `fill` to the new file's descriptor, from its start (for a
// writer that copies much of it from another file without reading it); false from `fill` writes
// nothing.
bool write(const QString& path, const std::function<bool(int descriptor)>& fill);

// What swap() found in the file's place as it put its own there.
struct Swap {
    bool written = false;
    // The bytes that stood at the path the moment the new file took its place; nothing when no file
    // stood there.
    std::optional<QByteArray> replaced;
    // Not written because the file in place was not the one expected: what stands there (nothing: no
    // file).
    std::optional<std::optional<QByteArray>> found;
};
// Held by the writers that share a folder around a read, merge and write of a file in it, or an
// exchange and its undoing: another process's write then never falls between them. Readers that must
// not see the file an exchange puts in place only to undo it hold it shared. The lock is on the folder,
// which stays the same while the files in it are replaced. Not open when the folder cannot be opened or
// locked: the caller then goes on without it, as it would on a file system without locks.
enum class FolderLock { exclusive, shared };
FileDescriptor lockFolder(const QString& folder, FolderLock mode = FolderLock::exclusive);

// As write(), in one step that hands back what it replaced. With `expected`, a writer that shares the
// folder with others never takes a file it has not seen off the disk: when the file in place holds
// anything else (nothing: no file), that file is put back at once and handed back in `found`, and
// nothing is written; the caller merges it and writes again. The exchange and its undoing hold the
// folder's lock, so two writers of this program never exchange over each other. Logs nothing: a
// caller that retries logs once.
Swap swap(const QString& path, const QByteArray& bytes,
          const std::optional<std::optional<QByteArray>>& expected = std::nullopt);

// Seam for tests that cut the process at a chosen write: called on the writing thread after each
// write() or swap() that reached the disk, with its path. Empty: none.
void setWriteObserver(std::function<void(const QString& path)> observer);

// Far beyond any file this program stores: a larger one (a sparse file, a runaway writer) is not one
// of its files, and reading it whole could exhaust the memory.
constexpr qint64 maxStoredFileBytes = qint64(256) * 1024 * 1024;

// What a look at a stored file found.
struct Contents {
    enum class Outcome {
        read,
        missing,
        notAFile, // a folder, a FIFO, a device, a socket, or a link to one of them
        tooLarge,
        failed, // no answer now: no permission, too many open files, an I/O error
    };
    Outcome outcome = Outcome::missing;
    QByteArray bytes;
};
// Reads the file at `path` when it is a regular file (or a link to one) of at most `maxBytes`, checked
// on the opened file before anything is read. Never waits for a writer (a FIFO is not opened for
// reading) and never sets the file aside: the caller decides.
Contents readContents(const QString& path, qint64 maxBytes = maxStoredFileBytes);

// The file's bytes; nothing when the file does not exist. A file that exists but cannot be read (see
// readContents) is moved aside first, the reason logged (see setAside), so a later write cannot
// overwrite it.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes = maxStoredFileBytes,
                               const QDateTime& now = QDateTime::currentDateTimeUtc());

// Renames a stored file that cannot be used to `path` + ".unreadable-" + the UTC time (and "-2",
// "-3", ... when that name is taken) and logs it, so the store can start empty without destroying
// what was there. Returns the new path, or an empty string when the rename failed; write() then
// refuses to replace the file until it is gone or a later attempt moves it aside.
QString setAside(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());

// As setAside, for a file that readContents found unusable (`why`, its limit `maxBytes`): the reason is
// logged first.
QString setAside(const QString& path, Contents::Outcome why, qint64 maxBytes = maxStoredFileBytes,
                 const QDateTime& now = QDateTime::currentDateTimeUtc());

// Deletes the temporary files that writes of `path` interrupted by a crash left beside it: QSaveFile
// names them `path` + "." + six letters. A store calls this at start, before it reads or writes.
void sweepTemporaries(const QString& path);
// The same for every stored file in `folder` whose name `isStoredFile` accepts.
void sweepTemporaries(const QString& folder,
                      const std::function<bool(const QString& fileName)>& isStoredFile);

// The decoded content of a stored file: nothing when the file is missing, and nothing, with the file
// moved aside, when it cannot be read or `decode` answers nothing, so the next save cannot overwrite it.
template <typename Decode>
auto readDecoded(const QString& path, Decode decode, qint64 maxBytes = maxStoredFileBytes)
    -> decltype(decode(QByteArray())) {
    const std::optional<QByteArray> bytes = read(path, maxBytes);
    if (!bytes) return std::nullopt;
    auto decoded = decode(*bytes);
    if (!decoded) setAside(path);
    return decoded;
}

} // namespace lark::AtomicFile
