#pragma once

#include <QString>

// Numbers in user-facing and log texts, written exactly as printf writes them.
namespace lark::NumberFormat {

// `value` with `decimals` digits after the point, as printf's "%.<decimals>f" writes it in the C locale:
// the exact binary value is rounded, so a tie rounds to even (0.125 gives "0.12", 0.375 gives "0.38"),
// the point is always ".", whatever the user's locale, and a negative value that rounds to zero keeps its
// sign ("-0"). A negative `decimals` counts as 0.
QString fixed(double value, int decimals);

} // namespace lark::NumberFormat
