#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

struct _XDisplay;

namespace lark::test {

// The virtual display that scripts/test starts, from WORDLARK_TEST_DISPLAY.
std::optional<QByteArray> testDisplay();
// An X server answers on `display`. The helpers below end the test program when none does.
bool canOpenDisplay(const QByteArray& display);

// An application window for desktop tests, on a connection of its own: it can take the input focus as
// a window manager would give it, and it records the keys it receives.
class X11FixtureWindow {
public:
    struct Key {
        int keycode = 0;
        bool press = false;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // An empty `gtkApplicationID` or a `pid` of 0 leaves that property out.
    X11FixtureWindow(const QByteArray& display, const QByteArray& wmClass,
                     const QByteArray& gtkApplicationID = {}, long pid = 0);
    ~X11FixtureWindow();

    X11FixtureWindow(const X11FixtureWindow&) = delete;
    X11FixtureWindow& operator=(const X11FixtureWindow&) = delete;

    unsigned long window() const { return window_; }

    // Takes the input focus and names the window in the root window's _NET_ACTIVE_WINDOW.
    void activate();
    // Puts the window above its siblings, as a window manager does with the window it activates.
    void raise();
    // Every key the window received since the last call, once the server has caught up.
    std::vector<Key> takeKeys();

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

// Names `window` (0: none) in the root window's _NET_ACTIVE_WINDOW.
void publishActiveWindow(const QByteArray& display, unsigned long window);

// The desktop as a test sees it, on a connection of its own: the input focus, the active window,
// the stacking of the top-level windows, a window's state, and the pointer moved and clicked through
// XTest. Every answer comes after the server has handled what came before.
class X11DesktopProbe {
public:
    struct WindowState {
        bool viewable = false;
        bool overrideRedirect = false;
        QRect frame; // in root coordinates
    };

    explicit X11DesktopProbe(const QByteArray& display);
    ~X11DesktopProbe();

    X11DesktopProbe(const X11DesktopProbe&) = delete;
    X11DesktopProbe& operator=(const X11DesktopProbe&) = delete;

    unsigned long focusedWindow();
    // The root window's _NET_ACTIVE_WINDOW; 0 when none is named.
    unsigned long activeWindow();
    // Nothing when the window does not exist.
    std::optional<WindowState> windowState(unsigned long window);
    // Both are children of the root window and `upper` is stacked above `lower`.
    bool isAbove(unsigned long upper, unsigned long lower);
    // Sets the root window's _NET_CURRENT_DESKTOP, as a window manager does when the user switches.
    void publishCurrentDesktop(long desktop);

    void movePointer(QPoint position);
    void click(QPoint position);

private:
    _XDisplay* display_ = nullptr;
};

// A compositing manager's claim on the screen: the _NET_WM_CM_S<screen> selection, announced to the
// root window with a MANAGER message. Destroying the claim destroys its window, which ends it.
class X11CompositorClaim {
public:
    explicit X11CompositorClaim(const QByteArray& display);
    ~X11CompositorClaim();

    X11CompositorClaim(const X11CompositorClaim&) = delete;
    X11CompositorClaim& operator=(const X11CompositorClaim&) = delete;

private:
    _XDisplay* display_ = nullptr;
};

// Keys pressed through XTest, on a connection of its own. A delayed event is held back by the server
// for that many milliseconds, and stamped with the server's time when it is handled.
class X11TestKeyboard {
public:
    explicit X11TestKeyboard(const QByteArray& display);
    ~X11TestKeyboard();

    X11TestKeyboard(const X11TestKeyboard&) = delete;
    X11TestKeyboard& operator=(const X11TestKeyboard&) = delete;

    void press(int keycode, unsigned long delayMilliseconds = 0);
    void release(int keycode, unsigned long delayMilliseconds = 0);
    void tap(int keycode);
    // Keys start repeating after `delay` and then every `interval` milliseconds, until the keyboard is
    // destroyed, which restores the server's own rate.
    void setAutoRepeat(unsigned delay, unsigned interval);

private:
    _XDisplay* display_ = nullptr;
    std::optional<std::pair<unsigned, unsigned>> savedRate_;
};

// Another program's grab of a key, held for the grab's life.
class X11KeyGrab {
public:
    X11KeyGrab(const QByteArray& display, int keycode);
    ~X11KeyGrab();

    X11KeyGrab(const X11KeyGrab&) = delete;
    X11KeyGrab& operator=(const X11KeyGrab&) = delete;

private:
    _XDisplay* display_ = nullptr;
};

// Keycodes of the virtual display's keyboard (evdev codes + 8).
namespace Keycodes {
inline constexpr int leftControl = 37, leftAlt = 64, leftSuper = 133;
inline constexpr int rightControl = 105, rightAlt = 108, rightSuper = 134;
inline constexpr int menu = 135, f13 = 191, f16 = 194;
inline constexpr int letterA = 38;
} // namespace Keycodes

} // namespace lark::test
