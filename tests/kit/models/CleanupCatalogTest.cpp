#include "kit/models/CleanupCatalog.h"

#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/t","models":[{"provider":"groq","id":"t","name":"T","pricePerHour":0.04}]},
  "cleanup":{"default":"groq/old","models":[
    {"provider":"groq","id":"old","name":"Old Llama","status":"retired","successor":"groq/new"},
    {"provider":"groq","id":"nameless-retired","status":"retired"},
    {"provider":"groq","id":"new","name":"New Llama","note":"Fast.","request":{"temperature":0.2}},
    {"provider":"openai","id":"a/b"},
    {"provider":"anthropic","id":"c","name":"C","status":"deprecated"}]}})";

// buildCatalog wants a current default; the default above names a retired model on purpose.
ModelCatalogData catalog() {
    ModelsFile::Parsed parsed = ModelsFile::parse(catalogJson);
    ModelCatalogData data;
    data.transcription =
        ModelsFile::buildSection(parsed.transcription, ModelsFile::SectionKind::transcription);
    for (const ModelsFile::Patch& patch : parsed.cleanup->patches) {
        CatalogEntry entry{
            patch.provider, patch.modelID, patch.name,      patch.status.value_or(ModelStatus::current),
            std::nullopt,   patch.note,    patch.successor, patch.request.value_or(RequestOptions{})};
        data.cleanup.entries.append(entry);
    }
    data.cleanup.defaultID = *parsed.cleanup->defaultID;
    CatalogEntry speechOnly;
    speechOnly.provider = "deepgram";
    speechOnly.modelID = "nova";
    speechOnly.name = "Nova";
    data.cleanup.entries.append(speechOnly);
    return data;
}

TEST(CleanupCatalogTest, Models) {
    test::ScopedCatalog installed(catalog());
    const QList<CleanupModel> models = CleanupCatalog::models();
    ASSERT_EQ(models.size(), 3);
    EXPECT_EQ(models[0].id(), "groq/new");
    EXPECT_EQ(models[0].note, "Fast.");
    EXPECT_EQ(models[0].request.temperature, 0.2);
    EXPECT_EQ(models[1].id(), "openai/a/b");
    EXPECT_EQ(models[1].displayName, "a/b") << "a model without a name shows its id";
    EXPECT_EQ(models[1].note, "");
    EXPECT_EQ(models[2].id(), "anthropic/c");

    EXPECT_EQ(CleanupCatalog::defaultModel().id(), "groq/new")
        << "the default resolves through its successor";
    EXPECT_EQ(CleanupCatalog::model("groq/old")->id(), "groq/new");
    EXPECT_EQ(CleanupCatalog::canonicalID("groq/old"), "groq/new");
    EXPECT_EQ(CleanupCatalog::canonicalID("groq/unknown"), "groq/unknown");
    EXPECT_FALSE(CleanupCatalog::model("deepgram/nova"));
    EXPECT_EQ(CleanupCatalog::retiredNames(), (QMap<QString, QString>{{"groq/old", "Old Llama"}}));
    EXPECT_EQ(CleanupCatalog::displayName("groq/old"), "Old Llama");
    EXPECT_FALSE(CleanupCatalog::replacement("groq/new", {})) << "no other usable Groq model";
}

TEST(CleanupCatalogTest, Providers) {
    EXPECT_EQ(fromRawValue<CleanupModel::Provider>("anthropic"), CleanupModel::Provider::anthropic);
    EXPECT_FALSE(fromRawValue<CleanupModel::Provider>("deepgram"));
    EXPECT_EQ(keychainAccount(CleanupModel::Provider::anthropic), "anthropic-api-key");
    EXPECT_EQ(displayName(CleanupModel::Provider::openai), "OpenAI");
}

} // namespace
} // namespace lark
