#include "kit/update/UpdateRelease.h"

#include "kit/update/UpdateFailure.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

const QString missing = "The data couldn't be read because it is missing.";
const QString malformed = "The data couldn't be read because it isn't in the correct format.";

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
        "url": "https://example.com/w.tar.gz", "sha256": "AB12", "signature": "AAEC",
        "notes": "Fixes.", "minimumSystemVersion": "2.31", "extra": [1, 2]})");
    EXPECT_EQ(release.version, "1.4");
    EXPECT_EQ(release.build, 57);
    EXPECT_EQ(release.url, "https://example.com/w.tar.gz");
    EXPECT_EQ(release.sha256, "AB12");
    EXPECT_EQ(release.signature, QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(release.notes, "Fixes.");
    EXPECT_EQ(release.minimumSystemVersion, "2.31");

    const UpdateRelease bare = UpdateRelease::decode(
        R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "signature": ""})");
    EXPECT_FALSE(bare.notes);
    EXPECT_FALSE(bare.minimumSystemVersion);
}

TEST(UpdateRelease, ABadRecordFailsWithTheDecodersDescription) {
    const struct {
        const char* name;
        const char* json;
        const QString& expected;
    } cases[] = {
        {"no version", R"({"build": 2, "url": "https://e.com/p", "sha256": "", "signature": ""})", missing},
        {"no signature", R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": ""})", missing},
        {"build as text",
         R"({"version": "1", "build": "2", "url": "https://e.com/p", "sha256": "", "signature": ""})",
         malformed},
        {"build with a fraction",
         R"({"version": "1", "build": 2.5, "url": "https://e.com/p", "sha256": "", "signature": ""})",
         malformed},
        {"relative url", R"({"version": "1", "build": 2, "url": "/p", "sha256": "", "signature": ""})",
         malformed},
        {"notes a number",
         R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "signature": "", "notes": 3})",
         malformed},
        {"signature not base64",
         R"({"version": "1", "build": 2, "url": "https://e.com/p", "sha256": "", "signature": "*"})",
         malformed},
        {"not an object", "[1]", malformed},
        {"not JSON", "<html>", malformed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeFailure(c.json), c.expected) << c.name;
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
        UpdateRelease release;
        release.url = c.url;
        EXPECT_EQ(release.hasSecureURL(), c.secure) << c.url;
    }
}

} // namespace
} // namespace lark
