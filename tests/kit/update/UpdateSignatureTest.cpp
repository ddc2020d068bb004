/*
 * Pins down the exact text a release's signature covers, and when verify accepts that signature.
 * signedRelease fills in a release and signs it with a key made in the test. One test compares the
 * message with its expected bytes; the other signs a single release and verifies altered copies of
 * it, so a refusal comes from what its case changed in the release, the identifier or the keys.
 */
#include "kit/update/UpdateSignature.h"

#include "tests/support/UpdateFixtures.h"

#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QString identifier = "app.wordlark.Wordlark";
const QString hash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The signature is set last because it covers the values the release holds at that moment; a field
// set afterwards would make verify refuse it.
UpdateRelease signedRelease(const test::TestSigningKey& key) {
    UpdateRelease release;
    release.version = "1.4";
    release.build = 57;
    release.url = "https://example.com/p.tar.gz";
    release.sha256 = hash;
    release.date = "2026-12-01T12:00:00Z";
    release.notes = "Fixes.";
    release.minimumSystemVersion = "2.36";
    release.signature = key.signRelease(identifier, release);
    return release;
}

TEST(UpdateSignature, TheMessageNamesEveryFieldWithItsLength) {
    UpdateRelease release;
    release.version = "1.4";
    release.build = 57;
    release.url = "https://e.com/p";
    // The hash goes in upper case and is expected in lower case, so the message normalises it.
    // That is why a release whose hash changes case still verifies below.
    release.sha256 = hash.toUpper();
    release.date = "2026-12-01T12:00:00Z";
    release.notes = "Faster.\nurl 3\nbad";
    // The length before each value keeps text from posing as a field: the notes count 17 (7 + 1 +
    // 5 + 1 + 3), so the "url 3" line inside them is still notes.
    EXPECT_EQ(UpdateSignature::signedMessage(identifier, release),
              "Wordlark release\nidentifier 21\napp.wordlark.Wordlark\nbuild 2\n57\nversion 3\n1.4\n"
              "sha256 64\n" +
                  hash.toUtf8() +
                  "\ndate 20\n2026-12-01T12:00:00Z\nnotes 17\nFaster.\nurl 3\nbad\n"
                  "minimumSystemVersion -\nurl 15\nhttps://e.com/p\n");
    // An absent field is written as a dash, like minimumSystemVersion above. If empty text gave
    // the same message, one signature would cover both forms.
    UpdateRelease withoutNotes = release;
    withoutNotes.notes.reset();
    release.notes = "";
    EXPECT_NE(UpdateSignature::signedMessage(identifier, release),
              UpdateSignature::signedMessage(identifier, withoutNotes))
        << "empty notes are not absent notes";
}

TEST(UpdateSignature, OnlyTheSignedReleaseOfThisProductVerifies) {
    const test::TestSigningKey key;
    const test::TestSigningKey otherKey;
    const QList<QByteArray> keys{key.publicKey()};
    const UpdateRelease release = signedRelease(key);
    EXPECT_TRUE(UpdateSignature::verify(release, identifier, keys));
    // The matching key stands second, so a key that doesn't match must not end the search.
    EXPECT_TRUE(UpdateSignature::verify(release, identifier, {otherKey.publicKey(), key.publicKey()}))
        << "any of the build's keys";

    UpdateRelease upperCase = release;
    upperCase.sha256 = hash.toUpper();
    EXPECT_TRUE(UpdateSignature::verify(upperCase, identifier, keys)) << "the hash's case doesn't matter";

    // Every field the program reads, changed after signing.
    const struct {
        const char* name;
        std::function<void(UpdateRelease&)> change;
        QString identifier;
        QList<QByteArray> keys;
    } refused[] = {
        {"another build", [](UpdateRelease& r) { r.build = 58; }, identifier, keys},
        {"another version", [](UpdateRelease& r) { r.version = "1.5"; }, identifier, keys},
        {"another hash", [](UpdateRelease& r) { r.sha256[0] = 'a'; }, identifier, keys},
        {"another date", [](UpdateRelease& r) { r.date = "2026-12-02T12:00:00Z"; }, identifier, keys},
        {"the same moment written otherwise", [](UpdateRelease& r) { r.date = "2026-12-01T13:00:00+01:00"; },
         identifier, keys},
        {"other notes", [](UpdateRelease& r) { r.notes = "Install this too: …"; }, identifier, keys},
        {"no notes", [](UpdateRelease& r) { r.notes.reset(); }, identifier, keys},
        {"empty notes", [](UpdateRelease& r) { r.notes = ""; }, identifier, keys},
        {"another minimum system", [](UpdateRelease& r) { r.minimumSystemVersion = "9.99"; }, identifier,
         keys},
        {"no minimum system", [](UpdateRelease& r) { r.minimumSystemVersion.reset(); }, identifier, keys},
        {"another address", [](UpdateRelease& r) { r.url = "https://example.org/p.tar.gz"; }, identifier,
         keys},
        {"a field moved into the notes",
         [](UpdateRelease& r) {
             // These notes repeat the header and value of the field removed next. Their length
             // gives the change away: 34 where 6 was signed.
             r.notes = "Fixes.\nminimumSystemVersion 4\n2.36";
             r.minimumSystemVersion.reset();
         },
         identifier, keys},
        {"another product", [](UpdateRelease&) {}, "app.other.Thing", keys},
        {"no product", [](UpdateRelease&) {}, "", keys},
        {"another key", [](UpdateRelease&) {}, identifier, {otherKey.publicKey()}},
        {"no key", [](UpdateRelease&) {}, identifier, {}},
        {"a malformed key", [](UpdateRelease&) {}, identifier, {QByteArray(31, 'k')}},
        {"a cut signature", [](UpdateRelease& r) { r.signature.chop(1); }, identifier, keys},
        {"no signature", [](UpdateRelease& r) { r.signature.clear(); }, identifier, keys},
    };
    // Each case starts from a fresh copy of the signed release, so changes don't add up. Cases
    // with an empty change vary the identifier or the keys instead.
    for (const auto& c : refused) {
        UpdateRelease changed = release;
        c.change(changed);
        EXPECT_FALSE(UpdateSignature::verify(changed, c.identifier, c.keys)) << c.name;
    }
}

} // namespace
} // namespace lark
