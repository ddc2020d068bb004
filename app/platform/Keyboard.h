#pragma once

#include <QString>

#include <optional>

namespace lark {

// The shortcut that pastes: Ctrl+V (the clipboard), or Shift+Insert, which every terminal binds to a
// paste of the primary selection (a stock xterm binds no key to the clipboard, and passes Ctrl+V and
// Ctrl+Shift+V to its program as the control character ^V) and the toolkits to a paste of the clipboard.
enum class PasteChord { standard, terminal };

// Synthetic key presses sent to the focused window.
class Keyboard {
public:
    virtual ~Keyboard() = default;

    // Releases the modifier keys that are down (a hands-free stop can leave Super or AltGr held), so
    // they do not change the chord.
    virtual void releaseHeldModifiers() = 0;
    // Presses and releases the chord. Answers nothing when the keys were sent, otherwise why not.
    virtual std::optional<QString> sendPaste(PasteChord chord) = 0;
};

} // namespace lark
