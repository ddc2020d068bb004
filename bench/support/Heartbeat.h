#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace lark::bench {

// A beat every millisecond on the main thread: the longest gap between beats is the main thread's
// longest stall while it runs. On a busy machine a gap also holds the time other processes had the
// processor, so the main thread's own processor time in its busiest gap is kept too.
class Heartbeat {
public:
    using Clock = std::chrono::steady_clock;

    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            const std::chrono::nanoseconds busy = threadTime();
            longest_ = std::max(longest_, now - last_);
            busiest_ = std::max(busiest_, busy - lastBusy_);
            last_ = now;
            lastBusy_ = busy;
        });
    }
    void start() {
        longest_ = {};
        busiest_ = {};
        last_ = Clock::now();
        lastBusy_ = threadTime();
        timer_.start(1);
    }
    void stop() { timer_.stop(); }
    // Less the beat's own millisecond.
    double longestStallMilliseconds() const { return std::max(0.0, toMilliseconds(longest_) - 1); }
    double busiestGapMilliseconds() const { return toMilliseconds(busiest_); }

private:
    static double toMilliseconds(std::chrono::nanoseconds duration) {
        return std::chrono::duration<double, std::milli>(duration).count();
    }
    // The processor time of the main thread so far.
    static std::chrono::nanoseconds threadTime() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
    std::chrono::nanoseconds lastBusy_{};
    std::chrono::nanoseconds busiest_{};
};

} // namespace lark::bench
