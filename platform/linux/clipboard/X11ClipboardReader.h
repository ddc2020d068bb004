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
    // A test's clock for the owner's time, in place of the X server's.
    using WaitClock = std::function<std::chrono::steady_clock::time_point()>;
    // How this process waits for something to arrive on its connection to the X server, at most
    // `longest`: poll(2), or a test's that holds this process up.
    using Wait = std::function<void(int connection, std::chrono::milliseconds longest)>;

    // The text as "text/plain" in UTF-8 and the hint as it was offered; empty when the selection is
    // empty or holds no text, or when its owner took longer than `ownerTime` to answer our requests,
    // all of them together. The waits are taken from `ownerTime`, so reads that follow share what is
    // left. Only the owner's time counts, from each request to its answer as the X server stamps them
    // (or on `clock` when given): on a busy machine this process's own slowness (its thread starting
    // or waking late) must not cost the user's clipboard.
    static QList<std::pair<QString, QByteArray>> read(Selection selection,
                                                      std::chrono::milliseconds& ownerTime,
                                                      const WaitClock& clock = {}, const Wait& wait = {});
};

} // namespace lark
