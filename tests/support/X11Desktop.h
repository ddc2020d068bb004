#pragma once

#include <memory>

typedef struct _XDisplay Display;

namespace lark::test {

// What a window manager would do on the test's display, which runs none: make a window the active
// one (_NET_ACTIVE_WINDOW on the root, and the input focus), and say whose it is (_NET_WM_PID).
class X11Desktop {
public:
    X11Desktop();

    bool isOpen() const { return display_ != nullptr; }
    void activate(unsigned long window);
    // The process of the active window, 0 when there is none or it does not say.
    long activeWindowPid();

private:
    unsigned long property(unsigned long window, const char* name, unsigned long type);

    struct Closer {
        void operator()(Display* display) const;
    };
    std::unique_ptr<Display, Closer> display_;
};

} // namespace lark::test
