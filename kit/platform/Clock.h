#pragma once

#include <QDateTime>

namespace lark {

// The source of "now" for everything that dates or ages records, so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The real wall clock.
    static const Clock& system();
};

} // namespace lark
