#pragma once

#include <QByteArray>
#include <QProcess>

#include <memory>

typedef struct _XDisplay Display;

namespace lark::test {

// openbox as the window manager of the test's display, for the tests of who gets the keyboard focus:
// bare Xvfb runs none, and a window's request to be activated means nothing there. Ends with the
// object.
class X11WindowManager {
public:
    explicit X11WindowManager(const QByteArray& display);
    ~X11WindowManager();

    X11WindowManager(const X11WindowManager&) = delete;
    X11WindowManager& operator=(const X11WindowManager&) = delete;

    // False when openbox is not installed or did not take the display.
    bool isRunning() const { return running_; }

    // Returns once the window manager has handled every request made on the display before the call:
    // it answers a request of this connection, which it reads after them.
    bool sync();

private:
    struct Closer {
        void operator()(Display* display) const;
    };
    std::unique_ptr<Display, Closer> display_;
    QProcess process_;
    bool running_ = false;
};

} // namespace lark::test
