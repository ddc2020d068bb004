#pragma once

#include "kit/platform/Scheduler.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace lark::test {

// Time stands still until the test moves it; then every task that has come due runs, in the order of
// its due time and then of scheduling, including tasks scheduled by the tasks that run.
class ManualScheduler final : public Scheduler {
public:
    using Milliseconds = std::chrono::milliseconds;

    void after(Milliseconds delay, QObject* context, std::function<void()> task) override {
        tasks_.emplace(std::pair(now_ + std::max(delay, Milliseconds(0)), nextOrder_++),
                       Task{QPointer<QObject>(context), std::move(task)});
    }

    void advance(Milliseconds step) {
        const Milliseconds end = now_ + step;
        while (!tasks_.empty() && tasks_.begin()->first.first <= end) {
            auto next = tasks_.extract(tasks_.begin());
            now_ = next.key().first;
            if (next.mapped().context) next.mapped().run();
        }
        now_ = end;
    }
    // Runs what is due now without moving the time.
    void runDue() { advance(Milliseconds(0)); }

    // Time since the scheduler was made.
    Milliseconds elapsed() const { return now_; }
    bool hasPendingTasks() const { return !tasks_.empty(); }

private:
    struct Task {
        QPointer<QObject> context;
        std::function<void()> run;
    };
    Milliseconds now_{0};
    quint64 nextOrder_ = 0;
    std::map<std::pair<Milliseconds, quint64>, Task> tasks_;
};

} // namespace lark::test
