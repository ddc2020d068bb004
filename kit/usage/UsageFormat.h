#pragma once

#include <QString>

// The figures on usage rows. The decimal forms follow printf in the C locale ("%.1f": the exact binary
// value rounded, a full stop, no grouping); whole counts follow the user's locale.
namespace lark::UsageFormat {

// 4096 gives "4,096" in an English locale.
QString count(qint64 n);
// Seconds below 90 as "%.0f s", below 5400 as "%.1f min", else "%.1f hr" (a value that is not a
// number too): 135 gives "2.2 min".
QString duration(double seconds);
// "$%.2f": 0.125 gives "$0.12", -1 gives "$-1.00".
QString money(double dollars);
// Up to 9999 (negatives included) as count, up to 999999 as "%.1fk", else "%.2fM".
QString tokens(qint64 n);

} // namespace lark::UsageFormat
