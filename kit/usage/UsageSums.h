#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// Sums of figures from a provider's answer. They stop at the largest value instead of overflowing, and
// a value that is not a finite number is left out.
namespace lark::UsageSums {

inline void add(qint64& sum, qint64 value) {
    if (__builtin_add_overflow(sum, value, &sum))
        sum = value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

inline void add(double& sum, double value) {
    if (!std::isfinite(value)) return;
    const double next = sum + value;
    if (std::isfinite(next))
        sum = next;
    else
        sum = next > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
}

// The whole part of `value`, held within the range of a signed 64-bit integer (0 for not a number).
inline qint64 wholePart(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) return std::numeric_limits<qint64>::max();
    if (value < -limit) return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

} // namespace lark::UsageSums
