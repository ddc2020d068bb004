#pragma once

#include <QByteArray>
#include <QSocketNotifier>

#include <functional>
#include <memory>

struct _XDisplay;
union _XEvent;

namespace lark {

// One connection of our own to the X server, read on the main thread: each event goes to the handler
// as soon as it arrives. A connection read by a thread of its owner's instead waits for its owner to
// call dispatchEvents when its socket has data.
class X11Connection {
public:
    enum class Reader { mainThread, owner };

    // Connects to `displayName`, or to $DISPLAY when it is empty; nothing when no server answers.
    static std::unique_ptr<X11Connection> open(const QByteArray& displayName,
                                               Reader reader = Reader::mainThread);
    // The display a connection to `displayName` goes to, for messages.
    static QString displayNameFor(const QByteArray& displayName);
    ~X11Connection();

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    _XDisplay* display() const { return display_; }
    unsigned long rootWindow() const;
    // The socket to the server, which a reading owner waits on.
    int socket() const;

    void setEventHandler(std::function<void(_XEvent&)> handler) { handler_ = std::move(handler); }

    // Hands on every event that has arrived. Call it after a request that waited for a reply: Xlib reads
    // the events that came before the reply into its queue, where the socket no longer signals them.
    void dispatchEvents();

private:
    X11Connection(_XDisplay* display, Reader reader);

    _XDisplay* display_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(_XEvent&)> handler_;
    bool dispatching_ = false;
};

} // namespace lark
