#include "kit/text/LocalizedFormat.h"

#include "kit/text/UnicodeStrings.h"

#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace lark::text {

namespace {

// The zone Qt uses for local time (the TZ variable, else the system's), so a date written here falls on
// the same day as the month boundaries the program computes with Qt.
std::unique_ptr<icu::TimeZone> localZone() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.toStdString())));
}

} // namespace

QString groupedInteger(qint64 value) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
    if (U_FAILURE(status) || !format) return QString::number(value);
    format->setMaximumFractionDigits(0);
    icu::UnicodeString written;
    format->format(int64_t(value), written);
    return fromUnicode(written);
}

QString mediumDate(const QDateTime& moment) {
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    if (!format) return moment.toLocalTime().date().toString(Qt::ISODate);
    format->adoptTimeZone(localZone().release());
    icu::UnicodeString written;
    format->format(UDate(moment.toMSecsSinceEpoch()), written);
    return fromUnicode(written);
}

} // namespace lark::text
