#pragma once

#include "kit/platform/Timers.h"
#include "tests/support/TestClock.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace lark::test {

// Time that passes only when the test says so. Tasks fall due in the order of their due times (then
// of scheduling); moving time also moves the test clock, when one is given.
class FakeTimers final : public Timers {
public:
    explicit FakeTimers(TestClock* clock = nullptr)
        : state_(std::make_shared<State>())
        , clock_(clock) {}

    std::unique_ptr<ScheduledTask> schedule(double seconds, std::function<void()> task) override {
        const quint64 id = ++state_->lastID;
        state_->tasks.emplace(id, Entry{state_->now + std::max(0.0, seconds), std::move(task)});
        return std::make_unique<Handle>(state_, id);
    }

    // Moves time on by `seconds`, running each task that falls due on the way, at its due time.
    void advance(double seconds) {
        const double target = state_->now + seconds;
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
    // Runs what is due now (tasks scheduled with 0 s).
    void runDue() { advance(0); }

    // Seconds until each waiting task is due, in scheduling order.
    std::vector<double> waiting() const {
        std::vector<double> delays;
        for (const auto& [id, entry] : state_->tasks)
            delays.push_back(entry.due - state_->now);
        return delays;
    }
    double now() const { return state_->now; }

private:
    struct Entry {
        double due;
        std::function<void()> task;
    };
    struct State {
        double now = 0;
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

    void moveTo(double time) {
        if (clock_) clock_->set(clock_->now().addMSecs(std::llround((time - state_->now) * 1000)));
        state_->now = time;
    }

    std::shared_ptr<State> state_;
    TestClock* clock_;
};

} // namespace lark::test
