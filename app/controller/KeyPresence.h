#pragma once

#include "kit/storage/RawValues.h"

namespace lark {

// What the keyring says about a provider's API key. A keyring that is locked, missing or refused is
// `unavailable`, never `none`: the key may well be there.
enum class KeyPresence { found, none, unavailable };

template <> struct RawValues<KeyPresence> {
    static constexpr std::pair<KeyPresence, std::string_view> table[] = {
        {KeyPresence::found, "found"},
        {KeyPresence::none, "none"},
        {KeyPresence::unavailable, "unavailable"},
    };
};

} // namespace lark
