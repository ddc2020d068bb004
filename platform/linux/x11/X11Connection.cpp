/*
 * Owns an Xlib connection and hands its events to one handler. Data on the socket leads to
 * dispatchEvents, either through the notifier or by the owner's own call, and that empties Xlib's
 * queue in order.
 */
#include "platform/linux/x11/X11Connection.h"

#include <X11/Xlib.h>

namespace lark {

std::unique_ptr<X11Connection> X11Connection::open(const QByteArray& displayName, Reader reader) {
    Display* display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display) return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(display, reader));
}

QString X11Connection::displayNameFor(const QByteArray& displayName) {
    return QString::fromLocal8Bit(XDisplayName(displayName.isEmpty() ? nullptr : displayName.constData()));
}

X11Connection::X11Connection(Display* display, Reader reader)
    : display_(display) {
    if (reader != Reader::mainThread) return;
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatchEvents(); });
}

X11Connection::~X11Connection() {
    // The notifier watches the descriptor that XCloseDisplay closes, so it has to go first.
    notifier_.reset();
    XCloseDisplay(display_);
}

unsigned long X11Connection::rootWindow() const {
    return DefaultRootWindow(display_);
}

int X11Connection::socket() const {
    return ConnectionNumber(display_);
}

void X11Connection::dispatchEvents() {
    // A handler's own requests may read events; the loop that runs already hands them on.
    if (dispatching_) return;
    dispatching_ = true;
    // XPending sends buffered requests and reads what has arrived without blocking; XNextEvent is
    // called only when an event is queued, so it does not wait.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // Events that arrive before a handler is set are taken off the queue and dropped.
        if (handler_) handler_(event);
    }
    dispatching_ = false;
}

} // namespace lark
