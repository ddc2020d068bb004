#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace lark {

// Runs work later on the main thread, so code that waits between steps can be driven by a test
// without sleeping.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs `task` on the main thread once `delay` has passed, unless `context` is gone by then.
    // Tasks whose delays end together run in the order in which they were scheduled.
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) = 0;

    // Qt's timers on the main thread's event loop.
    static Scheduler& mainThread();
};

} // namespace lark
