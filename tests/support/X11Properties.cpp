#include "tests/support/X11Properties.h"

#include "platform/linux/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace lark::test {

std::vector<unsigned long> windowProperty(Display* display, unsigned long window, const char* name,
                                          unsigned long type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The window may be gone by now (another client's, or one a root property still names): that
    // answers nothing, it does not end the test process.
    X11ErrorTrap trap(display);
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                           &actualType, &format, &count, &remaining, &data) == Success &&
        data && actualType == type && format == 32)
        values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    if (trap.sync() != Success) return {};
    return values;
}

void waitForServer(Display* display) {
    XSync(display, False);
}

} // namespace lark::test
