#pragma once

#include "kit/storage/RawValues.h"

#include <array>

namespace lark {

// Where the floating pill sits, stored as its raw value under "lark.pillPosition".
enum class PillPosition { top, bottom };

template <> struct RawValues<PillPosition> {
    static constexpr std::pair<PillPosition, std::string_view> table[] = {
        {PillPosition::top, "top"},
        {PillPosition::bottom, "bottom"},
    };
};

namespace PillPositions {
inline constexpr std::array<PillPosition, 2> allCases{PillPosition::top, PillPosition::bottom};
} // namespace PillPositions

} // namespace lark
