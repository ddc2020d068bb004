/*
 * Checks how speech-to-text models are read out of a parsed model catalog, looked up by id and
 * labelled for display. One JSON text feeds the lookups: it is built into a catalog, given one
 * extra entry by hand and installed, after which the static lookup functions are asked about it.
 * The provider and model value checks need no installed catalog and work on values made on the
 * spot.
 */
#include "kit/models/STTCatalog.h"

#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

// Each transcription entry stands for one case: a live default, a retired model with a successor,
// a deprecated one that is still offered, and a free one whose model id contains a slash.
const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/turbo","models":[
    {"provider":"groq","id":"turbo","name":"Turbo","pricePerHour":0.04,"request":{"glossary":"prompt"}},
    {"provider":"groq","id":"old","name":"Old","status":"retired","successor":"groq/turbo"},
    {"provider":"openai","id":"dep","pricePerHour":0.1,"status":"deprecated","name":"Dep"},
    {"provider":"deepgram","id":"a/b","name":"Slashed","pricePerHour":0}]},
  "cleanup":{"default":"anthropic/c","models":[{"provider":"anthropic","id":"c","name":"C"}]}})";

// The parser keeps speech-only providers out of the transcription section, so an entry of another
// provider can only arrive through a hand-made catalog.
ModelCatalogData withForeignEntry() {
    ModelCatalogData catalog = ModelsFile::buildCatalog(catalogJson);
    CatalogEntry foreign;
    foreign.provider = QStringLiteral("anthropic");
    foreign.modelID = QStringLiteral("claude");
    foreign.name = QStringLiteral("Claude");
    catalog.transcription.entries.append(foreign);
    return catalog;
}

QStringList ids(const QList<STTModel>& models) {
    QStringList result;
    for (const STTModel& model : models)
        result << model.id();
    return result;
}

TEST(STTCatalogTest, Providers) {
    EXPECT_EQ(fromRawValue<STTProvider>("groq"), STTProvider::groq);
    EXPECT_FALSE(fromRawValue<STTProvider>("Groq"));
    EXPECT_EQ(STTProviders::allCases.front(), STTProvider::groq);
    EXPECT_EQ(displayName(STTProvider::elevenlabs), "ElevenLabs");
    EXPECT_EQ(keychainAccount(STTProvider::deepgram), "deepgram-api-key");
    EXPECT_TRUE(keyHint(STTProvider::groq).startsWith("gsk_…  ("));
    EXPECT_TRUE(keyHint(STTProvider::deepgram).startsWith("("));
}

TEST(STTCatalogTest, ModelValues) {
    const STTModel model{STTProvider::deepgram, "a/b", "Slashed", 0.1, GlossaryBiasing::keyterms};
    EXPECT_EQ(model.id(), "deepgram/a/b");
    EXPECT_EQ(model.priceLabel(), "$0.10/hr");
    EXPECT_EQ((STTModel{STTProvider::groq, "m", "M", 0.04}).priceLabel(), "$0.04/hr");
    // These prices are exact in binary, so each lies truly halfway between two cents and goes to
    // the even digit: 0.125 gives 0.12, 0.375 gives 0.38 and 0.625 gives 0.62. Rounding halves up
    // would print $0.13 for the first.
    const struct {
        double price;
        QString label;
    } ties[] = {{0.125, "$0.12/hr"}, {0.375, "$0.38/hr"}, {0.625, "$0.62/hr"}};
    for (const auto& tie : ties)
        EXPECT_EQ((STTModel{STTProvider::groq, "m", "M", tie.price}).priceLabel(), tie.label)
            << "a tie rounds as printf does: " << tie.price;
    EXPECT_EQ(model.fullDisplayName(), "Deepgram Slashed");

    // An entry with only a provider and a model id still converts: the id serves as the name, the
    // price is zero and no glossary support is assumed.
    CatalogEntry bare;
    bare.provider = "groq";
    bare.modelID = "bare";
    const std::optional<STTModel> fromBare = STTModel::fromCatalogEntry(bare);
    ASSERT_TRUE(fromBare);
    EXPECT_EQ(fromBare->displayName, "bare");
    EXPECT_EQ(fromBare->priceLabel(), "$0.00/hr");
    EXPECT_EQ(fromBare->glossary, GlossaryBiasing::none);
}

TEST(STTCatalogTest, Lookups) {
    test::ScopedCatalog installed(withForeignEntry());
    // The retired model and the foreign provider's entry are left out, the deprecated one stays,
    // and the catalog's order is kept.
    EXPECT_EQ(ids(STTCatalog::models()), (QStringList{"groq/turbo", "openai/dep", "deepgram/a/b"}));
    EXPECT_EQ(STTCatalog::defaultModel().id(), "groq/turbo");

    // A retired id resolves to its successor in both lookups. An id that yields no speech model
    // gives an empty model, yet its canonical form is the id unchanged, so "groq/unknown" comes
    // back as it went in.
    const struct {
        const char* id;
        const char* model;
        const char* canonical;
    } cases[] = {
        {"groq/turbo", "groq/turbo", "groq/turbo"},    {"groq/old", "groq/turbo", "groq/turbo"},
        {"openai/dep", "openai/dep", "openai/dep"},    {"anthropic/claude", "(nothing)", "anthropic/claude"},
        {"groq/unknown", "(nothing)", "groq/unknown"},
    };
    for (const auto& c : cases) {
        const std::optional<STTModel> model = STTCatalog::model(c.id);
        EXPECT_EQ(model ? model->id() : QStringLiteral("(nothing)"), c.model) << c.id;
        EXPECT_EQ(STTCatalog::canonicalID(c.id), c.canonical) << c.id;
    }
    EXPECT_EQ(STTCatalog::displayName("groq/old"), "Old") << "no successor followed";
    EXPECT_FALSE(STTCatalog::displayName("groq/nothing"));
    EXPECT_EQ(STTCatalog::replacement("groq/old", {})->id(), "groq/turbo");
    EXPECT_FALSE(STTCatalog::replacement("groq/turbo", {}));
}

} // namespace
} // namespace lark
