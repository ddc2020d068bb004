#include "tests/support/X11Fixture.h"

#include <cstdlib>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace lark::test {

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
    XClassHint hint{const_cast<char*>("fixture"), const_cast<char*>(wmClass.constData())};
    XSetClassHint(display_, window_, &hint);
    if (!gtkApplicationID.isEmpty())
        XChangeProperty(display_, window_, XInternAtom(display_, "_GTK_APPLICATION_ID", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(gtkApplicationID.constData()),
                        int(gtkApplicationID.size()));
    if (pid)
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display_, window_);
    XSync(display_, False);
}

X11FixtureWindow::~X11FixtureWindow() {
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

void publishActiveWindow(const QByteArray& display, unsigned long window) {
    Display* connection = XOpenDisplay(display.constData());
    if (!connection) std::abort();
    const Window value = window;
    XChangeProperty(connection, DefaultRootWindow(connection),
                    XInternAtom(connection, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XCloseDisplay(connection);
}

X11TestKeyboard::X11TestKeyboard(const QByteArray& display)
    : display_(XOpenDisplay(display.constData())) {
    if (!display_) std::abort();
}

X11TestKeyboard::~X11TestKeyboard() {
    if (savedRate_) XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, savedRate_->first, savedRate_->second);
    XCloseDisplay(display_);
}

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
    XGrabKey(display_, keycode, AnyModifier, DefaultRootWindow(display_), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display_, False);
}

X11KeyGrab::~X11KeyGrab() {
    XCloseDisplay(display_);
}

} // namespace lark::test
