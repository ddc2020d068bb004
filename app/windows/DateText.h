#pragma once

#include <QDateTime>
#include <QString>

namespace lark {

// A date and time as the windows show them: the abbreviated date and the short time of the user's
// locale without seconds, in local time ("Mar 2, 2025, 9:00 AM").
QString abbreviatedDateTime(const QDateTime& date);

} // namespace lark
