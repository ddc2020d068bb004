#pragma once

#include "kit/storage/RawValues.h"

#include <QString>

#include <array>

namespace lark {

// The user's tone setting, stored and synced as its raw value.
enum class Tone { formal, casual, illiterate };

template <> struct RawValues<Tone> {
    static constexpr std::pair<Tone, std::string_view> table[] = {
        {Tone::formal, "formal"}, {Tone::casual, "casual"}, {Tone::illiterate, "illiterate"}};
};

// Every tone in the order the menus list them.
inline constexpr std::array<Tone, 3> allTones{Tone::formal, Tone::casual, Tone::illiterate};
// The label of the menu, the pill and the settings window.
QString displayName(Tone tone);
// The blurb of the settings window.
QString summary(Tone tone);

} // namespace lark
