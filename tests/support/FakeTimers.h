#pragma once

#include "kit/platform/Timers.h"
#include "tests/support/TestClock.h"

#include <chrono>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace lark::test {

// Time that passes only when the test says so, in whole milliseconds as the event loop's timers
// count it. Tasks fall due in the order of their due times (then of scheduling), including tasks
// scheduled by the tasks that run; moving time also moves the test clock, when one is given.
class FakeTimers final : public Timers {
public:
    using Milliseconds = std::chrono::milliseconds;

    explicit FakeTimers(TestClock* clock = nullptr)
        : state_(std::make_shared<State>())
        , clock_(clock) {}

    std::unique_ptr<ScheduledTask> schedule(double seconds, std::function<void()> task) override {
        const quint64 id = ++state_->lastID;
        state_->tasks.emplace(
            id, Entry{state_->now + std::max(Milliseconds(0), toMilliseconds(seconds)), std::move(task)});
        return std::make_unique<Handle>(state_, id);
    }

    // Moves time on, running each task that falls due on the way, at its due time.
    void advance(Milliseconds step) {
        const Milliseconds target = state_->now + step;
        for (;;) {
            auto next = state_->tasks.end();
            for (auto it = state_->tasks.begin(); it != state_->tasks.end(); ++it)
                if (it->second.due <= target &&
                    (next == state_->tasks.end() || it->second.due < next->second.due))
                    next = it;
            if (next == state_->tasks.end()) break;
            moveTo(next->second.due);
            std::function<void()> task = std::move(next->second.task);
            state_->tasks.erase(next);
            task();
        }
        moveTo(target);
    }
    void advance(double seconds) { advance(toMilliseconds(seconds)); }
    // Runs what is due now (tasks scheduled with 0 s).
    void runDue() { advance(Milliseconds(0)); }

    // Seconds until each waiting task is due, in scheduling order.
    std::vector<double> waiting() const {
        std::vector<double> delays;
        for (const auto& [id, entry] : state_->tasks)
            delays.push_back(double((entry.due - state_->now).count()) / 1000);
        return delays;
    }
    bool hasPendingTasks() const { return !state_->tasks.empty(); }
    // Time since the timers were made.
    Milliseconds elapsed() const { return state_->now; }
    double now() const { return double(state_->now.count()) / 1000; }

private:
    struct Entry {
        Milliseconds due;
        std::function<void()> task;
    };
    struct State {
        Milliseconds now{0};
        quint64 lastID = 0;
        std::map<quint64, Entry> tasks;
    };
    class Handle final : public ScheduledTask {
    public:
        Handle(std::weak_ptr<State> state, quint64 id)
            : state_(std::move(state))
            , id_(id) {}
        ~Handle() override {
            if (auto state = state_.lock()) state->tasks.erase(id_);
        }

    private:
        std::weak_ptr<State> state_;
        quint64 id_;
    };

    static Milliseconds toMilliseconds(double seconds) { return Milliseconds(std::llround(seconds * 1000)); }

    void moveTo(Milliseconds time) {
        if (clock_) clock_->set(clock_->now().addMSecs((time - state_->now).count()));
        state_->now = time;
    }

    std::shared_ptr<State> state_;
    TestClock* clock_;
};

} // namespace lark::test
