/*
 * Does by hand, on the default display, the part of a window manager that names the active window.
 * Activating writes the root property that the pid lookup later reads; without a connection the
 * first does nothing and the second gives 0.
 */
#include "tests/support/X11Desktop.h"

#include "tests/support/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lark::test {

void X11Desktop::Closer::operator()(Display* display) const {
    XCloseDisplay(display);
}

X11Desktop::X11Desktop()
    : display_(XOpenDisplay(nullptr)) {}

void X11Desktop::activate(unsigned long window) {
    Display* display = display_.get();
    if (!display) return;
    const Window target = window;
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&target), 1);
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
    // Waits until the server has handled both requests, so other connections see the change once
    // this returns.
    XSync(display, False);
}

long X11Desktop::activeWindowPid() {
    Display* display = display_.get();
    if (!display) return 0;
    const unsigned long window = property(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return window ? long(property(window, "_NET_WM_PID", XA_CARDINAL)) : 0;
}

// Gives the first value, or 0 when the property yields none.
unsigned long X11Desktop::property(unsigned long window, const char* name, unsigned long type) {
    const std::vector<unsigned long> values = windowProperty(display_.get(), window, name, type);
    return values.empty() ? 0 : values.front();
}

} // namespace lark::test
