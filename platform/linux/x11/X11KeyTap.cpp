/*
 * Watches one key on an X server and reports it to a handler on the main thread. The first watch()
 * connects and starts a thread that reads the events. Modifier keys are followed by raw events
 * alone; other keys are grabbed, and each fresh press freezes the keyboard until the handler, or a
 * time limit, decides whether other programs see it. connectionMutex_ covers the connection and
 * the key state, answerMutex_ the answer passed from the main thread to the waiting tap thread.
 */
#include "platform/linux/x11/X11KeyTap.h"

#include "kit/platform/MainThread.h"
#include "platform/linux/x11/X11ErrorTrap.h"

#include <QtGlobal>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lark {

namespace {

// Where a key sits: its XKB key names, and its Linux input code, which X servers with evdev keycodes
// offset by 8.
struct KeyPosition {
    std::array<const char*, 2> xkbNames; // unused places are null
    int evdevCode;
};

KeyPosition positionOf(HotkeyChoice key) {
    switch (key) {
    case HotkeyChoice::fn:
        return {{"COMP", "MENU"}, 127}; // KEY_COMPOSE, the Menu key
    case HotkeyChoice::rightCommand:
        return {{"RWIN"}, 126}; // KEY_RIGHTMETA
    case HotkeyChoice::rightOption:
        return {{"RALT"}, 100}; // KEY_RIGHTALT, also where ISO_Level3_Shift sits
    case HotkeyChoice::rightControl:
        return {{"RCTL"}, 97}; // KEY_RIGHTCTRL
    case HotkeyChoice::f13:
        return {{"FK13"}, 183}; // KEY_F13
    case HotkeyChoice::f16:
        return {{"FK16"}, 186}; // KEY_F16
    }
    return {{nullptr, nullptr}, 0};
}

constexpr int evdevKeycodeOffset = 8;

} // namespace

X11KeyTap::X11KeyTap(QByteArray displayName, bool waylandSession, std::chrono::milliseconds answerWait)
    : displayName_(std::move(displayName))
    , waylandSession_(waylandSession)
    , answerWait_(answerWait) {}

X11KeyTap::~X11KeyTap() {
    if (thread_.joinable()) {
        {
            // Changed under the mutex so that askToSwallow cannot test the flag, miss the
            // notification and then wait out its full time.
            std::lock_guard lock(answerMutex_);
            stopping_ = true;
        }
        answered_.notify_all();
        wake();
        thread_.join();
    }
    // The thread has ended, so the connection needs no lock here, and nothing polls the descriptor
    // closed next.
    if (connection_) stopWatching();
    if (wakeFD_ >= 0) ::close(wakeFD_);
}

bool X11KeyTap::isWaylandSession() {
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

void X11KeyTap::setHandler(Handler handler) {
    handler_ = std::move(handler);
    // The tap thread reads this flag and leaves handler_ to the tasks posted to the main thread.
    hasHandler_ = bool(handler_);
}

std::optional<QString> X11KeyTap::watch(HotkeyChoice key) {
    if (waylandSession_) return QStringLiteral("Wayland session: the dictation key needs an X11 session");
    std::unique_lock lock(connectionMutex_);
    if (!connection_) {
        // connection_ is set only after every step has succeeded, so the next watch() repeats a
        // failed attempt from the start.
        if (auto failure = connectToServer()) return failure;
    }
    // The old key goes first: if the new grab fails, no key is watched.
    stopWatching();
    Display* display = connection_->display();
    const unsigned char keycode = keycodeOf(key);
    // Modifiers are not grabbed, so they keep working in other programs and cannot be swallowed.
    if (!isModifierKey(key)) {
        X11ErrorTrap trap(display);
        // Any modifier state; the pointer goes on; the keyboard waits for our answer to each press.
        XGrabKey(display, keycode, AnyModifier, connection_->rootWindow(), False, GrabModeAsync,
                 GrabModeSync);
        const int error = trap.sync();
        if (error != Success) {
            lock.unlock();
            // The grab check waited for a reply too, so the reader may have queued events to
            // fetch.
            wake();
            return error == BadAccess
                       ? QStringLiteral("the %1 key is taken by another program").arg(displayName(key))
                       : QStringLiteral("the %1 key cannot be grabbed").arg(displayName(key));
        }
        grabbed_ = true;
    }
    key_ = key;
    keycode_ = keycode;
    lock.unlock();
    // The replies waited for here may have brought events into Xlib's queue, where the socket no
    // longer signals them.
    wake();
    return std::nullopt;
}

std::optional<QString> X11KeyTap::connectToServer() {
    auto connection = X11Connection::open(displayName_, X11Connection::Reader::owner);
    if (!connection)
        return QStringLiteral("cannot open the X display %1")
            .arg(X11Connection::displayNameFor(displayName_));
    Display* display = connection->display();

    // Raw events come as generic events: without that extension none would arrive.
    int opcode = 0, event = 0, error = 0;
    // From 2.1 on, raw events reach the root window even while another client has grabbed the
    // keyboard.
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        !XQueryExtension(display, "Generic Event Extension", &event, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
        return QStringLiteral("the X server has no XInput 2.1");

    int xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(display, nullptr, nullptr, nullptr, &xkbMajor, &xkbMinor))
        return QStringLiteral("the X server has no XKB");
    // A held key then repeats as presses without releases in between.
    Bool detectable = False;
    if (!XkbSetDetectableAutoRepeat(display, True, &detectable) || !detectable)
        return QStringLiteral("the X server cannot tell key repeats from presses");

    // The highest event number sets the size: XI_RawKeyRelease is 14, and 14 / 8 + 1 gives 2
    // bytes.
    unsigned char bits[XIMaskLen(XI_RawKeyRelease)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    // Master devices merge the physical keyboards, so a press is not reported a second time for
    // its own device.
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, connection->rootWindow(), &mask, 1);

    const int wakeFD = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFD < 0) return QStringLiteral("the key tap cannot start its thread");
    wakeFD_ = wakeFD;
    xinputOpcode_ = opcode;
    connection->setEventHandler([this](XEvent& event) { handleEvent(event); });
    connection_ = std::move(connection);
    // Started last because readEvents uses connection_ and wakeFD_ at once, without the lock. Its
    // first dispatch waits until watch() releases connectionMutex_.
    thread_ = std::thread([this] { readEvents(); });
    ::pthread_setname_np(thread_.native_handle(), "wl-keytap");
    return std::nullopt;
}

