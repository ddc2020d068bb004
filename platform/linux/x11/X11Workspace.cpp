/*
 * Follows the active window through property changes on the root window and keeps the resulting
 * application cached in frontmost_. A change leads from handleEvent() to refresh(), which reads
 * the window's identity from the X server, and on to update(), which matches it against the
 * desktop entries and signals if the result differs. The raw identity stays in activeWindow_, so
 * that entries arriving later can be matched against it without asking the server again.
 */
#include "platform/linux/x11/X11Workspace.h"

#include "kit/platform/MainThread.h"
#include "platform/linux/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lark {

namespace {

// One property of a window, or nothing when it is missing, of another type or format, or the window
// is gone.
struct Property {
    int format = 0;
    QByteArray bytes;             // format 8
    unsigned long firstValue = 0; // format 32
};

std::optional<Property> readProperty(Display* display, Window window, Atom name, Atom type) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 bytes are read. When the property has
    // another type, the call still succeeds and reports the actual type with no items, hence the
    // checks below.
    if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actualType, &actualFormat, &count,
                           &remaining, &data) != Success)
        return std::nullopt;
    std::optional<Property> property;
    if (data && actualType == type && count > 0) {
        property = Property{actualFormat, {}, 0};
        if (actualFormat == 8)
            property->bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
        else if (actualFormat == 32)
            // Xlib hands format-32 values over as longs.
            property->firstValue = *reinterpret_cast<const unsigned long*>(data);
    }
    if (data) XFree(data);
    return property;
}

} // namespace

X11Workspace::X11Workspace(QByteArray displayName, ApplicationLoader applications, QObject* parent)
    : Workspace(parent)
    , connection_(X11Connection::open(displayName)) {
    // Reading every desktop entry takes a while: never on the main thread.
    runInBackground<QList<InstalledApplication>>(this, std::move(applications),
                                                 [this](QList<InstalledApplication> loaded) {
                                                     applications_ = std::move(loaded);
                                                     applicationsLoaded_ = true;
                                                     // Names the window already active after its entry,
                                                     // if one matches. Without a connection activeWindow_
                                                     // stays empty, so this changes nothing and emits
                                                     // nothing.
                                                     update();
                                                 });
    if (!connection_) return;
    Display* display = connection_->display();
    activeWindowAtom_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    gtkApplicationIDAtom_ = XInternAtom(display, "_GTK_APPLICATION_ID", False);
    pidAtom_ = XInternAtom(display, "_NET_WM_PID", False);
    utf8StringAtom_ = XInternAtom(display, "UTF8_STRING", False);
    // Selected before the first read: a switch of windows between the two is then still reported,
    // where the other order would lose it.
    XSelectInput(display, connection_->rootWindow(), PropertyChangeMask);
    connection_->setEventHandler([this](XEvent& event) { handleEvent(event); });
    activeWindow_ = readActiveWindow();
    frontmost_ = resolve(activeWindow_);
    // Waiting for the replies above can move events from the socket into Xlib's queue, where no
    // further socket activity would announce them.
    connection_->dispatchEvents();
}

X11Workspace::~X11Workspace() = default;

void X11Workspace::handleEvent(XEvent& event) {
    // The root window reports changes to all its properties; the others would cost needless round
    // trips.
    if (event.type == PropertyNotify && event.xproperty.window == connection_->rootWindow() &&
        event.xproperty.atom == activeWindowAtom_)
        refresh();
}

void X11Workspace::refresh() {
    activeWindow_ = readActiveWindow();
    update();
}

void X11Workspace::update() {
    std::optional<FrontmostApp> now = resolve(activeWindow_);
    if (now == frontmost_) return;
    // Stored before the signal, so that a slot calling frontmostApplication() gets the new value.
    // Moving between two windows with equal identities ends at the comparison above and emits
    // nothing.
    frontmost_ = std::move(now);
    emit frontmostApplicationChanged();
}

std::optional<FrontmostApp> X11Workspace::resolve(const std::optional<FrontmostApp>& window) const {
    if (!window) return std::nullopt;
    FrontmostApp app = *window;
    // The application id goes first and the window class is the fallback. With no match the copy
    // keeps the names the window gave itself.
    std::optional<InstalledApplication> entry = InstalledApplications::find(applications_, app.applicationID);
    if (!entry) entry = InstalledApplications::find(applications_, app.windowClass);
    if (entry) {
        app.bundleID = entry->bundleID();
        app.name = entry->name;
    }
    return app;
}

std::optional<FrontmostApp> X11Workspace::readActiveWindow() {
    Display* display = connection_->display();
    // The active window may be gone by the time we ask.
    X11ErrorTrap trap(display);
    const auto active = readProperty(display, connection_->rootWindow(), activeWindowAtom_, XA_WINDOW);
    // A value of 0 is how the window manager says that no window is active.
    if (!active || active->format != 32 || active->firstValue == 0) return std::nullopt;
    const Window window = active->firstValue;

    // WM_CLASS holds the instance name and then the class name, each ended by a NUL.
    const auto wmClass = readProperty(display, window, XA_WM_CLASS, XA_STRING);
    const auto gtkID = readProperty(display, window, gtkApplicationIDAtom_, utf8StringAtom_);
    const auto pid = readProperty(display, window, pidAtom_, XA_CARDINAL);
    // An error in any of the reads discards the whole result, so a window that vanished halfway
    // never yields a partly filled identity.
    if (trap.sync() != Success) return std::nullopt;

    FrontmostApp app;
    if (wmClass && wmClass->format == 8) {
        // For example "term\0Term\0" splits into "term", "Term" and an empty part, and names[1] is
        // the class. A value without a NUL has one part and leaves the class empty.
        const QList<QByteArray> names = wmClass->bytes.split('\0');
        if (names.size() > 1) app.windowClass = QString::fromLatin1(names[1]);
    }
    if (gtkID && gtkID->format == 8) app.applicationID = QString::fromUtf8(gtkID->bytes.split('\0').first());
    app.bundleID = app.applicationID.isEmpty() ? app.windowClass : app.applicationID;
    app.name = app.windowClass;
    if (pid && pid->format == 32) app.pid = qint64(pid->firstValue);
    return app;
}

} // namespace lark
