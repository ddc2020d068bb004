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
        EXPECT_TRUE(Keychain::hasControlCharacter(key)) << key.toStdString();
    }
    EXPECT_TRUE(store.items.isEmpty());
    EXPECT_FALSE(Keychain::hasControlCharacter(QStringLiteral(" gsk_abc é")));
    EXPECT_FALSE(Keychain::describe(Keychain::WriteResult::invalidKey).contains("gsk"));
}

// A key pasted with blanks around it is the same key: the blanks are never stored, sent or echoed.
TEST_F(KeychainTest, BlanksAroundAKeyAreNotPartOfIt) {
    const struct {
        const char* name;
        QString pasted;
    } cases[] = {
        {"blank before", QStringLiteral(" gsk_one")},
        {"blanks after", QStringLiteral("gsk_one  ")},
        {"no-break spaces", QStringLiteral("\u00a0gsk_one\u2009")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keychain.set(c.pasted, "groq-api-key"), Keychain::WriteResult::stored) << c.name;
        EXPECT_EQ(store.items.value({"lark", "groq-api-key"}), "gsk_one") << c.name << ": stored trimmed";
        EXPECT_EQ(keychain.get("groq-api-key").key, "gsk_one") << c.name;

        store.items.insert({"lark", "openai-api-key"}, c.pasted.toUtf8()); // stored as pasted, earlier
        EXPECT_EQ(keychain.get("openai-api-key").key, "gsk_one") << c.name << ": read trimmed";
    }
    EXPECT_EQ(keychain.set("gsk one", "groq-api-key"), Keychain::WriteResult::stored);
    EXPECT_EQ(keychain.get("groq-api-key").key, "gsk one") << "a blank inside stays";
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

    store.items.insert({"legacy", "anthropic-api-key"}, " old-anthropic ");
    store.items.insert({"legacy", "elevenlabs-api-key"}, "   ");
    EXPECT_EQ(keychain.migrateLegacyItems({"anthropic-api-key", "elevenlabs-api-key"}, "legacy"), 1)
        << "a legacy key inside blanks is copied trimmed; one of blanks only is empty";
    EXPECT_EQ(keychain.get("anthropic-api-key").key, "old-anthropic");
    EXPECT_EQ(keychain.get("elevenlabs-api-key").status, Keychain::Status::notFound);

    store.unavailable = true;
    EXPECT_EQ(keychain.migrateLegacyItems({"elevenlabs-api-key"}, "legacy"), 0);
}

} // namespace
} // namespace lark
