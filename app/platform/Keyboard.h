#pragma once

#include <QString>

#include <optional>

namespace lark {

// The shortcut that pastes the clipboard: Ctrl+V, or Ctrl+Shift+V in a terminal, where Ctrl+V is a
// key of its own.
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
