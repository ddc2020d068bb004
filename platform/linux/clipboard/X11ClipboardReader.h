#pragma once

#include "app/platform/Pasteboard.h"

#include <QDeadlineTimer>

namespace lark {

// Reads the X clipboard (the CLIPBOARD selection) as a requestor of its own: its text and the hint for
// clipboard managers, on a connection of its own, so whatever the clipboard's owner does, the caller
// waits no longer than the deadline. Any thread.
class X11ClipboardReader {
public:
    // The text as "text/plain" in UTF-8 and the hint as it was offered; empty when the clipboard is
    // empty or holds no text, or when its owner did not hand the text over before the deadline.
    static PasteboardSnapshot read(QDeadlineTimer deadline);
};

} // namespace lark
