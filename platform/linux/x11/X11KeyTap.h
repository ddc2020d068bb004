#pragma once

#include "app/platform/KeyTap.h"
#include "platform/linux/x11/X11Connection.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lark {

// The dictation key on an X11 desktop, through a connection and a thread of their own. Modifier keys
// are watched through XInput2 raw key events and never kept from the applications; plain keys (F13,
// F16, the Menu key) are grabbed, so that each press can be swallowed or replayed to the focused
// application. The keyboard stays frozen until the grab is answered, so the tap's thread answers it
// whatever the main thread is doing: a press waits at most `answerWait` for the handler's answer and is
// otherwise swallowed; a repeat goes where its press went. The events reach the handler on the main
// thread, queued in their order. Keys are found by their position on the keyboard, not by what the
// layout maps them to.
class X11KeyTap final : public KeyTap {
public:
    static constexpr std::chrono::milliseconds defaultAnswerWait{3};

    // `displayName` empty: $DISPLAY. In a Wayland session an X client sees no keys of the other
    // windows, so the tap refuses to start there.
    explicit X11KeyTap(QByteArray displayName = {}, bool waylandSession = isWaylandSession(),
                       std::chrono::milliseconds answerWait = defaultAnswerWait);
    ~X11KeyTap() override;

    X11KeyTap(const X11KeyTap&) = delete;
    X11KeyTap& operator=(const X11KeyTap&) = delete;

    void setHandler(Handler handler) override;
    std::optional<QString> watch(HotkeyChoice key) override;

    // The desktop session says it is a Wayland one.
    static bool isWaylandSession();

private:
    std::optional<QString> connectToServer();
    unsigned char keycodeOf(HotkeyChoice key) const;
    void stopWatching();
    void readEvents();
    void wake();
    void handleEvent(union _XEvent& event);
    void handleRawKey(bool press, unsigned long time);
    void handleGrabbedKey(bool press, unsigned long time);
    // Queues the event to the handler on the main thread.
    void deliver(KeyEvent::Kind kind, unsigned long time);
    // Queues a press and waits a little for the handler's answer: true swallows it.
    bool askToSwallow(unsigned long time);

    QByteArray displayName_;
    bool waylandSession_;
    std::chrono::milliseconds answerWait_;
    // Main thread.
    Handler handler_;
    std::atomic<bool> hasHandler_ = false;
    // Receives the queued events; gone with the tap, so that events still queued then are dropped.
    QObject mainThread_;

    // The connection and the watch. The tap's thread holds the lock while it reads events; the main
    // thread takes it to change the watch.
    std::mutex connectionMutex_;
    std::unique_ptr<X11Connection> connection_;
    int xinputOpcode_ = 0;
    std::optional<HotkeyChoice> key_;
    unsigned char keycode_ = 0;
    bool grabbed_ = false;
    bool keyIsDown_ = false;
    // The current press of a grabbed key went on to the application: its release then reaches us
    // only as a raw event, as the grab is no longer active.
    bool pressPassedOn_ = false;

    // The press the tap's thread waits on, and the handler's answer to it.
    std::mutex answerMutex_;
    std::condition_variable answered_;
    quint64 lastPress_ = 0;
    std::optional<bool> answer_;

    int wakeFD_ = -1;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace lark
