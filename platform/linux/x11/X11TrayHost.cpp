#include "platform/linux/x11/X11TrayHost.h"

#include <QApplication>
#include <QByteArray>
#include <QWidget>

#include <X11/Xlib.h>

namespace lark {

namespace {

Display* qtDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The window Qt docks into the tray; it exists only while the icon is shown and a tray was found.
QWidget* iconWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget->internalWinId())
            return widget;
    return nullptr;
}

} // namespace

bool X11TrayHost::isRunning() {
    Display* display = qtDisplay();
    if (!display) return false;
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None;
}

bool X11TrayHost::holdsIcon() {
    Display* display = qtDisplay();
    QWidget* icon = iconWindow();
    if (!display || !icon) return false;
    const Window window = Window(icon->internalWinId());
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // The tray takes the icon into a window of its own and maps it there.
    XWindowAttributes attributes{};
    return parent != root && XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

} // namespace lark
