#include "kit/usage/UsageDecoding.h"

#include "kit/transcription/STTError.h"

#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace lark::UsageDecoding {

namespace {

[[noreturn]] void fail() {
    throw STTError::badResponse();
}

// Missing or null: nothing.
std::optional<QJsonValue> present(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value;
}

QJsonValue required(const QJsonObject& object, const char* key) {
    const std::optional<QJsonValue> value = present(object, key);
    if (!value) fail();
    return *value;
}

qint64 integer(const QJsonValue& value) {
    if (!value.isDouble()) fail();
    // toInteger gives its fallback for a fraction or a number beyond 64 bits: two fallbacks tell.
    const qint64 low = value.toInteger(0);
    if (low != value.toInteger(1)) fail();
    return low;
}

double number(const QJsonValue& value) {
    if (!value.isDouble()) fail();
    return value.toDouble();
}

QString text(const QJsonValue& value) {
    if (!value.isString()) fail();
    return value.toString();
}

QJsonObject record(const QJsonValue& value) {
    if (!value.isObject()) fail();
    return value.toObject();
}

bool isDecimalCharacter(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-';
}

} // namespace

QJsonObject object(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) fail();
    return document.object();
}

QJsonArray requiredArray(const QJsonObject& object, const char* key) {
    const QJsonValue value = required(object, key);
    if (!value.isArray()) fail();
    return value.toArray();
}

QJsonObject requiredObject(const QJsonObject& object, const char* key) {
    return record(required(object, key));
}

std::optional<QJsonObject> optionalObject(const QJsonObject& object, const char* key) {
    const std::optional<QJsonValue> value = present(object, key);
    if (!value) return std::nullopt;
    return record(*value);
}

QJsonObject element(const QJsonValue& value) {
    return record(value);
}

qint64 requiredInteger(const QJsonObject& object, const char* key) {
    return integer(required(object, key));
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const char* key) {
    const std::optional<QJsonValue> value = present(object, key);
    if (!value) return std::nullopt;
    return integer(*value);
}

double requiredDouble(const QJsonObject& object, const char* key) {
    return number(required(object, key));
}

std::optional<double> optionalDouble(const QJsonObject& object, const char* key) {
    const std::optional<QJsonValue> value = present(object, key);
    if (!value) return std::nullopt;
    return number(*value);
}

QString requiredText(const QJsonObject& object, const char* key) {
    return text(required(object, key));
}

std::optional<QString> optionalText(const QJsonObject& object, const char* key) {
    const std::optional<QJsonValue> value = present(object, key);
    if (!value) return std::nullopt;
    return text(*value);
}

QList<QJsonObject> bucketResults(const QByteArray& body) {
    QList<QJsonObject> results;
    for (const QJsonValue bucket : requiredArray(object(body), "data"))
        for (const QJsonValue result : requiredArray(element(bucket), "results"))
            results.append(element(result));
    return results;
}

std::optional<double> decimalNumber(const QString& text) {
    // Letters other than the exponent's are refused first, which keeps out "nan", "inf" and hex.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), isDecimalCharacter)) return std::nullopt;
    std::string digits = text.toStdString();
    // from_chars takes no plus sign; one sign is all a number may have.
    if (digits.front() == '+') {
        digits.erase(0, 1);
        if (digits.empty() || digits.front() == '-') return std::nullopt;
    }
    double value = 0;
    const char* const end = digits.data() + digits.size();
    const std::from_chars_result read = std::from_chars(digits.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace lark::UsageDecoding
