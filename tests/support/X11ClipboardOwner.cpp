/*
 * Plays an application that owns the clipboard, so that a reader can be tested against answers
 * chosen in advance. The constructor claims the CLIPBOARD selection and, where there is something
 * to do, starts a thread that serves requests until the destructor sets the stop flag and joins
 * it. An answer is a property written on the requestor's window, then a SelectionNotify that
 * points to it; a text in pieces runs a nested loop paced by the requestor's deletions. Real
 * delays are measured on a second connection, so the clock's events stay out of the queue of
 * clipboard requests.
 */
#include "tests/support/X11ClipboardOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <array>

namespace lark::test {

namespace {

// Waits up to `milliseconds` for an event on the connection.
void waitForEvents(Display* display, int milliseconds) {
    // The poll sees only the socket, not events Xlib has already read into its queue, so callers
    // empty the queue with XPending first. Otherwise a queued request could sit through the whole
    // wait.
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, milliseconds);
}

// Tells the requestor that its answer is in `property`, which must be written before this is sent.
// Selection, target and time are copied from the request so the requestor can match the two, and
// the flush sends the notice at once instead of leaving it in Xlib's buffer.
void notify(Display* display, const XSelectionRequestEvent& request, Atom property) {
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.property = property;
    notify.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &notify);
    XFlush(display);
}

} // namespace

void X11ServerTime::Closer::operator()(Display* display) const {
    XCloseDisplay(display);
}

X11ServerTime::X11ServerTime()
    : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    // Never mapped: the window exists only to carry the property whose changes are stamped.
    window_ = XCreateSimpleWindow(display_.get(), DefaultRootWindow(display_.get()), 0, 0, 1, 1, 0, 0, 0);
    property_ = XInternAtom(display_.get(), "WORDLARK_TEST_CLOCK", False);
    XSelectInput(display_.get(), window_, PropertyChangeMask);
}

X11ServerTime::~X11ServerTime() {
    if (display_) XDestroyWindow(display_.get(), window_);
}

std::chrono::milliseconds X11ServerTime::now() {
    if (!display_) return {};
    // Appending zero bytes leaves the value as it was, yet the server still reports a
    // PropertyNotify with its current time.
    XChangeProperty(display_.get(), window_, property_, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    // Flushes the change and blocks until its own notice arrives, so each reading costs a round
    // trip to the server.
    XIfEvent(
        display_.get(), &event,
        [](Display*, XEvent* candidate, XPointer property) {
            return Bool(candidate->type == PropertyNotify &&
                        candidate->xproperty.atom == *reinterpret_cast<unsigned long*>(property));
        },
        reinterpret_cast<XPointer>(&property_));
    // The first reading becomes the origin, so the first call returns 0. The cut to 32 bits below
    // keeps differences right across a wrap: with a first stamp of 4294967290 and a later one of
    // 10, the result is 16.
    if (!started_) first_ = event.xproperty.time;
    started_ = true;
    // 32 bits of milliseconds that wrap around.
    return std::chrono::milliseconds(quint32(event.xproperty.time - first_));
}

void X11ServerTime::pass(std::chrono::milliseconds time) {
    const std::chrono::milliseconds start = now();
    while (now() - start < time)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void X11ClipboardOwner::Closer::operator()(Display* display) const {
    XCloseDisplay(display);
}

X11ClipboardOwner::X11ClipboardOwner(Answers answers, QByteArray text, std::chrono::milliseconds delay,
                                     OwnerTime* time)
    : display_(XOpenDisplay(nullptr))
    , answers_(answers)
    , text_(std::move(text))
    , delay_(delay)
    , time_(time) {
    if (!display_) return;
    Display* display = display_.get();
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window_, CurrentTime);
    // XSetSelectionOwner reports nothing back, so the server is asked who owns the selection now.
    owns_ = XGetSelectionOwner(display, clipboard) == window_;
    // Made before the thread starts, so answer() can use it without a lock.
    if (!time_ && delay_.count() > 0) serverTime_ = std::make_unique<X11ServerTime>();
    // An owner that never answers needs no thread, unless it takes its time on a clock.
    if (owns_ && (answers != Answers::nothing || time_)) answering_ = std::thread([this] { answer(); });
}

// The thread uses the connection and the text, so it has to end before the members are destroyed.
// An idle loop notices the flag within about 20 ms; a delay under way is finished first. Closing
// the connection then destroys the window, and the selection goes with it.
X11ClipboardOwner::~X11ClipboardOwner() {
    stopping_ = true;
    if (answering_.joinable()) answering_.join();
}

void X11ClipboardOwner::answer() {
    Display* display = display_.get();
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // Sent as the reply to TARGETS. Xlib takes 32-bit property data as an array of longs, which is
    // what Atom is, so the array can be passed as it stands.
    const std::array<Atom, 5> formats = {targets, utf8,
                                         XInternAtom(display, "text/plain;charset=utf-8", False), XA_STRING,
                                         XInternAtom(display, "text/html", False)};
    while (!stopping_) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent request = event.xselectionrequest;
            // The constructor starts this thread for a silent owner only when it was given a
            // clock, so `time_` is not null here.
            if (answers_ == Answers::nothing) {
                time_->take(delay_);
                continue;
            }
            if (request.target == targets) {
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(formats.data()), int(formats.size()));
                notify(display, request, request.property);
                continue;
            }
            if (request.target != utf8) continue;
            // A slow application takes its time before it answers.
            if (time_)
                time_->take(delay_);
            else if (serverTime_)
                serverTime_->pass(delay_);
            // Checked after the delay, so the reader's clock moves on even though no text will
            // follow.
            if (answers_ == Answers::formatsOnly) continue;
            if (answers_ == Answers::textInPieces) {
                sendInPieces(request.requestor, request.property);
                continue;
            }
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.constData()), int(text_.size()));
            notify(display, request, request.property);
        }
        waitForEvents(display, 20);
    }
}

