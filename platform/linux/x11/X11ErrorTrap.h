#pragma once

#include <X11/Xlib.h>

namespace lark {

// Catches the X errors of the requests made on one display during its life, in place of Xlib's default
// handler, which ends the process. Main thread only.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();

    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request made so far; the error code of the first one
    // that failed since the trap was set, or Success.
    int sync();

private:
    static int handle(Display* display, XErrorEvent* error);

    Display* display_;
    XErrorHandler previous_;
    X11ErrorTrap* outer_;
    int error_ = Success;
};

} // namespace lark
