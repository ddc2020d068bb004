#include "kit/storage/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace lark::NumberFormat {

// std::to_chars rounds as printf does but never reads the locale, which the application sets from the
// user's environment (a German desktop would otherwise get "0,12").
QString fixed(double value, int decimals) {
    decimals = std::max(decimals, 0);
    // The largest double has 309 digits before the point; room for the sign, the point and the decimals.
    std::string text(size_t(decimals) + 320, '\0');
    const std::to_chars_result written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) return {};
    text.resize(size_t(written.ptr - text.data()));
    return QString::fromLatin1(text);
}

} // namespace lark::NumberFormat
