/*
 * Pins the fixed facts about each usage provider: its raw value, display name, kind of access, key
 * account names, dashboard address and note. Raw values tie these together, since they are parsed
 * back into providers and form the start of the key account names. The later tests cover the
 * permission error texts, which vary by provider, and the identity, equality and hashing of
 * AccountUsage rows.
 */
#include "kit/usage/UsageProvider.h"

#include "kit/usage/AccountUsage.h"
#include "kit/usage/UsageError.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(UsageProviderTest, CasesAndRawValues) {
    QStringList raw;
    // The comparison below is of ordered lists, so reordering allCases fails the test just as
    // adding or removing a provider does.
    for (UsageProvider provider : UsageProviders::allCases)
        raw << rawValue(provider);
    EXPECT_EQ(raw, QStringList({"groq", "openai", "elevenlabs", "deepgram", "anthropic"}));
    EXPECT_EQ(fromRawValue<UsageProvider>("openai"), UsageProvider::openai);
    // Parsing is exact: display names differ from raw values in case and are rejected, as are
    // empty and unknown texts.
    for (const QString text : {"OpenAI", "Groq", "", "mistral"})
        EXPECT_FALSE(fromRawValue<UsageProvider>(text)) << text.toStdString();
}

TEST(UsageProviderTest, AccessAndKeys) {
    const struct {
        UsageProvider provider;
        QString name;
        UsageProviderAccess access;
        std::optional<QString> adminAccount;
    } cases[] = {
        {UsageProvider::groq, "Groq", UsageProviderAccess::unavailable, std::nullopt},
        {UsageProvider::openai, "OpenAI", UsageProviderAccess::adminKey, "openai-admin-api-key"},
        {UsageProvider::elevenlabs, "ElevenLabs", UsageProviderAccess::apiKey, std::nullopt},
        {UsageProvider::deepgram, "Deepgram", UsageProviderAccess::apiKey, std::nullopt},
        {UsageProvider::anthropic, "Anthropic", UsageProviderAccess::adminKey, "anthropic-admin-api-key"},
    };
    for (const auto& c : cases) {
        const std::string name = rawValue(c.provider).toStdString();
        EXPECT_EQ(displayName(c.provider), c.name) << name;
        // The account name is built from the raw value, for example "groq-api-key", so changing a
        // raw value also changes the account name under which its key is looked up.
        EXPECT_EQ(keychainAccount(c.provider), rawValue(c.provider) + "-api-key") << name;
        EXPECT_EQ(access(c.provider), c.access) << name;
        EXPECT_EQ(adminKeyAccount(c.provider), c.adminAccount) << name;
        // A placeholder must exist exactly when there is an admin key account; in the table those
        // are the two adminKey providers.
        EXPECT_EQ(adminKeyPlaceholder(c.provider).isEmpty(), !c.adminAccount) << name;
        EXPECT_TRUE(dashboardURL(c.provider).isValid() && dashboardURL(c.provider).scheme() == "https")
            << name;
    }
    EXPECT_TRUE(adminKeyPlaceholder(UsageProvider::openai).startsWith("sk-admin-…  ("));
    EXPECT_TRUE(note(UsageProvider::elevenlabs).isEmpty());
    EXPECT_TRUE(note(UsageProvider::deepgram).isEmpty());
    EXPECT_EQ(note(UsageProvider::groq), "Groq has no usage API, so only dictations from this device can be "
                                         "counted. Full account usage is on the web dashboard.");
}

TEST(UsageProviderTest, PermissionErrorTexts) {
    // OpenAI and Groq share one sentence with the display name filled in, while Deepgram and
    // ElevenLabs have texts of their own that tell the user how to get a suitable key.
    EXPECT_EQ(UsageError::keyLacksUsagePermission(UsageProvider::openai).errorDescription(),
              "This OpenAI key isn't allowed to read the account's usage.");
    EXPECT_EQ(UsageError::keyLacksUsagePermission(UsageProvider::groq).errorDescription(),
              "This Groq key isn't allowed to read the account's usage.");
    EXPECT_EQ(UsageError::keyLacksUsagePermission(UsageProvider::deepgram).errorDescription(),
              "This Deepgram key's role can't read usage. Create a key with the Member role (the console "
              "default) instead of a restricted scope.");
    EXPECT_EQ(
        UsageError::keyLacksUsagePermission(UsageProvider::elevenlabs).errorDescription(),
        "This ElevenLabs key was created without account permissions. Edit the key on the web dashboard "
        "(API Keys) and enable “User: Read” and “Usage: Read” — dictation itself doesn't need them.");
    // The error is also readable through what(), which must carry the same text; the C string
    // comparison checks characters, not pointers.
    EXPECT_STREQ(UsageError::keyLacksUsagePermission(UsageProvider::groq).what(),
                 "This Groq key isn't allowed to read the account's usage.");
}

TEST(UsageProviderTest, RowIdentityAndEquality) {
    const AccountUsage::Row a{"a", "bc", std::nullopt};
    const AccountUsage::Row ab{"ab", "c", std::nullopt};
    // Both rows join to "abc", so their ids are equal although their fields differ. An id alone
    // therefore does not tell two rows apart; equality does.
    EXPECT_EQ(a.id(), ab.id());
    EXPECT_NE(a, ab);
    const AccountUsage::Row detailed{"a", "bc", QString("")};
    EXPECT_NE(a, detailed) << "an empty detail is still a detail";
    // Hashing must distinguish a missing detail from an empty one, as equality does. Equal rows
    // must still hash alike, or lookups in hashed containers would miss them.
    EXPECT_NE(qHash(a), qHash(detailed));
    EXPECT_EQ(qHash(detailed), qHash(AccountUsage::Row{"a", "bc", QString("")}));
}

} // namespace
} // namespace lark
