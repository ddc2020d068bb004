#pragma once

#include <QString>

namespace lark::NumberFormat {

// `value` with `decimals` digits after the point, rounded as printf's "%.<decimals>f" rounds (the exact
// binary value to the nearest, so 0.125 gives "0.12"), always with "." whatever the user's locale.
QString fixed(double value, int decimals);

} // namespace lark::NumberFormat
