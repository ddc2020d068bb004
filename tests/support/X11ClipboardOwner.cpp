#include "tests/support/X11ClipboardOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <array>

namespace lark::test {

void X11ClipboardOwner::Closer::operator()(Display* display) const {
    XCloseDisplay(display);
}

X11ClipboardOwner::X11ClipboardOwner(Answers answers)
    : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    Display* display = display_.get();
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window_, CurrentTime);
    owns_ = XGetSelectionOwner(display, clipboard) == window_;
    if (owns_ && answers == Answers::formatsOnly) answering_ = std::thread([this] { answerFormats(); });
}

X11ClipboardOwner::~X11ClipboardOwner() {
    stopping_ = true;
    if (answering_.joinable()) answering_.join();
}

void X11ClipboardOwner::answerFormats() {
    Display* display = display_.get();
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const std::array<Atom, 5> formats = {targets, XInternAtom(display, "UTF8_STRING", False),
                                         XInternAtom(display, "text/plain;charset=utf-8", False), XA_STRING,
                                         XInternAtom(display, "text/html", False)};
    while (!stopping_) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionRequest || event.xselectionrequest.target != targets) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(formats.data()), int(formats.size()));
            XEvent notify{};
            notify.xselection.type = SelectionNotify;
            notify.xselection.requestor = request.requestor;
            notify.xselection.selection = request.selection;
            notify.xselection.target = request.target;
            notify.xselection.property = request.property;
            notify.xselection.time = request.time;
            XSendEvent(display, request.requestor, False, NoEventMask, &notify);
            XFlush(display);
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, 20);
    }
}

} // namespace lark::test
