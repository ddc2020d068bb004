#pragma once

#include <QString>

// Unpacks an update package, a gzip-compressed tar archive, into a folder of its own. Only folders,
// regular files and links are unpacked, and a link only inside a top folder of the package, leading
// to a place inside that same folder (the folder an update installs); an entry that would step out
// (an empty or ".." part, an absolute path, a path through a link), a link that leads to or through
// another link, a device or other special file, a second entry of the same name, or more than the
// limits allow fails the whole package. Every folder counts as an entry, those an entry's path makes too, and
// every file counts by its apparent size; a sparse file is unpacked with its holes. Permissions are masked:
// no setuid, setgid or sticky bits, no write for others; the owner may always read and write, so the
// next update can replace what this one unpacked.
namespace lark::UpdateArchive {

struct Limits {
    qint64 maxTotalBytes = qint64(1) << 30; // the sum of the files' apparent sizes
    int maxEntries = 20000;
};

// Unpacks `package` into `destination`, an existing empty folder. Throws UpdateFailure; what was
// unpacked before a failure stays for the caller to remove.
void extract(const QString& package, const QString& destination, const Limits& limits = {});

} // namespace lark::UpdateArchive
