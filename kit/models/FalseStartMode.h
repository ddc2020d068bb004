#pragma once

#include "kit/storage/RawValues.h"

#include <QString>

#include <array>

namespace lark {

// How false starts are removed from each paragraph of a dictation.
enum class FalseStartMode { off, basic, ai };

template <> struct RawValues<FalseStartMode> {
    static constexpr std::pair<FalseStartMode, std::string_view> table[] = {
        {FalseStartMode::off, "off"},
        {FalseStartMode::basic, "basic"},
        {FalseStartMode::ai, "ai"},
    };
};

namespace FalseStartModes {
inline constexpr std::array<FalseStartMode, 3> allCases{FalseStartMode::off, FalseStartMode::basic,
                                                        FalseStartMode::ai};
} // namespace FalseStartModes

// The label the settings show.
inline QString displayName(FalseStartMode mode) {
    switch (mode) {
    case FalseStartMode::off:
        return QStringLiteral("Off");
    case FalseStartMode::basic:
        return QStringLiteral("Basic (rules only)");
    case FalseStartMode::ai:
        return QStringLiteral("AI cleanup");
    }
    return {};
}

} // namespace lark
