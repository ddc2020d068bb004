/*
 * Pins down which texts count as JSON and how dates, UUIDs and integers map to JSON values.
 * Parsing is checked against a table of texts to accept or refuse, the codecs against fixed
 * values. Each decoder gives nothing for a value of the wrong type or one it cannot represent,
 * instead of falling back to a default.
 */
#include "kit/storage/JsonCoding.h"

#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <limits>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(JsonCoding, StrictParsingTakesOnlyJSON) {
    // Raw string literals keep their backslashes, so the parser sees the escape sequence itself;
    // the ordinary literals put a real tab, line break or control byte into the text.
    const struct {
        const char* name;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"numbers", "[0, -0, 12, 0.5, -1.5e-3, 1E+2, 2e5]", true},
        {"escapes", R"(["\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00"])", true},
        {"points and escapes inside strings are text", R"({"1.":".5","a\\x41":"\\"})", true},
        {"white space around the document", " \r\n\t{\"a\":null} \n", true},
        {"number ending in a point", R"({"schema":1.})", false},
        {"point before the exponent", "[1.e5]", false},
        {"number starting with a point", "[.5]", false},
        {"negative number starting with a point", "[-.5]", false},
        {"leading zero", "[01]", false},
        {"raw tab in a string", "[\"a\tb\"]", false},
        {"raw line break in a string", "[\"a\nb\"]", false},
        {"raw control character in a key", "{\"a\x01\":1}", false},
        {"escape x", R"(["\x41"])", false},
        {"escape a", R"(["\a"])", false},
        {"escaped apostrophe", R"(["\'"])", false},
        {"short unicode escape", R"(["\u41"])", false},
        {"unclosed", "{", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonCoding::parseStrict(c.bytes).has_value(), c.accepted) << c.name;
    EXPECT_EQ(JsonCoding::parseStrict(R"({"a":[1,"b"]})")->object().value("a").toArray().at(1).toString(),
              "b");
}

TEST(JsonCoding, DatesAreSecondsSince2001) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(JsonCoding::encodeDate(reference).toDouble(), 0);
    EXPECT_EQ(JsonCoding::encodeDate(reference.addMSecs(1500)).toDouble(), 1.5);
    // 978307200 is the Unix time of the reference date, so a moment one minute earlier encodes as
    // -60.
    EXPECT_EQ(
        JsonCoding::encodeDate(QDateTime::fromSecsSinceEpoch(978307200 - 60, QTimeZone::utc())).toDouble(),
        -60);
    // 86400.25 seconds are one day and a quarter second, 86,400,250 ms after the reference.
    EXPECT_EQ(JsonCoding::decodeDate(QJsonValue(86400.25)), reference.addMSecs(86'400'250));
    EXPECT_FALSE(JsonCoding::decodeDate(QJsonValue("86400")));
    // A finite number, but far beyond the milliseconds a 64-bit integer can count, so it has to be
    // refused before any conversion.
    EXPECT_FALSE(JsonCoding::decodeDate(QJsonValue(1e300)));
}

TEST(JsonCoding, UuidsAreUpperCaseText) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("{6f1c2a9e-0b3d-4c5e-9f7a-1b2c3d4e5f60}"));
    // QUuid's own toString() gives lower case in braces by default; the stored form differs in
    // both.
    EXPECT_EQ(JsonCoding::encodeUuid(uuid).toString(), "6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60");
    EXPECT_EQ(JsonCoding::decodeUuid(QJsonValue("6F1C2A9E-0B3D-4C5E-9F7A-1B2C3D4E5F60")), uuid);
    EXPECT_FALSE(JsonCoding::decodeUuid(QJsonValue("not a uuid")));
    EXPECT_FALSE(JsonCoding::decodeUuid(QJsonValue(5)));
}

TEST(JsonCoding, IntegersMustBeWhole) {
    EXPECT_EQ(JsonCoding::decodeInteger(QJsonValue(42)), 42);
    EXPECT_EQ(JsonCoding::decodeInteger(QJsonValue(-3.0)), -3);
    EXPECT_FALSE(JsonCoding::decodeInteger(QJsonValue(1.5)));
    EXPECT_FALSE(JsonCoding::decodeInteger(QJsonValue("1")));
    EXPECT_FALSE(JsonCoding::decodeInteger(QJsonValue()));

    // From JSON text: exact up to 64 bits, beyond what a double holds.
    const struct {
        // Kept as text so that the number passes through the JSON parser. 9007199254740993 is 2^53
        // + 1, which a double would round to 9007199254740992.
        const char* text;
        std::optional<qint64> expected;
    } cases[] = {
        {"9007199254740993", Q_INT64_C(9007199254740993)},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"1e300", std::nullopt},
        {"0.5", std::nullopt},
    };
    for (const auto& c : cases) {
        // The number is wrapped in an array because a QJsonDocument has an array or object at its
        // top; the value is then element 0.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + c.text + "]");
        EXPECT_EQ(JsonCoding::decodeInteger(document.array().at(0)), c.expected) << c.text;
    }
}

} // namespace
} // namespace lark