// Announces the text with an INCR property, then writes one piece each time the requestor deletes
// the property. Runs on the answering thread and returns once the closing empty piece is written
// or the owner is stopping.
void X11ClipboardOwner::sendInPieces(unsigned long requestor, unsigned long property) {
    Display* display = display_.get();
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // The requestor takes each piece by deleting the property, which asks for the next.
    XSelectInput(display, requestor, PropertyChangeMask);
    // A long, because Xlib reads 32-bit property data as longs whatever their width.
    const long size = long(text_.size());
    XChangeProperty(display, requestor, property, XInternAtom(display, "INCR", False), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    XSelectionRequestEvent request{};
    request.requestor = requestor;
    request.selection = XInternAtom(display, "CLIPBOARD", False);
    request.target = utf8;
    request.time = CurrentTime;
    notify(display, request, property);
    qsizetype sent = 0;
    bool closed = false;
    while (!stopping_ && !closed) {
        XEvent event;
        if (XPending(display) == 0) {
            waitForEvents(display, 20);
            continue;
        }
        XNextEvent(display, &event);
        // The owner's own writes also raise PropertyNotify here, with the state PropertyNewValue.
        // Taking those for deletions would overwrite a piece before it was read.
        if (event.type != PropertyNotify || event.xproperty.window != requestor ||
            event.xproperty.atom != property || event.xproperty.state != PropertyDelete)
            continue;
        // A text of 150000 bytes goes out as 65536, 65536, 18928 and 0 bytes, which counts as 3
        // pieces. An empty text sends only the closing one.
        const qsizetype piece = std::min<qsizetype>(pieceSize, text_.size() - sent);
        XChangeProperty(display, requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.constData() + sent), int(piece));
        XFlush(display);
        sent += piece;
        // A property of zero length is how INCR marks the end, so it is sent even when the last
        // piece was full.
        if (piece == 0)
            closed = true;
        else
            ++pieces_;
    }
    XSelectInput(display, requestor, NoEventMask);
}

} // namespace lark::test
