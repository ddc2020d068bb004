#pragma once

#include "app/platform/Workspace.h"
#include "platform/linux/x11/X11Connection.h"

#include <QByteArray>

#include <memory>

namespace lark {

// The frontmost application of an X11 desktop: the window named by the root window's
// _NET_ACTIVE_WINDOW, identified by its _GTK_APPLICATION_ID or else its WM_CLASS class, with the process
// in its _NET_WM_PID. Read through a connection of its own whenever the window manager changes the
// active window, so that asking never waits on the X server. Sleep and wake are not its business.
class X11Workspace final : public Workspace {
    Q_OBJECT
public:
    // `displayName` empty: $DISPLAY. Without a display there is never a frontmost application.
    explicit X11Workspace(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11Workspace() override;

    std::optional<FrontmostApp> frontmostApplication() const override { return frontmost_; }
    bool isConnected() const { return connection_ != nullptr; }

private:
    void handleEvent(union _XEvent& event);
    void refresh();
    std::optional<FrontmostApp> readFrontmost();

    std::unique_ptr<X11Connection> connection_;
    unsigned long activeWindowAtom_ = 0;
    unsigned long gtkApplicationIDAtom_ = 0;
    unsigned long pidAtom_ = 0;
    unsigned long utf8StringAtom_ = 0;
    std::optional<FrontmostApp> frontmost_;
};

} // namespace lark
