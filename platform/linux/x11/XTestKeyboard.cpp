/*
 * Opens an X connection and uses XTest to release held modifiers and to type a paste chord. The
 * constructor leaves either a usable display_ or a null one with the reason in problem_, and both
 * actions check display_ first. Each ends with XSync, so the server has processed the fake events
 * when it returns.
 */
#include "platform/linux/x11/XTestKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>

namespace lark {

void XTestKeyboard::DisplayCloser::operator()(Display* display) const {
    XCloseDisplay(display);
}

XTestKeyboard::XTestKeyboard(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    // A null name makes Xlib read $DISPLAY.
    display_.reset(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()));
    if (!display_) {
        problem_ = QStringLiteral("no X display");
        return;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_.get(), &eventBase, &errorBase, &major, &minor)) {
        problem_ = QStringLiteral("the X server has no XTest extension");
        display_.reset();
    }
}

XTestKeyboard::~XTestKeyboard() = default;

// Compares the keys now down with the modifier map and fakes a release for each match. sendPaste()
// doesn't call this, and a modifier still held would combine with its chord.
void XTestKeyboard::releaseHeldModifiers() {
    if (!display_) return;
    Display* display = display_.get();
    std::array<char, 32> pressed{};
    XQueryKeymap(display, pressed.data());
    XModifierKeymap* modifiers = XGetModifierMapping(display);
    if (!modifiers) return;
    // Shift, Control and Mod1 to Mod5 (Alt, Super, AltGr, ...); Lock is a state, not a held key.
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex) continue;
        for (int slot = 0; slot < modifiers->max_keypermod; ++slot) {
            const KeyCode key = modifiers->modifiermap[modifier * modifiers->max_keypermod + slot];
            // The keymap has one bit per keycode: key 37 is bit 5 of byte 4. Keycode 0 marks an
            // unused slot in the map.
            if (key != 0 && (pressed[key / 8] & (1 << (key % 8))))
                XTestFakeKeyEvent(display, key, False, CurrentTime);
        }
    }
    XFreeModifiermap(modifiers);
    XSync(display, False);
}

std::optional<QString> XTestKeyboard::sendPaste(PasteChord chord) {
    if (!display_) return problem_;
    Display* display = display_.get();
    const bool terminal = chord == PasteChord::terminal;
    // XTest sends keycodes, so the keysyms are looked up in the current layout; 0 means that no
    // key produces the symbol.
    const KeyCode modifier = XKeysymToKeycode(display, terminal ? XK_Shift_L : XK_Control_L);
    const KeyCode key = XKeysymToKeycode(display, terminal ? XK_Insert : XK_v);
    if (modifier == 0 || key == 0)
        return terminal ? QStringLiteral("the keyboard map has no Shift or Insert key")
                        : QStringLiteral("the keyboard map has no Ctrl or V key");
    // The modifier goes down first and comes up last, so that both events of the other key fall
    // within the chord.
    XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XTestFakeKeyEvent(display, modifier, False, CurrentTime);
    XSync(display, False);
    return std::nullopt;
}

} // namespace lark
