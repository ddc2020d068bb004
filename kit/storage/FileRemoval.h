#pragma once

#include <QString>

namespace lark::FileRemoval {

// Removes the file or folder at `path` with everything in it, never following a symbolic link: a link
// (at `path` or inside) is unlinked and what it points to stays; only real folders are emptied. True
// when nothing is left at `path` (also when nothing was there).
bool removeTree(const QString& path);

} // namespace lark::FileRemoval
