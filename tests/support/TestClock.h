#pragma once

#include "kit/platform/Clock.h"

namespace lark::test {

// A clock that stands still until the test moves it.
class TestClock final : public Clock {
public:
    explicit TestClock(QDateTime now)
        : now_(std::move(now)) {}
    QDateTime now() const override { return now_; }
    void set(QDateTime now) { now_ = std::move(now); }
    void advance(qint64 seconds) { now_ = now_.addSecs(seconds); }

private:
    QDateTime now_;
};

} // namespace lark::test
