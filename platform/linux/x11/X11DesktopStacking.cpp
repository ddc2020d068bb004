/*
 * Turns X events on the root window and on the compositor's window into the signals for active
 * window, desktop and compositing. The constructor selects events first and then asks for the
 * present state; afterwards handleEvent either emits directly or has refreshCompositor ask the
 * server again.
 */
#include "platform/linux/x11/X11DesktopStacking.h"

#include "platform/linux/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace lark {

X11DesktopStacking::X11DesktopStacking(QByteArray displayName, QObject* parent)
    : DesktopStacking(parent)
    , connection_(X11Connection::open(displayName)) {
    if (!connection_) return;
    Display* display = connection_->display();
    activeWindowAtom_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    currentDesktopAtom_ = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    managerAtom_ = XInternAtom(display, "MANAGER", False);
    // Each screen has its own selection: screen 0 gives _NET_WM_CM_S0.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    compositorSelection_ = XInternAtom(display, selection.constData(), False);
    // Property changes of the root window, and the MANAGER messages sent to it.
    XSelectInput(display, connection_->rootWindow(), PropertyChangeMask | StructureNotifyMask);
    connection_->setEventHandler([this](XEvent& event) { handleEvent(event); });
    // Asked only after the events are selected, so a compositor that starts in between is still
    // announced.
    refreshCompositor();
    connection_->dispatchEvents();
}

X11DesktopStacking::~X11DesktopStacking() = default;

void X11DesktopStacking::handleEvent(XEvent& event) {
    switch (event.type) {
    case PropertyNotify:
        if (event.xproperty.window != connection_->rootWindow()) return;
        if (event.xproperty.atom == activeWindowAtom_) emit activeWindowChanged();
        if (event.xproperty.atom == currentDesktopAtom_) emit currentDesktopChanged();
        return;
    case ClientMessage:
        // Other managers announce themselves with the same message type; the second data item is
        // the selection they took.
        if (event.xclient.message_type == managerAtom_ && event.xclient.format == 32 &&
            static_cast<unsigned long>(event.xclient.data.l[1]) == compositorSelection_)
            refreshCompositor();
        return;
    case DestroyNotify:
        // The server is asked again because another compositor may already hold the selection.
        if (compositorOwner_ != 0 && event.xdestroywindow.window == compositorOwner_) refreshCompositor();
        return;
    default:
        return;
    }
}

void X11DesktopStacking::refreshCompositor() {
    Display* display = connection_->display();
    const bool wasCompositing = isCompositing();
    // The owner's window can vanish between the two requests, and the resulting BadWindow would
    // otherwise end the process.
    X11ErrorTrap trap(display);
    Window owner = XGetSelectionOwner(display, compositorSelection_);
    // The owner's end is the compositor's end.
    if (owner != None) XSelectInput(display, owner, StructureNotifyMask);
    // An owner that went away before we could watch it holds nothing.
    if (trap.sync() != Success) owner = None;
    compositorOwner_ = owner;
    // One compositor replacing another changes the owner but not the answer, so nothing is
    // emitted.
    if (isCompositing() != wasCompositing) emit compositingChanged();
}

} // namespace lark
