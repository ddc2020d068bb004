#include "kit/keys/Keychain.h"

#include "tests/support/FakeSecretStore.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

class KeychainTest : public ::testing::Test {
protected:
    test::FakeSecretStore store;
    Keychain keychain{store, "lark"};
};

TEST_F(KeychainTest, DefaultServiceIsTheConfiguredPrefixOrLark) {
    EXPECT_EQ(Keychain::defaultService(""), "lark") << "no prefix configured";
    EXPECT_EQ(Keychain::defaultService("acme"), "acme");
}

TEST_F(KeychainTest, ServicesKeepTheirKeysApart) {
    Keychain other(store, "acme");
    other.set("k", "groq-api-key");
    EXPECT_TRUE(store.items.contains({"acme", "groq-api-key"}));
    EXPECT_EQ(keychain.get("groq-api-key").status, Keychain::Status::notFound) << "services are apart";

    Keychain(store).set("gsk_default", "openai-api-key");
    EXPECT_EQ(Keychain(store, Keychain::defaultService()).get("openai-api-key").key, "gsk_default")
        << "a keychain made without a service uses the default one";
}

TEST_F(KeychainTest, WriteReadOverwrite) {
    EXPECT_EQ(keychain.get("groq-api-key").status, Keychain::Status::notFound);
    EXPECT_EQ(keychain.set("gsk_one", "groq-api-key"), Keychain::WriteResult::stored);
    EXPECT_EQ(keychain.set("gsk_two", "groq-api-key"), Keychain::WriteResult::stored);
    EXPECT_EQ(store.items.size(), 1);
    const Keychain::Read read = keychain.get("groq-api-key");
    EXPECT_EQ(read.status, Keychain::Status::found);
    EXPECT_EQ(read.key, "gsk_two");

    keychain.set("", "openai-api-key");
    EXPECT_EQ(keychain.get("openai-api-key").status, Keychain::Status::found)
        << "an empty key is still an item";
    EXPECT_TRUE(keychain.remove("groq-api-key"));
    EXPECT_EQ(keychain.get("groq-api-key").status, Keychain::Status::notFound);
}

TEST_F(KeychainTest, BytesThatAreNotUtf8ReadAsNoKey) {
    store.items.insert({"lark", "groq-api-key"}, QByteArray("\xff\xfe", 2));
    EXPECT_EQ(keychain.get("groq-api-key").status, Keychain::Status::notFound);
}

TEST_F(KeychainTest, UnavailableKeyringIsNotNoKey) {
    keychain.set("gsk_one", "groq-api-key");
    store.unavailable = true;
    EXPECT_EQ(keychain.get("groq-api-key").status, Keychain::Status::unavailable);
    EXPECT_EQ(keychain.set("gsk_two", "groq-api-key"), Keychain::WriteResult::unavailable)
        << "a failed write is never reported as stored";
    EXPECT_FALSE(Keychain::describe(Keychain::WriteResult::unavailable).isEmpty());
}

TEST_F(KeychainTest, KeysWithControlCharactersAreRefused) {
    for (const QString& key :
         {QStringLiteral("gsk_abc\n"), QStringLiteral("gsk\r\nX-Other: 1"), QStringLiteral("\tgsk"),
          QStringLiteral("gsk\u007f"), QString("gsk") + QChar(0)}) {
        EXPECT_EQ(keychain.set(key, "groq-api-key"), Keychain::WriteResult::invalidKey) << key.toStdString();
    }
    EXPECT_TRUE(store.items.isEmpty());
    EXPECT_FALSE(Keychain::describe(Keychain::WriteResult::invalidKey).contains("gsk"));
}

TEST_F(KeychainTest, MigrationCopiesOnlyWhatIsMissing) {
    keychain.set("current", "groq-api-key");
    store.items.insert({"legacy", "groq-api-key"}, "old-groq");
    store.items.insert({"legacy", "openai-api-key"}, "old-openai");
    store.items.insert({"legacy", "deepgram-api-key"}, "");
    EXPECT_EQ(keychain.migrateLegacyItems({"groq-api-key", "openai-api-key", "deepgram-api-key"}, "legacy"),
              1);
    EXPECT_EQ(keychain.get("groq-api-key").key, "current");
    EXPECT_EQ(keychain.get("openai-api-key").key, "old-openai");
    EXPECT_EQ(keychain.get("deepgram-api-key").status, Keychain::Status::notFound);
    EXPECT_TRUE(store.items.contains({"legacy", "openai-api-key"})) << "legacy items stay";

    store.unavailable = true;
    EXPECT_EQ(keychain.migrateLegacyItems({"elevenlabs-api-key"}, "legacy"), 0);
}

} // namespace
} // namespace lark
