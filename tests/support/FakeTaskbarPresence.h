/*
 * Appends each requested visibility to calls in order, repeats included, so the last entry is the
 * latest request.
 */
#pragma once

#include "app/platform/TaskbarPresence.h"

#include <vector>

namespace lark::test {

// Records every change.
class FakeTaskbarPresence final : public TaskbarPresence {
public:
    void setShownInTaskbar(bool shown) override { calls.push_back(shown); }

    std::vector<bool> calls;
};

} // namespace lark::test
