/*
 * Reads a window's size limits and current size over a connection opened for that one call, with X
 * errors silenced while it asks.
 */
#include "tests/support/X11WindowHints.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace lark::test {

std::optional<X11WindowSize> x11WindowSize(const QByteArray& display, unsigned long window) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display.constData()),
                                                                 XCloseDisplay);
    if (!connection) return std::nullopt;
    // A window that is gone raises BadWindow; answer nothing instead of ending the program.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSizeHints hints{};
    long supplied = 0;
    XWindowAttributes attributes{};
    const bool read = XGetWMNormalHints(connection.get(), window, &hints, &supplied) != 0 &&
                      XGetWindowAttributes(connection.get(), window, &attributes) != 0;
    // The error handler is process-wide, so errors still on their way must arrive before the
    // previous one is back.
    XSync(connection.get(), False);
    XSetErrorHandler(previous);
    if (!read) return std::nullopt;

    X11WindowSize size;
    // A limit whose flag is unset stays empty, not 0 by 0: hints with only PMinSize give no
    // maximum.
    if (hints.flags & PMinSize) size.minimum = QSize(hints.min_width, hints.min_height);
    if (hints.flags & PMaxSize) size.maximum = QSize(hints.max_width, hints.max_height);
    size.current = QSize(attributes.width, attributes.height);
    return size;
}

} // namespace lark::test
