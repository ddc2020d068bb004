#pragma once

#include "app/controller/InstalledApplications.h"
#include "app/platform/Workspace.h"
#include "platform/linux/x11/X11Connection.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

namespace lark {

// The frontmost application of an X11 desktop: the window named by the root window's
// _NET_ACTIVE_WINDOW, with its WM_CLASS class, its _GTK_APPLICATION_ID and the process in its
// _NET_WM_PID, named as its desktop entry names it (the entry whose StartupWMClass or desktop-file id
// matches the application id or the window class; never the window's title). Read through a
// connection of its own whenever the window manager changes the active window, so that asking never
// waits on the X server. Sleep and wake are not its business.
class X11Workspace final : public Workspace {
    Q_OBJECT
public:
    using ApplicationLoader = std::function<QList<InstalledApplication>()>;

    // `displayName` empty: $DISPLAY. Without a display there is never a frontmost application.
    // `applications` lists the desktop entries; it runs once, on the thread pool, and until it has
    // answered applications go by their window class.
    explicit X11Workspace(
        QByteArray displayName = {},
        ApplicationLoader applications = [] { return InstalledApplications::all(); },
        QObject* parent = nullptr);
    ~X11Workspace() override;

    std::optional<FrontmostApp> frontmostApplication() const override { return frontmost_; }
    bool isConnected() const { return connection_ != nullptr; }
    // The desktop entries have been read.
    bool hasApplications() const { return applicationsLoaded_; }

private:
    void handleEvent(union _XEvent& event);
    void refresh();
    // The active window's identity as the window itself gives it.
    std::optional<FrontmostApp> readActiveWindow();
    // Names the window's application after its desktop entry, when one matches.
    std::optional<FrontmostApp> resolve(const std::optional<FrontmostApp>& window) const;
    void update();

    std::unique_ptr<X11Connection> connection_;
    unsigned long activeWindowAtom_ = 0;
    unsigned long gtkApplicationIDAtom_ = 0;
    unsigned long pidAtom_ = 0;
    unsigned long utf8StringAtom_ = 0;
    QList<InstalledApplication> applications_;
    bool applicationsLoaded_ = false;
    std::optional<FrontmostApp> activeWindow_;
    std::optional<FrontmostApp> frontmost_;
};

} // namespace lark
