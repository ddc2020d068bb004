#pragma once

#include "kit/platform/Clock.h"

#include <mutex>

namespace lark::test {

// A clock that stands still until the test moves it. Background work (the store thread) may read it
// while the test moves it.
class TestClock final : public Clock {
public:
    explicit TestClock(QDateTime now)
        : now_(std::move(now)) {}
    QDateTime now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void set(QDateTime now) {
        std::lock_guard lock(mutex_);
        now_ = std::move(now);
    }
    void advance(qint64 seconds) {
        std::lock_guard lock(mutex_);
        now_ = now_.addSecs(seconds);
    }

private:
    mutable std::mutex mutex_;
    QDateTime now_;
};

} // namespace lark::test
