#pragma once

#include "kit/storage/RawValues.h"

namespace lark {

// How a speech model takes the user's dictionary terms.
enum class GlossaryBiasing { prompt, keyterms, none };

template <> struct RawValues<GlossaryBiasing> {
    static constexpr std::pair<GlossaryBiasing, std::string_view> table[] = {
        {GlossaryBiasing::prompt, "prompt"},
        {GlossaryBiasing::keyterms, "keyterms"},
        {GlossaryBiasing::none, "none"},
    };
};

} // namespace lark