unsigned char X11KeyTap::keycodeOf(HotkeyChoice key) const {
    const KeyPosition position = positionOf(key);
    Display* display = connection_->display();
    unsigned char keycode = 0;
    if (XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd)) {
        if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names &&
            keyboard->names->keys) {
            // The names are tried in order, each over the whole keyboard: a COMP key wins over a
            // MENU key with a lower keycode.
            for (const char* name : position.xkbNames) {
                if (!name) break;
                // A name of four characters, such as RWIN, fills its field without a terminator,
                // hence the bounded comparison.
                for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !keycode; ++code)
                    if (std::strncmp(keyboard->names->keys[code].name, name, XkbKeyNameLength) == 0)
                        keycode = static_cast<unsigned char>(code);
                if (keycode) break;
            }
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }
    // When the names are unavailable or do not match, the input code decides: F13 gives 183 + 8 =
    // 191.
    return keycode ? keycode : static_cast<unsigned char>(position.evdevCode + evdevKeycodeOffset);
}

void X11KeyTap::stopWatching() {
    // Needs the old keycode, so it comes before the reset below. The caller holds connectionMutex_
    // or has already joined the thread.
    if (grabbed_) XUngrabKey(connection_->display(), keycode_, AnyModifier, connection_->rootWindow());
    XFlush(connection_->display());
    grabbed_ = false;
    key_.reset();
    keycode_ = 0;
    keyIsDown_ = false;
    pressPassedOn_ = false;
}

void X11KeyTap::readEvents() {
    pollfd sources[2] = {{connection_->socket(), POLLIN, 0}, {wakeFD_, POLLIN, 0}};
    while (!stopping_) {
        {
            std::lock_guard lock(connectionMutex_);
            // Runs before each poll, because events that watch() left in Xlib's queue do not make
            // the socket readable.
            connection_->dispatchEvents();
        }
        if (::poll(sources, 2, -1) < 0 && errno != EINTR) return;
        // Reading sets the counter back to zero, so several wakes count as one; left unread, it
        // would make every poll return at once.
        if (sources[1].revents & POLLIN) {
            eventfd_t count = 0;
            ::eventfd_read(wakeFD_, &count);
        }
    }
}

void X11KeyTap::wake() {
    if (wakeFD_ >= 0) ::eventfd_write(wakeFD_, 1);
}

