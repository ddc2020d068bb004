/*
 * Checks how a downloaded models file is laid over the catalog already in use. Most tests turn
 * JSON items into bytes, parse them and merge the resulting patches into one shared base section,
 * then compare ids, entries and the default. Patches change known entries in place and complete
 * new models go to the end, while anything that would leave the catalog unusable is dropped. The
 * last test merges a whole file, where an unusable one gives no result.
 */
#include "kit/models/ModelsFile.h"

#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace lark {
namespace {

using ModelsFile::SectionKind;

// Fills the price and the glossary option so that a merge which loses a field it was not given
// shows up in a comparison. The name is the id in capitals: "a" becomes "A".
CatalogEntry speech(const char* provider, const char* id, ModelStatus status = ModelStatus::current) {
    CatalogEntry entry;
    entry.provider = provider;
    entry.modelID = id;
    entry.name = QString(id).toUpper();
    entry.status = status;
    entry.pricePerHour = 0.1;
    entry.request.glossary = GlossaryBiasing::prompt;
    return entry;
}

// Two current models for groq, and one current plus one deprecated for openai. The tests refer to
// these entries by index, so their order matters.
const CatalogSection base{{speech("groq", "a"), speech("groq", "b"), speech("openai", "x"),
                           speech("openai", "y", ModelStatus::deprecated)},
                          "groq/a"};

// Goes through real bytes and the parser, so the patches are the ones a file would produce. An
// undefined defaultID leaves the key out of the file.
CatalogSection mergeItems(const QJsonArray& items, const QJsonValue& defaultID = QJsonValue::Undefined) {
    QJsonObject section{{"models", items}};
    if (!defaultID.isUndefined()) section.insert("default", defaultID);
    const QByteArray bytes = QJsonDocument(QJsonObject{{"schema", 1}, {"transcription", section}}).toJson();
    return ModelsFile::mergeSection(ModelsFile::parse(bytes).transcription, SectionKind::transcription, base);
}

QStringList ids(const CatalogSection& section) {
    QStringList result;
    for (const CatalogEntry& entry : section.entries)
        result << entry.id();
    return result;
}

TEST(ModelsFileMergeTest, NoRemoteSectionKeepsTheBase) {
    // No section at all and a section with an empty models array are different inputs to the
    // merge, and both must leave the base as it is.
    EXPECT_EQ(ModelsFile::mergeSection(std::nullopt, SectionKind::transcription, base), base);
    EXPECT_EQ(mergeItems({}), base);
}

TEST(ModelsFileMergeTest, RetiredModelWithANewSuccessor) {
    // The successor is listed after the model that names it, so successors can only be checked
    // once every item has been applied.
    const CatalogSection merged = mergeItems(
        {QJsonObject{{"provider", "groq"}, {"id", "a"}, {"status", "retired"}, {"successor", "groq/new"}},
         QJsonObject{{"provider", "groq"}, {"id", "new"}, {"name", "New"}, {"pricePerHour", 0.2}}});
    // The retired model keeps its place, because the entry stays in the list and is only marked.
    EXPECT_EQ(ids(merged), (QStringList{"groq/a", "groq/b", "openai/x", "openai/y", "groq/new"}));
    EXPECT_EQ(merged.entries[0].status, ModelStatus::retired);
    EXPECT_EQ(merged.entries[0].name, "A") << "fields the patch does not give stay";
    EXPECT_EQ(merged.defaultID, "groq/new") << "a default naming a retired model moves to its successor";
    // A user who still has the retired id selected ends up on the successor.
    EXPECT_EQ(merged.resolve("groq/a")->id(), "groq/new");
}

TEST(ModelsFileMergeTest, AProviderCannotLoseAllItsModels) {
    // Together the openai items would retire both known models and add a third that is retired
    // too. All of that provider's patches are then dropped, including the new z, and x and y stay
    // as they were.
    const CatalogSection merged =
        mergeItems({QJsonObject{{"provider", "openai"}, {"id", "x"}, {"status", "retired"}},
                    QJsonObject{{"provider", "openai"}, {"id", "y"}, {"status", "retired"}},
                    QJsonObject{{"provider", "openai"}, {"id", "z"}, {"status", "retired"}},
                    QJsonObject{{"provider", "groq"}, {"id", "b"}, {"name", "Renamed"}}});
    EXPECT_EQ(ids(merged), (QStringList{"groq/a", "groq/b", "openai/x", "openai/y"}));
    EXPECT_EQ(merged.entries[2], base.entries[2]);
    EXPECT_EQ(merged.entries[3], base.entries[3]);
    EXPECT_EQ(merged.entries[1].name, "Renamed") << "other providers' patches still apply";
}

// A new model must be complete to be added, and a price of 0 counts as given while a missing one
// does not. A retired newcomer is added without name or price. For a known model only the given
// fields change, but a given request replaces the old one entirely: an empty object clears the
// glossary option that speech() had set.
TEST(ModelsFileMergeTest, PatchesAndNewModels) {
    const struct {
        const char* name;
        QJsonObject item;
        QStringList ids;
        std::function<void(const CatalogSection&)> check;
    } cases[] = {
        {"new model without a price is ignored",
         QJsonObject{{"provider", "groq"}, {"id", "n"}, {"name", "N"}},
         {"groq/a", "groq/b", "openai/x", "openai/y"},
         nullptr},
        {"new complete model is appended",
         QJsonObject{{"provider", "groq"}, {"id", "n"}, {"name", "N"}, {"pricePerHour", 0}},
         {"groq/a", "groq/b", "openai/x", "openai/y", "groq/n"},
         nullptr},
        {"new retired model needs nothing else",
         QJsonObject{{"provider", "groq"}, {"id", "n"}, {"status", "retired"}},
         {"groq/a", "groq/b", "openai/x", "openai/y", "groq/n"},
         nullptr},
        {"status alone",
         QJsonObject{{"provider", "groq"}, {"id", "b"}, {"status", "deprecated"}},
         {"groq/a", "groq/b", "openai/x", "openai/y"},
         [](const CatalogSection& s) {
             // Comparing the whole entry also proves that no field besides the status moved.
             CatalogEntry expected = base.entries[1];
             expected.status = ModelStatus::deprecated;
             EXPECT_EQ(s.entries[1], expected);
         }},
        {"request replaced as a whole",
         QJsonObject{{"provider", "groq"}, {"id", "b"}, {"request", QJsonObject{}}},
         {"groq/a", "groq/b", "openai/x", "openai/y"},
         [](const CatalogSection& s) { EXPECT_EQ(s.entries[1].request, RequestOptions{}); }},
        {"dangling successor is cleared",
         QJsonObject{{"provider", "groq"}, {"id", "b"}, {"successor", "groq/nowhere"}},
         {"groq/a", "groq/b", "openai/x", "openai/y"},
         [](const CatalogSection& s) { EXPECT_FALSE(s.entries[1].successor); }},
    };
    for (const auto& c : cases) {
        const CatalogSection merged = mergeItems({c.item});
        EXPECT_EQ(ids(merged), c.ids) << c.name;
        // Rows with nullptr hold an empty std::function, and calling one throws
        // std::bad_function_call.
        if (c.check) {
            // The expectations inside check do not know which row they belong to, so the trace
            // adds its name to their failures.
            SCOPED_TRACE(c.name);
            c.check(merged);
        }
    }
}

// The default is chosen in three steps: the remote default if it is a current model, else the base
// default if that is still current, else the first current entry. In the last row openai/y is
// deprecated and the patch deprecates groq/a, which leaves groq/b.
TEST(ModelsFileMergeTest, Default) {
    const struct {
        const char* name;
        QJsonArray items;
        QJsonValue remoteDefault;
        const char* expected;
    } cases[] = {
        {"remote default", {}, "groq/b", "groq/b"},
        {"remote default deprecated falls back to the base default", {}, "openai/y", "groq/a"},
        {"unknown remote default", {}, "groq/zzz", "groq/a"},
        {"neither qualifies: first current entry",
         {QJsonObject{{"provider", "groq"}, {"id", "a"}, {"status", "deprecated"}}},
         "openai/y",
         "groq/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeItems(c.items, c.remoteDefault).defaultID, c.expected) << c.name;
}

TEST(ModelsFileMergeTest, WholeCatalog) {
    const ModelCatalogData over{base, CatalogSection{}, QStringLiteral("built-in")};
    // Unlike parse(), which throws, the merge answers a bad file with an empty optional, so the
    // caller can keep the catalog it has.
    EXPECT_FALSE(ModelsFile::merge(QByteArray("not json"), over));
    EXPECT_FALSE(ModelsFile::merge(QByteArray(R"({"schema":2})"), over));

    const std::optional<ModelCatalogData> bare = ModelsFile::merge(QByteArray(R"({"schema":1})"), over);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, over) << "a file without sections or edition changes nothing";

    const std::optional<ModelCatalogData> dated =
        ModelsFile::merge(QByteArray(R"({"schema":1,"updated":"x"})"), over);
    ASSERT_TRUE(dated);
    // The edition is taken over even if the file brings no sections.
    EXPECT_EQ(dated->updated, "x");
}

} // namespace
} // namespace lark
