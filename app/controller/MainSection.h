/*
 * Gives each section of the main window a fixed text for storage and lists the sections in one
 * order, so a new section needs an entry in the enum, the table and the array.
 */
#pragma once

#include "kit/storage/RawValues.h"

#include <array>

namespace lark {

// The main window's sections.
enum class MainSection { dictations, dictionary, usage };

template <> struct RawValues<MainSection> {
    static constexpr std::pair<MainSection, std::string_view> table[] = {
        {MainSection::dictations, "dictations"},
        {MainSection::dictionary, "dictionary"},
        {MainSection::usage, "usage"},
    };
};

namespace MainSections {
inline constexpr std::array<MainSection, 3> allCases{MainSection::dictations, MainSection::dictionary,
                                                     MainSection::usage};
} // namespace MainSections

} // namespace lark
