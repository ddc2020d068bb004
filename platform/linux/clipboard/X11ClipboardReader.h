#pragma once

#include "app/platform/Pasteboard.h"

#include <chrono>
#include <functional>

namespace lark {

// Reads an X selection (the clipboard, or the primary selection) as a requestor of its own: its text
// and the hint for clipboard managers, on a connection of its own, so whatever the selection's owner
// does, the caller waits for it no longer than the owner's time. Any thread.
class X11ClipboardReader {
public:
    enum class Selection { clipboard, primary };
    // The clock the owner's time is counted on: steady_clock's, or a test's.
    using WaitClock = std::function<std::chrono::steady_clock::time_point()>;

    // The text as "text/plain" in UTF-8 and the hint as it was offered; empty when the selection is
    // empty or holds no text, or when its owner took longer than `ownerTime` to answer our requests,
    // all of them together. The waits are taken from `ownerTime`, so reads that follow share what is
    // left. Only the waits for the owner count: on a busy machine this process's own slowness (its
    // thread starting late, its connection) must not cost the user's clipboard.
    static QList<std::pair<QString, QByteArray>>
    read(Selection selection, std::chrono::milliseconds& ownerTime,
         const WaitClock& clock = std::chrono::steady_clock::now);
};

} // namespace lark
