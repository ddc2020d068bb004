#pragma once

#include "kit/platform/Timers.h"

namespace lark {

// Timers of the Qt event loop.
class QtTimers final : public Timers {
public:
    std::unique_ptr<ScheduledTask> schedule(double seconds, std::function<void()> task) override;
};

} // namespace lark
