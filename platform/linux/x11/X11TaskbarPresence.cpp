/*
 * Applies the taskbar setting to this process's ordinary windows by editing their _NET_WM_STATE on
 * Qt's X connection. An application-wide event filter catches each window's show event and applies
 * shown_ then, and setShownInTaskbar() stores a new value and reapplies it to the windows that
 * already exist. Both paths end in apply(), which either sends a request to the window manager or
 * rewrites the property, depending on whether the window is mapped.
 */
#include "platform/linux/x11/X11TaskbarPresence.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace lark {

namespace {

Display* qtDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

bool isOrdinaryWindow(const QWindow* window) {
    // Compares the whole type, not a flag: Qt::Popup, Qt::Tool and Qt::ToolTip contain the
    // Qt::Window bit, and a bit test would let them through.
    const Qt::WindowType type = window->type();
    return window->isTopLevel() && (type == Qt::Window || type == Qt::Dialog);
}

// The window's _NET_WM_STATE atoms.
std::vector<Atom> states(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    // A missing property also returns Success, but with format 0, so the format check leaves the
    // list empty. Format-32 items arrive as longs, the size of an Atom, which is what makes the
    // cast right.
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32)
        atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data) XFree(data);
    return atoms;
}

} // namespace

X11TaskbarPresence::X11TaskbarPresence(QObject* parent)
    : QObject(parent) {
    if (qGuiApp) qGuiApp->installEventFilter(this);
}

X11TaskbarPresence::~X11TaskbarPresence() {
    if (qGuiApp) qGuiApp->removeEventFilter(this);
}

void X11TaskbarPresence::setShownInTaskbar(bool shown) {
    shown_ = shown;
    if (!qGuiApp) return;
    // A window without a platform handle is skipped, because winId() in apply() would create its
    // native window early. Its show event brings it up to date later.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && isOrdinaryWindow(window)) apply(window, window->isVisible());
}

bool X11TaskbarPresence::eventFilter(QObject* watched, QEvent* event) {
    // A window's show event comes before it is mapped, while the state is still the window's own.
    if (event->type() == QEvent::Show && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        if (window->handle() && isOrdinaryWindow(window)) apply(window, false);
    }
    return QObject::eventFilter(watched, event);
}

void X11TaskbarPresence::apply(QWindow* window, bool onScreen) {
    Display* display = qtDisplay();
    if (!display) return;
    const Window xid = Window(window->winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    if (onScreen) {
        // The window manager owns the state of a mapped window: it is asked.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = xid;
        message.xclient.message_type = state;
        message.xclient.format = 32;
        message.xclient.data.l[0] = shown_ ? 0 : 1; // remove, add
        message.xclient.data.l[1] = long(skip);
        message.xclient.data.l[3] = 1; // from an application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &message);
    } else {
        // Before mapping the window's own state is kept, and the toolkit adds its states to it.
        std::vector<Atom> atoms = states(display, xid, state);
        // Erasing before adding keeps the atom from appearing twice when the window is shown
        // again, and leaves the other states as they were.
        std::erase(atoms, skip);
        if (!shown_) atoms.push_back(skip);
        if (atoms.empty())
            XDeleteProperty(display, xid, state);
        else
            XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    }
    XFlush(display);
}

} // namespace lark
