/*
 * Hands each task to a precise single-shot Qt timer tied to its context object, through one
 * scheduler created on first use.
 */
#include "kit/platform/Scheduler.h"

#include <QTimer>

namespace lark {

namespace {
class QtTimerScheduler final : public Scheduler {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) override {
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(task));
    }
};
} // namespace

Scheduler& Scheduler::mainThread() {
    static QtTimerScheduler scheduler;
    return scheduler;
}

} // namespace lark
