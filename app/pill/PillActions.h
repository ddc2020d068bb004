#pragma once

#include <functional>

namespace lark {

// The dictation actions that the pill and its card offer, wired by the application to the state's
// actions. An unset one does nothing.
struct PillActions {
    // AppState::beginDictation with hands-free true.
    std::function<void()> startHandsFree;
    // AppState::finishTake.
    std::function<void()> finishTake;
};

} // namespace lark
