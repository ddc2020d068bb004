#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Strict readers of the providers' usage answers. A required field that is missing, null or of another
// type, and an optional field present with a value of another type, make the whole answer undecodable:
// each reader then throws STTError::badResponse. Keys the readers do not ask for are ignored.
namespace lark::UsageDecoding {

// The body's top-level object.
QJsonObject object(const QByteArray& body);

QJsonArray requiredArray(const QJsonObject& object, const char* key);
QJsonObject requiredObject(const QJsonObject& object, const char* key);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, const char* key);
// An element of an array that must hold records.
QJsonObject element(const QJsonValue& value);

// A JSON number with a whole value that fits a signed 64-bit integer.
qint64 requiredInteger(const QJsonObject& object, const char* key);
std::optional<qint64> optionalInteger(const QJsonObject& object, const char* key);
double requiredDouble(const QJsonObject& object, const char* key);
std::optional<double> optionalDouble(const QJsonObject& object, const char* key);
QString requiredText(const QJsonObject& object, const char* key);
std::optional<QString> optionalText(const QJsonObject& object, const char* key);

// The results of every bucket of a report ({"data": [{"results": [...]}, ...]}), bucket by bucket in
// answer order.
QList<QJsonObject> bucketResults(const QByteArray& body);

// A decimal number written over the whole text: an optional sign, digits with an optional fraction and
// exponent; no blanks, no "nan" or "inf", and nothing that overflows to infinity.
std::optional<double> decimalNumber(const QString& text);

} // namespace lark::UsageDecoding
