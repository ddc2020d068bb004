#include "app/windows/DateText.h"

#include <QLocale>
#include <QRegularExpression>

namespace lark {

QString abbreviatedDateTime(const QDateTime& date) {
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    // The locale's short time, without the seconds some locales put in it.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QRegularExpression(QStringLiteral("[:.]ss")));
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), time);
}

} // namespace lark
