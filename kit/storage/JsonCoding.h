#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// Stored JSON keeps the layout the data has always had: dates as seconds since 1 January 2001 (UTC),
// UUIDs as upper-case text.
namespace lark::JsonCoding {

// The document `bytes` hold, when they are JSON as RFC 8259 has it. Qt's reader alone also takes a
// number with a bare point ("1.", ".5"), control characters inside a string and unknown escapes
// ("\x41" read as "x41").
std::optional<QJsonDocument> parseStrict(const QByteArray& bytes);

QJsonValue encodeDate(const QDateTime& date);
std::optional<QDateTime> decodeDate(const QJsonValue& value);

QString uuidText(const QUuid& uuid);
QJsonValue encodeUuid(const QUuid& uuid);
std::optional<QUuid> decodeUuid(const QJsonValue& value);

// A JSON number that holds a whole value, as a signed 64-bit integer (read exactly from the JSON text);
// nothing for any other value, or one that doesn't fit 64 bits.
std::optional<qint64> decodeInteger(const QJsonValue& value);

} // namespace lark::JsonCoding
