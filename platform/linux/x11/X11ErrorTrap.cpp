#include "platform/linux/x11/X11ErrorTrap.h"

namespace lark {

namespace {
X11ErrorTrap* innermost = nullptr;
} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display_(display)
    , outer_(innermost) {
    // Errors of earlier requests belong to whoever made them.
    XSync(display_, False);
    previous_ = XSetErrorHandler(&X11ErrorTrap::handle);
    innermost = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    innermost = outer_;
    XSetErrorHandler(previous_);
}

int X11ErrorTrap::sync() {
    XSync(display_, False);
    return error_;
}

int X11ErrorTrap::handle(Display* display, XErrorEvent* error) {
    for (X11ErrorTrap* trap = innermost; trap; trap = trap->outer_) {
        if (trap->display_ != display) continue;
        if (trap->error_ == Success) trap->error_ = error->error_code;
        return 0;
    }
    // Not ours: the handler that was in place before the outermost trap decides.
    X11ErrorTrap* outermost = innermost;
    while (outermost->outer_)
        outermost = outermost->outer_;
    return outermost->previous_ ? outermost->previous_(display, error) : 0;
}

} // namespace lark
