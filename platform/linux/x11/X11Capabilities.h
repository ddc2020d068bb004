#pragma once

#include <QString>

namespace lark {

// What an X server offers for the dictation key (XInput 2.1 raw key events) and for insertion by a
// synthetic paste (XTEST).
struct X11Capabilities {
    bool reachable = false;
    bool xinput21 = false;
    bool xtest = false;

    bool sufficient() const { return reachable && xinput21 && xtest; }

    // Opens the display for the question only; an empty name is no display.
    static X11Capabilities probe(const QString& displayName);
};

} // namespace lark
