#include "kit/update/UpdateArchive.h"

#include "kit/update/FileDescriptor.h"
#include "kit/update/PathParts.h"
#include "kit/update/UpdateFailure.h"

#include <QSet>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace lark::UpdateArchive {

namespace {

struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

[[noreturn]] void refuse(const QString& reason) {
    throw UpdateFailure("The download couldn't be unpacked safely (" + reason + "), so it wasn't installed.");
}

// The path's parts (see PathParts); refused when absolute, stepping out or holding an empty part.
QStringList components(const QString& path) {
    const PathParts::Split split = PathParts::split(path);
    if (!split.problem) return split.parts;
    switch (*split.problem) {
    case PathParts::Problem::absolute:
        refuse(QStringLiteral("an entry has an absolute path"));
    case PathParts::Problem::stepsOut:
        refuse(QStringLiteral("an entry steps out of its folder"));
    case PathParts::Problem::empty:
        break;
    }
    refuse(QStringLiteral("an entry's path has an empty part"));
}

QString entryPath(archive_entry* entry, bool hardlink) {
    const char* utf8 = hardlink ? archive_entry_hardlink_utf8(entry) : archive_entry_pathname_utf8(entry);
    if (utf8) return QString::fromUtf8(utf8);
    const char* raw = hardlink ? archive_entry_hardlink(entry) : archive_entry_pathname(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

// What has been unpacked so far, for the limits and the links.
struct Unpacking {
    const Limits& limits;
    int entries = 0;
    qint64 total = 0;
    QSet<QString> links{};  // each link's path below the root
    QSet<QString> routes{}; // each path a link's target passes through or ends at

    void countEntry() {
        if (++entries > limits.maxEntries) refuse(QStringLiteral("it has more entries than allowed"));
    }
};

// Opens the folder `parts` below `root`, one level at a time and never through a link, making the
// missing levels (each one counts as an entry).
FileDescriptor openFolder(int root, const QStringList& parts, Unpacking* unpacking) {
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const QString& part : parts) {
        const QByteArray name = part.toLocal8Bit();
        FileDescriptor next(
            ::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen() && errno == ENOENT && unpacking) {
            unpacking->countEntry();
            if (::mkdirat(current.get(), name.constData(), 0700) != 0 && errno != EEXIST)
                refuse(QStringLiteral("a folder couldn't be made"));
            next = FileDescriptor(
                ::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!next.isOpen()) refuse(QStringLiteral("an entry's path leads through a link or a file"));
        current = std::move(next);
    }
    return current;
}

// A link's target, read from the folder `from`, must stay inside the top folder that holds the link:
// that folder is what gets installed, so a way through its parent would lead out of the install.
// Read as text, that holds only while no step of the way is itself a link: a link may neither lead
// to or through another link nor be made where an earlier link's way passes.
void checkLink(const QStringList& from, const QString& name, const QString& target, Unpacking& unpacking) {
    if (from.isEmpty()) refuse(QStringLiteral("a link stands outside the package's folder"));
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        refuse(QStringLiteral("a link leads outside the update"));
    const QString path = QStringList(from + QStringList{name}).join(QLatin1Char('/'));
    if (unpacking.routes.contains(path)) refuse(QStringLiteral("a link leads through another link"));
    QStringList resolved = from;
    QSet<QString> route;
    for (const QString& part : target.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) {
            resolved.removeLast();
            if (resolved.isEmpty()) refuse(QStringLiteral("a link leads outside the update"));
        } else {
            resolved << part;
        }
        const QString step = resolved.join(QLatin1Char('/'));
        if (step == path || unpacking.links.contains(step))
            refuse(QStringLiteral("a link leads through another link"));
        route.insert(step);
    }
    unpacking.links.insert(path);
    unpacking.routes.unite(route);
}

// Writes the entry's data blocks where they belong, leaving the gaps between them as holes.
void writeData(archive* reader, int file, qint64 size) {
    for (;;) {
        const void* block = nullptr;
        size_t count = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &count, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) refuse(QStringLiteral("the archive is damaged"));
        if (offset < 0 || qint64(count) > size - offset) refuse(QStringLiteral("the archive is damaged"));
        const char* bytes = static_cast<const char*>(block);
        while (count > 0) {
            const ssize_t written = ::pwrite(file, bytes, count, off_t(offset));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) refuse(QStringLiteral("a file couldn't be written"));
            bytes += written;
            offset += written;
            count -= size_t(written);
        }
    }
    // A hole at the end has no block: the file still gets its whole size.
    if (::ftruncate(file, off_t(size)) != 0) refuse(QStringLiteral("a file couldn't be written"));
}

} // namespace

