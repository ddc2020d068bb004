#pragma once

#include "app/platform/DesktopStacking.h"
#include "platform/linux/x11/X11Connection.h"

#include <QByteArray>

#include <memory>

namespace lark {

// The stacking of an X11 desktop, followed on a connection of its own: the root window's
// _NET_ACTIVE_WINDOW and _NET_CURRENT_DESKTOP, and the owner of the _NET_WM_CM_Sn selection that a
// compositing manager holds (announced by a MANAGER message, gone with its window).
class X11DesktopStacking final : public DesktopStacking {
    Q_OBJECT
public:
    // `displayName` empty: $DISPLAY. Without an X display the session is a Wayland one, where the
    // display server always composites, and nothing is ever reported.
    explicit X11DesktopStacking(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11DesktopStacking() override;

    bool isCompositing() const override { return compositorOwner_ != 0 || !connection_; }
    bool isConnected() const { return connection_ != nullptr; }

private:
    void handleEvent(union _XEvent& event);
    void refreshCompositor();

    std::unique_ptr<X11Connection> connection_;
    unsigned long activeWindowAtom_ = 0;
    unsigned long currentDesktopAtom_ = 0;
    unsigned long managerAtom_ = 0;
    unsigned long compositorSelection_ = 0;
    unsigned long compositorOwner_ = 0;
};

} // namespace lark
