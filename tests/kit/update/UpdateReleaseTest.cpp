/*
 * Checks how an update feed record is decoded from JSON and which download URLs count as secure.
 * Most tests pass literal JSON to UpdateRelease::decode and compare either the resulting fields or
 * the message of the UpdateFailure it throws. Failures go through one helper that turns the
 * exception into a string, so good and bad records can share a table. The URL test skips decoding
 * and sets the field directly on an empty release. No test changes shared state, so they can run
 * in any order.
 */
#include "kit/update/UpdateRelease.h"

#include "kit/update/UpdateFailure.h"

#include <limits>

#include <gtest/gtest.h>

namespace lark {
namespace {

// Messages are compared as whole strings, so a change in wording, even in punctuation, breaks the
// failure tests. An absent required key gives this one; a key that is present with an unusable
// value gives the one below.
const QString missing = "The data couldn't be read because it is missing.";
const QString malformed = "The data couldn't be read because it isn't in the correct format.";

// Returns the failure's message, or a null QString when decoding succeeds. A record accepted by
// mistake therefore matches neither expected message and fails the comparison. Exceptions of other
// types aren't caught here and fail the test that called it.
QString decodeFailure(const QByteArray& json) {
    try {
        UpdateRelease::decode(json);
    } catch (const UpdateFailure& failure) {
        return failure.message();
    }
    return {};
}

TEST(UpdateRelease, DecodesTheFeedRecord) {
    const UpdateRelease release = UpdateRelease::decode(R"({"version": "1.4", "build": 57,
        "url": "https://example.com/w.tar.gz", "sha256": "AB12", "date": "2026-12-01T12:00:00+01:00",
        "signature": "AAEC",
        "notes": "Fixes.", "minimumSystemVersion": "2.31", "extra": [1, 2]})");
    EXPECT_EQ(release.version, "1.4");
    EXPECT_EQ(release.build, 57);
    EXPECT_EQ(release.url, "https://example.com/w.tar.gz");
    EXPECT_EQ(release.sha256, "AB12");
    EXPECT_EQ(release.date, "2026-12-01T12:00:00+01:00") << "kept as written: it is signed as written";
    // The same instant in UTC: 12:00 at offset +01:00 is 11:00.
    EXPECT_EQ(release.releaseDate(), QDateTime(QDate(2026, 12, 1), QTime(11, 0), Qt::UTC));
    // The length is given because the first byte is zero; without it the literal would be read as
    // a C string and end up empty.
    EXPECT_EQ(release.signature, QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(release.notes, "Fixes.");
    EXPECT_EQ(release.minimumSystemVersion, "2.31");

    // Empty sha256 and signature strings still count as present, so this record decodes. Only
    // notes and minimumSystemVersion are left out, and they come back unset.
    const UpdateRelease bare = UpdateRelease::decode(
        R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00Z",
            "signature": ""})");
    EXPECT_FALSE(bare.notes);
    EXPECT_FALSE(bare.minimumSystemVersion);
}

TEST(UpdateRelease, ABadRecordFailsWithTheDecodersDescription) {
    // Each object row departs from a valid record in one respect, so the message can be traced to
    // that field. The last two rows fail before any field matters.
    const struct {
        const char* name;
        const char* json;
        // A reference is enough here, since both messages are namespace-scope constants that
        // outlive the table.
        const QString& expected;
    } cases[] = {
        {"no version",
         R"({"build": 2, "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00Z", "signature": ""})",
         missing},
        {"no signature",
         R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00Z"})",
         missing},
        {"no date",
         R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "signature": ""})", missing},
        {"a date that isn't one",
         R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "date": "yesterday", "signature": ""})",
         malformed},
        {"a date without its offset",
         R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00", "signature": ""})",
         malformed},
        {"build as text",
         R"({"version": "1", "build": "2", "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00Z", "signature": ""})",
         malformed},
        {"build with a fraction",
         R"({"version": "1", "build": 2.5, "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00Z", "signature": ""})",
         malformed},
        {"relative url",
         R"({"version": "1", "build": 2, "url": "/p", "sha256": "", "date": "2026-12-01T12:00:00Z", "signature": ""})",
         malformed},
        {"notes a number",
         R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00Z", "signature": "", "notes": 3})",
         malformed},
        {"signature not base64",
         R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00Z", "signature": "*"})",
         malformed},
        {"not an object", "[1]", malformed},
        {"not JSON", "<html>", malformed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeFailure(c.json), c.expected) << c.name;
}

// The build is a signed 64-bit integer, read exactly however many digits it has.
TEST(UpdateRelease, TheBuildIsReadExactly) {
    // 9007199254740993 is 2^53 + 1, which a double can't hold: going through one would give
    // 9007199254740992. The limits of qint64 are accepted, one past the maximum is refused, and
    // 2^64 must not wrap to 0. An exponent is fine when the value is whole, so 1e3 reads as 1000
    // while 2.5 is refused.
    const struct {
        const char* build;
        std::optional<qint64> expected; // nothing: the record is refused as malformed
    } cases[] = {
        {"57", 57},
        {"9007199254740993", Q_INT64_C(9007199254740993)},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"2.5", std::nullopt},
        {"1e3", 1000},
    };
    for (const auto& c : cases) {
        // The number is spliced in as text, so its digits reach the decoder exactly as the table
        // spells them.
        const QByteArray json = QByteArray(R"({"version": "1", "build": )") + c.build +
                                R"(, "url": "https://e.com/p", "sha256": "", "date": "2026-12-01T12:00:00Z",
                                   "signature": ""})";
        if (c.expected)
            EXPECT_EQ(UpdateRelease::decode(json).build, *c.expected) << c.build;
        else
            EXPECT_EQ(decodeFailure(json), malformed) << c.build;
    }
}

TEST(UpdateRelease, OnlyHttpsAsWrittenOrLoopbackIsSecure) {
    const struct {
        const char* url;
        bool secure;
    } cases[] = {
        {"https://example.com/p.tar.gz", true}, {"HTTPS://example.com/p.tar.gz", false},
        {"http://example.com/p.tar.gz", false}, {"http://127.0.0.1:8080/p.tar.gz", true},
        {"ftp://example.com/p.tar.gz", false},  {"file:///tmp/p.tar.gz", false},
        {"https:///p.tar.gz", false},
    };
    for (const auto& c : cases) {
        // A fresh release for each row, with only the URL set, so the answer can't depend on the
        // other fields.
        UpdateRelease release;
        release.url = c.url;
        EXPECT_EQ(release.hasSecureURL(), c.secure) << c.url;
    }
}

} // namespace
} // namespace lark
