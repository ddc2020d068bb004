#pragma once

#include <QDateTime>
#include <QString>

// Numbers and dates written the way the user's locale writes them (ICU's default locale, which follows
// the environment's LC_ALL, LC_MESSAGES and LANG).
namespace lark::text {

// A whole number with the locale's grouping and no decimals: 4096 gives "4,096" in English.
QString groupedInteger(qint64 value);

// The calendar date of `moment` in the locale's medium style, without time, in the time zone the rest of
// the program calls local ("Jan 5, 2026" in English).
QString mediumDate(const QDateTime& moment);

} // namespace lark::text
