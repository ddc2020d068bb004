#pragma once

#include "app/controller/HotkeyChoice.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace lark {

// When a key event happened, on the display server's millisecond clock. That clock wraps about every
// 49.7 days; differences are taken modulo 2^32, so they stay right across the wrap.
struct KeyEventTime {
    quint32 milliseconds = 0;

    // Milliseconds from `earlier` to this time; negative when `earlier` is in fact the later one.
    qint64 millisecondsSince(KeyEventTime earlier) const {
        return qint32(milliseconds - earlier.milliseconds);
    }
    double secondsSince(KeyEventTime earlier) const { return double(millisecondsSince(earlier)) / 1000.0; }

    friend bool operator==(KeyEventTime, KeyEventTime) = default;
};

// One event of the watched key. A hold is one press, any number of repeats, and one release.
struct KeyEvent {
    enum class Kind { press, repeat, release };
    Kind kind = Kind::press;
    KeyEventTime time;
};

// The answer to one key event.
struct KeyResponse {
    // The event goes no further, so the focused application never sees it. Only plain keys can be
    // kept back; modifier keys always reach the applications.
    bool swallow = false;
    // Runs once the event has been kept back or passed on, so slow work (starting the recorder) never
    // holds up the keyboard.
    std::function<void()> then;
};

// A system-wide watch on the one dictation key. Events arrive on the main thread.
class KeyTap {
public:
    using Handler = std::function<KeyResponse(const KeyEvent&)>;

    virtual ~KeyTap() = default;

    // Receives every event of the watched key. It must answer at once from what is already known: the
    // keyboard waits for the answer.
    virtual void setHandler(Handler handler) = 0;

    // Watches `key` from now on, moving the watch off the key watched before. Answers nothing when it
    // works, otherwise why the key cannot be watched now (no display, a Wayland session, the key
    // taken by another program).
    virtual std::optional<QString> watch(HotkeyChoice key) = 0;
};

} // namespace lark
