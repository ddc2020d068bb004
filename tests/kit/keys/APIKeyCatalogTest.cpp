#include "kit/keys/APIKeyCatalog.h"

#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/w","models":[
    {"provider":"groq","id":"w","name":"W","pricePerHour":0.04},
    {"provider":"deepgram","id":"n","name":"N","pricePerHour":0.2}]},
  "cleanup":{"default":"groq/l","models":[
    {"provider":"groq","id":"l","name":"L"},
    {"provider":"anthropic","id":"h","name":"H"}]}})";

TEST(APIKeyCatalogTest, Slots) {
    QStringList ids;
    for (const APIKeySlot& slot : APIKeyCatalog::keySlots())
        ids << slot.id;
    EXPECT_EQ(ids, (QStringList{"groq", "openai", "elevenlabs", "deepgram", "anthropic"}));
    EXPECT_EQ(APIKeyCatalog::allAccounts(),
              (QStringList{"groq-api-key", "openai-api-key", "elevenlabs-api-key", "deepgram-api-key",
                           "anthropic-api-key"}));
    const APIKeySlot& anthropic = APIKeyCatalog::keySlots().last();
    EXPECT_EQ(anthropic.displayName, "Anthropic");
    EXPECT_TRUE(anthropic.keyHint.startsWith("sk-ant-…  ("));
}

TEST(APIKeyCatalogTest, UsageNotes) {
    test::ScopedCatalog installed(catalogJson);
    const APIKeySlot groq = APIKeyCatalog::keySlots()[0];
    const APIKeySlot deepgram = APIKeyCatalog::keySlots()[3];
    const APIKeySlot anthropic = APIKeyCatalog::keySlots()[4];
    const struct {
        const char* name;
        APIKeySlot slot;
        const char* speech;
        FalseStartMode mode;
        const char* cleanup;
        const char* note;
    } cases[] = {
        {"both uses", groq, "groq/w", FalseStartMode::ai, "groq/l", "Used for transcription + cleanup"},
        {"basic mode: transcription only", groq, "groq/w", FalseStartMode::basic, "groq/l",
         "Used for transcription"},
        {"cleanup only", groq, "deepgram/n", FalseStartMode::ai, "groq/l", "Used for cleanup"},
        {"anthropic unused", anthropic, "groq/w", FalseStartMode::basic, "anthropic/h", ""},
        {"anthropic cleanup", anthropic, "groq/w", FalseStartMode::ai, "anthropic/h", "Used for cleanup"},
        {"unknown speech model", deepgram, "deepgram/zzz", FalseStartMode::off, "groq/l", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(APIKeyCatalog::usage(c.slot, c.speech, c.mode, c.cleanup).value_or(QString()), c.note)
            << c.name;
}

} // namespace
} // namespace lark
