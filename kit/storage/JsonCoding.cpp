#include "kit/storage/JsonCoding.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace lark::JsonCoding {

namespace {
// In UTC as a time spec, not a time zone: a date in a time zone carries a zone object of its own
// (nearly 200 bytes), and every stored date is worked out from this one.
const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Moves `at` past the string that starts there; false when it breaks the grammar.
bool skipString(const char*& at, const char* end) {
    for (++at; at < end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"') {
            ++at;
            return true;
        }
        if (c < 0x20) return false;
        if (c != '\\') continue;
        if (++at == end) return false;
        if (*at == 'u') {
            if (end - at <= 4 || !std::all_of(at + 1, at + 5, isHexDigit)) return false;
            at += 4;
        } else if (!QByteArrayView("\"\\/bfnrt").contains(*at)) {
            return false;
        }
    }
    return false;
}

// Moves `at` past the number that starts there; false when it breaks the grammar.
bool skipNumber(const char*& at, const char* end) {
    const auto digits = [&] {
        const char* const first = at;
        while (at < end && isDigit(*at))
            ++at;
        return at > first;
    };
    if (at < end && *at == '-') ++at;
    if (at < end && *at == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < end && *at == '.') {
        ++at;
        if (!digits()) return false;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-')) ++at;
        if (!digits()) return false;
    }
    return at == end || !QByteArrayView("0123456789.eE+-").contains(*at);
}

// Qt's reader has checked the structure; this checks the strings and numbers it is lenient with.
bool tokensAreStrict(const QByteArray& bytes) {
    const char* at = bytes.constData();
    const char* const end = at + bytes.size();
    while (at < end) {
        if (*at == '"') {
            if (!skipString(at, end)) return false;
        } else if (*at == '-' || *at == '.' || isDigit(*at)) {
            if (!skipNumber(at, end)) return false;
        } else {
            ++at;
        }
    }
    return true;
}
} // namespace

std::optional<QJsonDocument> parseStrict(const QByteArray& bytes) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !tokensAreStrict(bytes)) return std::nullopt;
    return document;
}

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
