#pragma once

#include <QString>

#include <optional>

// Puts a new folder in the place of an installed one in one step, so a reader never sees the place
// empty or half-written. Both folders must be on the same file system.
namespace lark::FolderSwap {

// Exchanges the two paths in one step, as renameat2 with RENAME_EXCHANGE does: 0, or -1 with errno.
using Exchange = int (*)(const char* first, const char* second);
int renameExchange(const char* first, const char* second);

// Afterwards `installed` holds what `candidate` held, and `candidate` the old folder. A file system
// that can't exchange (some network and FUSE file systems) would leave a moment with no folder at
// `installed`: the swap is refused there instead. Throws UpdateFailure saying what failed; the
// installed folder is untouched then.
void swapIn(const QString& candidate, const QString& installed, Exchange exchange = &renameExchange);

// Why a copy in `folder` can never be swapped: its file system can't exchange in one step, as tried
// on two empty folders made there for the trial (".Lark-update-" names, swept should they stay).
// Nothing when it can, or when the trial can't be made: whatever stops that is told at the install.
std::optional<QString> refusal(const QString& folder, Exchange exchange = &renameExchange);

} // namespace lark::FolderSwap
