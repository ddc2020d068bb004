#pragma once

#include <QString>

namespace lark {

// Whether this session lets Wordlark watch the dictation key and reach other applications' text fields.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() const = 0;
    // Turns on what can be turned on from here; answers the trust afterwards.
    virtual bool requestTrust() = 0;
    // What the user still has to do, or why it cannot work here (a Wayland session); empty when trusted.
    virtual QString missingReason() const = 0;
};

} // namespace lark