void extract(const QString& package, const QString& destination, const Limits& limits) {
    std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
    if (!reader) refuse(QStringLiteral("out of memory"));
    // Nothing but gzip-compressed tar: the fewer formats, the less to go wrong.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), package.toLocal8Bit().constData(), 65536) != ARCHIVE_OK)
        refuse(QStringLiteral("the archive is damaged"));

    const FileDescriptor root(
        ::open(destination.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.isOpen()) refuse(QStringLiteral("the folder to unpack into is missing"));

    Unpacking unpacking{limits};
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) refuse(QStringLiteral("the archive is damaged"));
        unpacking.countEntry();

        QStringList parts = components(entryPath(entry, false));
        if (parts.isEmpty()) continue; // the archive's own top folder, "./"
        const QString lastPart = parts.takeLast();
        const QByteArray name = lastPart.toLocal8Bit();
        const FileDescriptor folder = openFolder(root.get(), parts, &unpacking);
        const mode_t permissions = archive_entry_perm(entry) & 0755;

        if (archive_entry_hardlink(entry)) {
            QStringList targetParts = components(entryPath(entry, true));
            if (targetParts.isEmpty()) refuse(QStringLiteral("a link leads outside the update"));
            const QByteArray targetName = targetParts.takeLast().toLocal8Bit();
            const FileDescriptor targetFolder = openFolder(root.get(), targetParts, nullptr);
            struct stat target {};
            if (::fstatat(targetFolder.get(), targetName.constData(), &target, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(target.st_mode) ||
                ::linkat(targetFolder.get(), targetName.constData(), folder.get(), name.constData(), 0) != 0)
                refuse(QStringLiteral("a hard link doesn't lead to a file of the update"));
            continue;
        }

        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR: {
            if (::mkdirat(folder.get(), name.constData(), 0700) != 0) {
                struct stat existing {};
                if (errno != EEXIST ||
                    ::fstatat(folder.get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISDIR(existing.st_mode))
                    refuse(QStringLiteral("a folder couldn't be made"));
            }
            if (::fchmodat(folder.get(), name.constData(), permissions | 0700, 0) != 0)
                refuse(QStringLiteral("a folder couldn't be made"));
            break;
        }
        case AE_IFREG: {
            const FileDescriptor file(::openat(folder.get(), name.constData(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!file.isOpen()) refuse(QStringLiteral("an entry is there twice or can't be written"));
            // Counted by the size it claims, which a sparse entry's few data blocks don't show.
            const qint64 size = archive_entry_size_is_set(entry) ? qint64(archive_entry_size(entry)) : 0;
            if (size < 0 || size > limits.maxTotalBytes - unpacking.total)
                refuse(QStringLiteral("it is larger than allowed"));
            unpacking.total += size;
            writeData(reader.get(), file.get(), size);
            if (::fchmod(file.get(), permissions | 0600) != 0)
                refuse(QStringLiteral("a file couldn't be written"));
            break;
        }
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            checkLink(parts, lastPart, target ? QString::fromLocal8Bit(target) : QString(), unpacking);
            if (::symlinkat(target, folder.get(), name.constData()) != 0)
                refuse(QStringLiteral("an entry is there twice or can't be written"));
            break;
        }
        default:
            refuse(QStringLiteral("it holds a device or other special file"));
        }
    }
}

} // namespace lark::UpdateArchive
