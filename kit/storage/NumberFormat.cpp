#include "kit/storage/NumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace lark::NumberFormat {

QString fixed(double value, int decimals) {
    if (!std::isfinite(value)) return QString::number(value);
    // 309 digits before the point at most, plus sign, point and the decimals.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return QString::number(value, 'f', decimals);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace lark::NumberFormat
