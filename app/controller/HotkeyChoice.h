#pragma once

#include "kit/storage/RawValues.h"

#include <array>

namespace lark {

// The dictation key, stored as its raw value under "lark.hotkey".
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
inline constexpr std::array<HotkeyChoice, 6> allCases{HotkeyChoice::fn,          HotkeyChoice::rightCommand,
                                                      HotkeyChoice::rightOption, HotkeyChoice::rightControl,
                                                      HotkeyChoice::f13,         HotkeyChoice::f16};
} // namespace HotkeyChoices

} // namespace lark
