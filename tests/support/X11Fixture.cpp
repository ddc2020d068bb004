/*
 * Gives desktop tests real X11 windows, input and desktop state on a virtual display. Each helper
 * object holds its own connection, so to the server they look like separate programs and meet only
 * through shared state: the root window's properties, the input focus, the stacking order and the
 * keyboard. Requests are mostly buffered and unanswered, so methods end with XSync where a caller
 * may look at the result through another connection. Destructors close the connection, which also
 * ends the windows, grabs and selections made on it.
 */
#include "tests/support/X11Fixture.h"

#include "tests/support/X11Properties.h"

#include <cstdlib>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace lark::test {

// An empty variable counts as unset, so callers have one case to handle.
std::optional<QByteArray> testDisplay() {
    const char* display = std::getenv("WORDLARK_TEST_DISPLAY");
    if (!display || !*display) return std::nullopt;
    return QByteArray(display);
}

bool canOpenDisplay(const QByteArray& display) {
    Display* connection = XOpenDisplay(display.constData());
    if (connection) XCloseDisplay(connection);
    return connection != nullptr;
}

X11FixtureWindow::X11FixtureWindow(const QByteArray& display, const QByteArray& wmClass,
                                   const QByteArray& gtkApplicationID, long pid)
    : display_(XOpenDisplay(display.constData())) {
    if (!display_) std::abort();
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask);
    // The instance name is fixed and only the class varies. The casts serve Xlib's signature;
    // XSetClassHint just reads the strings.
    XClassHint hint{const_cast<char*>("fixture"), const_cast<char*>(wmClass.constData())};
    XSetClassHint(display_, window_, &hint);
    if (!gtkApplicationID.isEmpty())
        XChangeProperty(display_, window_, XInternAtom(display_, "_GTK_APPLICATION_ID", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(gtkApplicationID.constData()),
                        int(gtkApplicationID.size()));
    // Xlib reads 32-bit property data as longs, so `pid` has to stay a long for its address to be
    // passed here.
    if (pid)
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display_, window_);
    XSync(display_, False);
}

X11FixtureWindow::~X11FixtureWindow() {
    // A later test on this display must not meet the active window of this one, soon gone.
    const Window root = DefaultRootWindow(display_);
    // Deleted only if it names this window, so an active window published since by someone else is
    // kept.
    if (windowProperty(display_, root, "_NET_ACTIVE_WINDOW", XA_WINDOW) == std::vector<unsigned long>{window_})
        XDeleteProperty(display_, root, XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
    XCloseDisplay(display_);
}

void X11FixtureWindow::activate() {
    // Without a window manager nothing moves the focus; the window is viewable since the constructor.
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    const Window window = window_;
    XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
    XSync(display_, False);
}

void X11FixtureWindow::raise() {
    XRaiseWindow(display_, window_);
    XSync(display_, False);
}

// The sync brings in the events the server has produced so far, and the loop then empties the
// queue, so the next call starts from nothing. Events other than keys are dropped.
std::vector<X11FixtureWindow::Key> X11FixtureWindow::takeKeys() {
    XSync(display_, False);
    std::vector<Key> keys;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress || event.type == KeyRelease)
            keys.push_back({int(event.xkey.keycode), event.type == KeyPress});
    }
    return keys;
}

