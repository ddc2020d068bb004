#pragma once

#include <QString>

// Copies a folder with everything in it, never following a link: links are copied as links, files
// keep their permissions less setuid, setgid and sticky bits, and the owner may always read and
// write what was copied; a sparse file stays sparse. A device or other special file stops the copy.
namespace lark::TreeCopy {

// `destination` must not exist yet. Throws UpdateFailure with the system's description; what was
// copied before a failure stays for the caller to remove.
void copy(const QString& source, const QString& destination);

} // namespace lark::TreeCopy