void X11KeyTap::handleEvent(XEvent& event) {
    if (!key_) return;
    if (event.type == GenericEvent && event.xcookie.extension == xinputOpcode_) {
        Display* display = connection_->display();
        if (!XGetEventData(display, &event.xcookie)) return;
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        const bool press = raw->evtype == XI_RawKeyPress;
        const bool key = press || raw->evtype == XI_RawKeyRelease;
        // Copied out now, since `raw` points into data that XFreeEventData releases.
        const int keycode = raw->detail;
        const Time time = raw->time;
        XFreeEventData(display, &event.xcookie);
        if (key && keycode == keycode_) handleRawKey(press, time);
        return;
    }
    // While our grab is active every key comes to us; only the grabbed one counts.
    if ((event.type == KeyPress || event.type == KeyRelease) && grabbed_ && event.xkey.keycode == keycode_)
        handleGrabbedKey(event.type == KeyPress, event.xkey.time);
}

void X11KeyTap::handleRawKey(bool press, unsigned long time) {
    if (isModifierKey(*key_)) {
        // Raw events carry no repeats; a second press without release would be another keyboard's.
        if (press == keyIsDown_) return;
        keyIsDown_ = press;
        deliver(press ? KeyEvent::Kind::press : KeyEvent::Kind::release, time);
        return;
    }
    // After a press was passed on, the grab is over and the release goes to another program, so
    // the raw event is what reports it. The release of a swallowed press comes through
    // handleGrabbedKey, whose test of pressPassedOn_ is the opposite, so a release is not
    // delivered twice.
    if (!press && keyIsDown_ && pressPassedOn_) {
        keyIsDown_ = false;
        pressPassedOn_ = false;
        deliver(KeyEvent::Kind::release, time);
    }
}

void X11KeyTap::handleGrabbedKey(bool press, unsigned long time) {
    Display* display = connection_->display();
    if (press) {
        // With detectable auto-repeat, a press while the key is already down is a repeat.
        const bool repeat = keyIsDown_;
        keyIsDown_ = true;
        // Repeats follow the answer to the first press without asking again: if that was passed
        // on, pressPassedOn_ is true and each repeat is replayed as well.
        bool swallow = !pressPassedOn_;
        if (repeat) {
            deliver(KeyEvent::Kind::repeat, time);
        } else {
            swallow = askToSwallow(time);
            pressPassedOn_ = !swallow;
        }
        // The keyboard is frozen until this answer.
        XAllowEvents(display, swallow ? AsyncKeyboard : ReplayKeyboard, time);
        // Sends the answer now instead of leaving it in Xlib's buffer while the keyboard stands
        // still.
        XFlush(display);
        return;
    }
    // A release comes here only while the grab of a swallowed press is active.
    if (!keyIsDown_ || pressPassedOn_) return;
    keyIsDown_ = false;
    deliver(KeyEvent::Kind::release, time);
}

void X11KeyTap::deliver(KeyEvent::Kind kind, unsigned long time) {
    // X server time is 32 bits wide on the wire.
    const KeyEvent event{kind, KeyEventTime{static_cast<quint32>(time)}};
    postToMainThread(&mainThread_, [this, event] {
        if (!handler_) return;
        // The swallow part of this response is ignored; only a fresh press, through askToSwallow,
        // can be swallowed.
        const KeyResponse response = handler_(event);
        if (response.then) response.then();
    });
}

bool X11KeyTap::askToSwallow(unsigned long time) {
    // Nobody to ask: the press goes on to other programs without a wait.
    if (!hasHandler_) return false;
    const KeyEvent event{KeyEvent::Kind::press, KeyEventTime{static_cast<quint32>(time)}};
    std::unique_lock lock(answerMutex_);
    // The number ties an answer to its press. If this is 7 and the wait runs out, the increment at
    // the end makes it 8, so a late answer for 7 is dropped; the next press is 9.
    const quint64 press = ++lastPress_;
    answer_.reset();
    postToMainThread(&mainThread_, [this, event, press] {
        if (!handler_) return;
        // Called before the mutex is taken, so a slow handler does not keep the tap thread from
        // giving up on time.
        const KeyResponse response = handler_(event);
        {
            std::lock_guard lock(answerMutex_);
            // An answer that comes too late changes nothing: the press has been swallowed.
            if (press == lastPress_) answer_ = response.swallow;
        }
        answered_.notify_all();
        // Runs after the answer is out, so that work started here does not prolong the freeze.
        if (response.then) response.then();
    });
    // The caller holds connectionMutex_ during this wait. If the main thread is blocked in watch()
    // on that mutex, it cannot answer, and the time limit is what frees both.
    answered_.wait_for(lock, answerWait_, [this] { return answer_.has_value() || stopping_; });
    // No answer, through the time limit or the shutdown, counts as swallowed.
    const bool swallow = answer_.value_or(true);
    // Later answers are for no one.
    ++lastPress_;
    return swallow;
}

} // namespace lark
