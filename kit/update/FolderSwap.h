#pragma once

#include <QString>

// Puts a new folder in the place of an installed one in one step, so a reader never sees the place
// empty or half-written. Both folders must be on the same file system.
namespace lark::FolderSwap {

// Afterwards `installed` holds what `candidate` held; returns the path that now holds the old
// folder (`candidate` itself when the file system exchanges the two atomically, else a name beside
// it). Throws UpdateFailure with the system's description.
QString swapIn(const QString& candidate, const QString& installed);

// The same with two renames, for file systems that can't exchange: the old folder aside, then the
// new one in (and the old one back should that fail).
QString swapInByRenames(const QString& candidate, const QString& installed);

} // namespace lark::FolderSwap
