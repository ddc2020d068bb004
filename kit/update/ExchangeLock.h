#pragma once

#include "kit/update/FileDescriptor.h"

#include <QString>

#include <optional>

// The lock that Wordlark processes of one install share on the folder that holds its copy (or its
// downloads), which stays the same file whichever copy is in place. Whoever makes a new copy there
// and exchanges it holds it exclusively, from the first file to the swap; the start-up sweep of
// leftovers takes it without waiting, and leaves the folder alone when another process holds it.
namespace lark::ExchangeLock {

enum class Mode {
    exclusive, // a new copy is made and swapped in, or leftovers are swept
    shared,    // downloads are made in a folder of their own: no sweep meanwhile, other downloads may go on
};

// Waits for the lock. Throws UpdateFailure when the folder can't be opened or locked.
FileDescriptor hold(const QString& folder, Mode mode = Mode::exclusive);
// The exclusive lock, or nothing when another process holds the lock or the folder can't be opened.
std::optional<FileDescriptor> tryHold(const QString& folder);

} // namespace lark::ExchangeLock