// The property belongs to the root window and so outlives this short connection. XCloseDisplay
// does a final sync, which delivers the change. For 0 a single value of 0 is stored, which
// activeWindow() reads the same as a missing property.
void publishActiveWindow(const QByteArray& display, unsigned long window) {
    Display* connection = XOpenDisplay(display.constData());
    if (!connection) std::abort();
    const Window value = window;
    XChangeProperty(connection, DefaultRootWindow(connection),
                    XInternAtom(connection, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XCloseDisplay(connection);
}

X11DesktopProbe::X11DesktopProbe(const QByteArray& display)
    : display_(XOpenDisplay(display.constData())) {
    if (!display_) std::abort();
}

X11DesktopProbe::~X11DesktopProbe() {
    XCloseDisplay(display_);
}

// Besides a window this can be 0 (None) or 1 (PointerRoot), the server's special focus values.
unsigned long X11DesktopProbe::focusedWindow() {
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    return focus;
}

unsigned long X11DesktopProbe::activeWindow() {
    const std::vector<unsigned long> windows =
        windowProperty(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return windows.size() == 1 ? windows.front() : 0;
}

namespace {
// Xlib's default handler ends the program on an error such as BadWindow. Here the failure is read
// from the calls' zero results instead.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}
} // namespace

// A window may vanish at any moment, so errors are ignored while it is queried. The handler is
// shared by the whole process: the first sync lets errors from earlier requests reach the previous
// handler, and the second collects those of these queries before it is put back.
std::optional<X11DesktopProbe::WindowState> X11DesktopProbe::windowState(unsigned long window) {
    XSync(display_, False);
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes{};
    const Status found = XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's origin is translated
    // to root coordinates instead.
    const bool translated =
        found && XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (!found || !translated) return std::nullopt;
    return WindowState{attributes.map_state == IsViewable, attributes.override_redirect != 0,
                       QRect(x, y, attributes.width, attributes.height)};
}

bool X11DesktopProbe::isAbove(unsigned long upper, unsigned long lower) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return false;
    // Bottom to top.
    long upperIndex = -1, lowerIndex = -1;
    // With the children 5, 7 and 9, window 9 gets index 2 and is above 5 at index 0. A window that
    // is not a direct child of the root keeps -1, which makes the answer false.
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == upper) upperIndex = long(i);
        if (children[i] == lower) lowerIndex = long(i);
    }
    if (children) XFree(children);
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

void X11DesktopProbe::publishCurrentDesktop(long desktop) {
    XChangeProperty(display_, DefaultRootWindow(display_),
                    XInternAtom(display_, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    XSync(display_, False);
}

void X11DesktopProbe::movePointer(QPoint position) {
    // Screen -1 stands for the one the pointer is on.
    XTestFakeMotionEvent(display_, -1, position.x(), position.y(), 0);
    XSync(display_, False);
}

// Button events carry no position of their own, so the pointer is moved first and the click lands
// on whatever is under it.
void X11DesktopProbe::click(QPoint position) {
    movePointer(position);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
}

X11CompositorClaim::X11CompositorClaim(const QByteArray& display)
    : display_(XOpenDisplay(display.constData())) {
    if (!display_) std::abort();
    const Window root = DefaultRootWindow(display_);
    // Off the screen and never mapped; it is there only to own the selection.
    const Window owner = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    // The selection is named per screen: screen 0 gives _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display_));
    const Atom selection = XInternAtom(display_, name.constData(), False);
    // Claimed before the announcement, so a client that reacts to the message already finds the
    // owner.
    XSetSelectionOwner(display_, selection, owner, CurrentTime);
    XEvent announcement{};
    announcement.xclient.type = ClientMessage;
    announcement.xclient.window = root;
    announcement.xclient.message_type = XInternAtom(display_, "MANAGER", False);
    announcement.xclient.format = 32;
    announcement.xclient.data.l[0] = CurrentTime;
    announcement.xclient.data.l[1] = long(selection);
    announcement.xclient.data.l[2] = long(owner);
    XSendEvent(display_, root, False, StructureNotifyMask, &announcement);
    XSync(display_, False);
}

X11CompositorClaim::~X11CompositorClaim() {
    // Closing the connection destroys the owner's window.
    XCloseDisplay(display_);
}

X11TestKeyboard::X11TestKeyboard(const QByteArray& display)
    : display_(XOpenDisplay(display.constData())) {
    if (!display_) std::abort();
}

X11TestKeyboard::~X11TestKeyboard() {
    // Must come before the connection closes. Nothing is restored if the rate was never changed.
    if (savedRate_) XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, savedRate_->first, savedRate_->second);
    XCloseDisplay(display_);
}

// Flushes without waiting, so it returns before the server has handled the key, above all with a
// delay.
void X11TestKeyboard::press(int keycode, unsigned long delayMilliseconds) {
    XTestFakeKeyEvent(display_, unsigned(keycode), True, delayMilliseconds);
    XFlush(display_);
}

void X11TestKeyboard::release(int keycode, unsigned long delayMilliseconds) {
    XTestFakeKeyEvent(display_, unsigned(keycode), False, delayMilliseconds);
    XFlush(display_);
}

void X11TestKeyboard::tap(int keycode) {
    press(keycode);
    release(keycode);
}

void X11TestKeyboard::setAutoRepeat(unsigned delay, unsigned interval) {
    // Only the first call saves the rate. If the server has 500/30 and a test sets 200/20 and then
    // 100/10, the destructor restores 500/30, not 200/20.
    if (!savedRate_) {
        unsigned savedDelay = 0, savedInterval = 0;
        XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &savedDelay, &savedInterval);
        savedRate_ = {savedDelay, savedInterval};
    }
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay, interval);
    XSync(display_, False);
}

X11KeyGrab::X11KeyGrab(const QByteArray& display, int keycode)
    : display_(XOpenDisplay(display.constData())) {
    if (!display_) std::abort();
    // AnyModifier takes the key whatever modifiers are held. The server refuses this if another
    // client already grabs the key with some combination, and the sync below brings that error out
    // here instead of at a later call.
    XGrabKey(display_, keycode, AnyModifier, DefaultRootWindow(display_), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display_, False);
}

X11KeyGrab::~X11KeyGrab() {
    XCloseDisplay(display_);
}

} // namespace lark::test
