#include "app/windows/DateText.h"

#include <QLocale>

namespace lark {

QString abbreviatedDateTime(const QDateTime& date) {
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace lark
