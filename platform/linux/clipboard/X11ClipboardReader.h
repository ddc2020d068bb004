#pragma once

#include "app/platform/Pasteboard.h"

#include <QDeadlineTimer>

namespace lark {

// Reads an X selection (the clipboard, or the primary selection) as a requestor of its own: its text
// and the hint for clipboard managers, on a connection of its own, so whatever the selection's owner
// does, the caller waits no longer than the deadline. Any thread.
class X11ClipboardReader {
public:
    enum class Selection { clipboard, primary };

    // The text as "text/plain" in UTF-8 and the hint as it was offered; empty when the selection is
    // empty or holds no text, or when its owner did not hand the text over before the deadline.
    static QList<std::pair<QString, QByteArray>> read(Selection selection, QDeadlineTimer deadline);
};

} // namespace lark
