#pragma once

#include <functional>
#include <memory>

namespace lark {

// A task waiting to run; destroying the handle cancels it.
class ScheduledTask {
public:
    virtual ~ScheduledTask() = default;
};

// Waits (the controller's status line and retry back-offs, the updater's schedule) as tasks that run
// on the main thread later. A task may destroy its own handle while it runs.
class Timers {
public:
    virtual ~Timers() = default;

    // Runs `task` on the main thread once `seconds` have passed on a monotonic clock; 0 runs it on a
    // later turn of the event loop, never inside this call.
    [[nodiscard]] virtual std::unique_ptr<ScheduledTask> schedule(double seconds,
                                                                  std::function<void()> task) = 0;
};

} // namespace lark
