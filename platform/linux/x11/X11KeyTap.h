#pragma once

#include "app/platform/KeyTap.h"
#include "platform/linux/x11/X11Connection.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace lark {

// The dictation key on an X11 desktop, through a connection of its own. Modifier keys are watched
// through XInput2 raw key events and never kept from the applications; plain keys (F13, F16, the Menu
// key) are grabbed, so that each press can be swallowed or replayed to the focused application. The
// keyboard is let go before the follow-up work of an event runs. Keys are found by their position
// on the keyboard, not by what the layout maps them to.
class X11KeyTap final : public KeyTap {
public:
    // `displayName` empty: $DISPLAY. In a Wayland session an X client sees no keys of the other
    // windows, so the tap refuses to start there.
    explicit X11KeyTap(QByteArray displayName = {}, bool waylandSession = isWaylandSession());
    ~X11KeyTap() override;

    X11KeyTap(const X11KeyTap&) = delete;
    X11KeyTap& operator=(const X11KeyTap&) = delete;

    void setHandler(Handler handler) override { handler_ = std::move(handler); }
    std::optional<QString> watch(HotkeyChoice key) override;

    // The desktop session says it is a Wayland one.
    static bool isWaylandSession();

private:
    std::optional<QString> connectToServer();
    unsigned char keycodeOf(HotkeyChoice key) const;
    void stopWatching();
    void handleEvent(union _XEvent& event);
    void handleRawKey(bool press, unsigned long time);
    void handleGrabbedKey(bool press, unsigned long time);
    KeyResponse ask(KeyEvent::Kind kind, unsigned long time);

    QByteArray displayName_;
    bool waylandSession_;
    Handler handler_;
    std::unique_ptr<X11Connection> connection_;
    int xinputOpcode_ = 0;

    std::optional<HotkeyChoice> key_;
    unsigned char keycode_ = 0;
    bool grabbed_ = false;
    bool keyIsDown_ = false;
    // The current press of a grabbed key went on to the application: its release then reaches us
    // only as a raw event, as the grab is no longer active.
    bool pressPassedOn_ = false;
};

} // namespace lark
