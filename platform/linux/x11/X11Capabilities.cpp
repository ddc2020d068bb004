/*
 * Opens a short-lived connection to the named X server, asks it for the two extensions and returns
 * the answers as flags. Each early return leaves the flags not yet asked about at false, and the
 * connection closes on every way out.
 */
#include "platform/linux/x11/X11Capabilities.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace lark {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

} // namespace

X11Capabilities X11Capabilities::probe(const QString& displayName) {
    X11Capabilities capabilities;
    if (displayName.isEmpty()) return capabilities; // XOpenDisplay would fall back to $DISPLAY
    const std::unique_ptr<Display, DisplayCloser> display(
        XOpenDisplay(displayName.toLocal8Bit().constData()));
    if (!display) return capabilities;
    capabilities.reachable = true;

    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error)) {
        // The call overwrites both numbers with the server's answer: 2.0 leaves the flag false,
        // 2.1 and 2.2 set it.
        int major = 2, minor = 2; // the newest version we speak; the server answers its own
        if (XIQueryVersion(display.get(), &major, &minor) == Success)
            capabilities.xinput21 = major > 2 || (major == 2 && minor >= 1);
    }
    int xtestMajor = 0, xtestMinor = 0;
    capabilities.xtest = XTestQueryExtension(display.get(), &event, &error, &xtestMajor, &xtestMinor);
    return capabilities;
}

} // namespace lark
