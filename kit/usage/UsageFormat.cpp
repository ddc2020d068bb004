#include "kit/usage/UsageFormat.h"

#include "kit/storage/NumberFormat.h"
#include "kit/text/LocalizedFormat.h"

namespace lark::UsageFormat {

using NumberFormat::fixed;

QString count(qint64 n) {
    return text::groupedInteger(n);
}

QString duration(double seconds) {
    if (seconds < 90) return fixed(seconds, 0) + QStringLiteral(" s");
    if (seconds < 5400) return fixed(seconds / 60, 1) + QStringLiteral(" min");
    return fixed(seconds / 3600, 1) + QStringLiteral(" hr");
}

QString money(double dollars) {
    return QStringLiteral("$") + fixed(dollars, 2);
}

QString tokens(qint64 n) {
    if (n <= 9999) return count(n);
    if (n <= 999999) return fixed(double(n) / 1000, 1) + QStringLiteral("k");
    return fixed(double(n) / 1000000, 2) + QStringLiteral("M");
}

} // namespace lark::UsageFormat
