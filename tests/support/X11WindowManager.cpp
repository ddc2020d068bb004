#include "tests/support/X11WindowManager.h"

#include "tests/support/X11Properties.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <sys/prctl.h>

#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lark::test {

namespace {
constexpr int startMilliseconds = 20000;
} // namespace

void X11WindowManager::Closer::operator()(Display* display) const {
    XCloseDisplay(display);
}

X11WindowManager::X11WindowManager(const QByteArray& display)
    : display_(XOpenDisplay(display.constData())) {
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (!display_ || openbox.isEmpty()) return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromLatin1(display));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // It ends with the test process, even one that a time-out kills: no later test meets it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(openbox, {"--sm-disable"});
    if (!process_.waitForStarted(startMilliseconds)) return;
    // A window manager says it runs through a window of its own named on the root.
    Display* connection = display_.get();
    const QDeadlineTimer deadline(startMilliseconds);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        if (!windowProperty(connection, DefaultRootWindow(connection), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                 .empty()) {
            running_ = true;
            return;
        }
        process_.waitForFinished(20);
    }
}

X11WindowManager::~X11WindowManager() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
    if (Display* connection = display_.get()) {
        // Nothing is left to say that a window manager runs, nor names its windows, now gone: a later
        // test on this display would read a window that no longer exists.
        // Qt reads _NET_SUPPORTED alone: left there, it would ask the gone manager to activate its windows.
        for (const char* name : {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW",
                                 "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
            XDeleteProperty(connection, DefaultRootWindow(connection), XInternAtom(connection, name, False));
        XSync(connection, False);
    }
}

bool X11WindowManager::sync() {
    Display* connection = display_.get();
    if (!running_ || !connection) return false;
    // The window manager answers a request for a new window's frame size by setting the property.
    const Window probe = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(connection, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(connection, DefaultRootWindow(connection), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(connection, False);
    const QDeadlineTimer deadline(startMilliseconds);
    bool answered = false;
    while (!deadline.hasExpired() &&
           !(answered = !windowProperty(connection, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty()))
        process_.waitForFinished(10);
    XDestroyWindow(connection, probe);
    XSync(connection, False);
    return answered;
}

} // namespace lark::test
