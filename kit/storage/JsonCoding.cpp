#include "kit/storage/JsonCoding.h"

#include <QTimeZone>

#include <cmath>

namespace lark::JsonCoding {

namespace {
const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}
} // namespace

QJsonValue encodeDate(const QDateTime& date) {
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

std::optional<QDateTime> decodeDate(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e13) return std::nullopt;
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue encodeUuid(const QUuid& uuid) {
    return uuidText(uuid);
}

std::optional<QUuid> decodeUuid(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QUuid uuid = QUuid::fromString(value.toString());
    if (uuid.isNull() && value.toString() != "00000000-0000-0000-0000-000000000000") return std::nullopt;
    return uuid;
}

std::optional<qint64> decodeInteger(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // Qt keeps a JSON integer that fits 64 bits exactly, beyond what a double holds; a value that
    // isn't whole or doesn't fit gives back each default, so two defaults tell it apart.
    const qint64 number = value.toInteger(0);
    if (number != value.toInteger(1)) return std::nullopt;
    return number;
}

} // namespace lark::JsonCoding
