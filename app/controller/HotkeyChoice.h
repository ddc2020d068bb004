#pragma once

#include "kit/storage/RawValues.h"

#include <QString>

#include <array>

namespace lark {

// The dictation key. PC keyboards report no Fn key to X11, so the stored value "fn" stands for the
// Menu key, and its label says so.
enum class HotkeyChoice { fn, rightCommand, rightOption, rightControl, f13, f16 };

template <> struct RawValues<HotkeyChoice> {
    static constexpr std::pair<HotkeyChoice, std::string_view> table[] = {
        {HotkeyChoice::fn, "fn"},
        {HotkeyChoice::rightCommand, "rightCommand"},
        {HotkeyChoice::rightOption, "rightOption"},
        {HotkeyChoice::rightControl, "rightControl"},
        {HotkeyChoice::f13, "f13"},
        {HotkeyChoice::f16, "f16"},
    };
};

namespace HotkeyChoices {
// Every key in the order the key picker lists them.
inline constexpr std::array<HotkeyChoice, 6> allCases{HotkeyChoice::fn,          HotkeyChoice::rightCommand,
                                                      HotkeyChoice::rightOption, HotkeyChoice::rightControl,
                                                      HotkeyChoice::f13,         HotkeyChoice::f16};
} // namespace HotkeyChoices

// The label of the settings window's key picker.
inline QString displayName(HotkeyChoice choice) {
    switch (choice) {
    case HotkeyChoice::fn:
        return QStringLiteral("Menu");
    case HotkeyChoice::rightCommand:
        return QStringLiteral("Right Super");
    case HotkeyChoice::rightOption:
        return QStringLiteral("Right Alt");
    case HotkeyChoice::rightControl:
        return QStringLiteral("Right Ctrl");
    case HotkeyChoice::f13:
        return QStringLiteral("F13");
    case HotkeyChoice::f16:
        return QStringLiteral("F16");
    }
    return {};
}

// Modifier keys are only watched: the applications always see them too. The other keys are plain keys,
// which the tap can keep from the applications.
inline bool isModifierKey(HotkeyChoice choice) {
    return choice == HotkeyChoice::rightCommand || choice == HotkeyChoice::rightOption ||
           choice == HotkeyChoice::rightControl;
}

} // namespace lark
