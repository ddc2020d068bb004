#include "kit/update/UpdateSignature.h"

#include "tests/support/UpdateFixtures.h"

#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QString identifier = "app.wordlark.Wordlark";
const QString hash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

UpdateRelease signedRelease(const test::TestSigningKey& key) {
    UpdateRelease release;
    release.version = "1.4";
    release.build = 57;
    release.url = "https://example.com/p.tar.gz";
    release.sha256 = hash;
    release.signature = key.signRelease(identifier, 57, "1.4", hash);
    return release;
}

TEST(UpdateSignature, TheMessageNamesEveryField) {
    EXPECT_EQ(UpdateSignature::signedMessage(identifier, 57, "1.4", hash.toUpper()),
              "Wordlark update\napp.wordlark.Wordlark\n57\n1.4\n" + hash.toUtf8() + "\n");
    EXPECT_FALSE(UpdateSignature::signedMessage(identifier, 57, "1.4\n58", hash))
        << "no field may add a line";
    EXPECT_FALSE(UpdateSignature::signedMessage("a\rb", 57, "1.4", hash));
}

TEST(UpdateSignature, OnlyTheSignedReleaseOfThisProductVerifies) {
    const test::TestSigningKey key;
    const test::TestSigningKey otherKey;
    const QList<QByteArray> keys{key.publicKey()};
    const UpdateRelease release = signedRelease(key);
    EXPECT_TRUE(UpdateSignature::verify(release, identifier, keys));
    EXPECT_TRUE(UpdateSignature::verify(release, identifier, {otherKey.publicKey(), key.publicKey()}))
        << "any of the build's keys";

    UpdateRelease upperCase = release;
    upperCase.sha256 = hash.toUpper();
    EXPECT_TRUE(UpdateSignature::verify(upperCase, identifier, keys)) << "the hash's case doesn't matter";

    const struct {
        const char* name;
        std::function<void(UpdateRelease&)> change;
        QString identifier;
        QList<QByteArray> keys;
    } refused[] = {
        {"another build", [](UpdateRelease& r) { r.build = 58; }, identifier, keys},
        {"another version", [](UpdateRelease& r) { r.version = "1.5"; }, identifier, keys},
        {"another hash", [](UpdateRelease& r) { r.sha256[0] = 'a'; }, identifier, keys},
        {"another product", [](UpdateRelease&) {}, "app.other.Thing", keys},
        {"no product", [](UpdateRelease&) {}, "", keys},
        {"another key", [](UpdateRelease&) {}, identifier, {otherKey.publicKey()}},
        {"no key", [](UpdateRelease&) {}, identifier, {}},
        {"a malformed key", [](UpdateRelease&) {}, identifier, {QByteArray(31, 'k')}},
        {"a cut signature", [](UpdateRelease& r) { r.signature.chop(1); }, identifier, keys},
        {"no signature", [](UpdateRelease& r) { r.signature.clear(); }, identifier, keys},
    };
    for (const auto& c : refused) {
        UpdateRelease changed = release;
        c.change(changed);
        EXPECT_FALSE(UpdateSignature::verify(changed, c.identifier, c.keys)) << c.name;
    }
}

} // namespace
} // namespace lark
