#include "kit/models/CatalogSection.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

CatalogEntry model(const char* provider, const char* id, ModelStatus status = ModelStatus::current,
                   std::optional<QString> successor = std::nullopt) {
    CatalogEntry entry;
    entry.provider = provider;
    entry.modelID = id;
    entry.name = QString(id).toUpper();
    entry.status = status;
    entry.successor = successor;
    return entry;
}

QString idOf(const std::optional<CatalogEntry>& entry) {
    return entry ? entry->id() : QStringLiteral("(nothing)");
}

TEST(CatalogSectionTest, ProviderIsTheTextBeforeTheFirstSlash) {
    EXPECT_EQ(CatalogSection::provider("groq/openai/gpt-oss-20b"), "groq");
    EXPECT_EQ(CatalogSection::provider("groq"), "groq");
    EXPECT_EQ(model("openai", "a/b").id(), "openai/a/b");
}

TEST(CatalogSectionTest, EntryAndResolve) {
    const CatalogSection section{{
                                     model("groq", "current"),
                                     model("groq", "dep", ModelStatus::deprecated),
                                     model("groq", "old", ModelStatus::retired, "groq/older"),
                                     model("groq", "older", ModelStatus::retired, "groq/current"),
                                     model("groq", "loopA", ModelStatus::retired, "groq/loopB"),
                                     model("groq", "loopB", ModelStatus::retired, "groq/loopA"),
                                     model("groq", "dangling", ModelStatus::retired, "groq/missing"),
                                     model("groq", "end", ModelStatus::retired),
                                     model("groq", "current"),
                                 },
                                 "groq/current"};
    const struct {
        const char* id;
        const char* entry;
        const char* resolved;
    } cases[] = {
        {"groq/current", "groq/current", "groq/current"}, {"groq/dep", "groq/dep", "groq/dep"},
        {"groq/old", "groq/old", "groq/current"},         {"groq/loopA", "groq/loopA", "(nothing)"},
        {"groq/dangling", "groq/dangling", "(nothing)"},  {"groq/end", "groq/end", "(nothing)"},
        {"groq/unknown", "(nothing)", "(nothing)"},       {"GROQ/current", "(nothing)", "(nothing)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idOf(section.entry(c.id)), c.entry) << c.id;
        EXPECT_EQ(idOf(section.resolve(c.id)), c.resolved) << c.id;
    }
    EXPECT_EQ(section.usable().size(), 3);
}

TEST(CatalogSectionTest, Replacement) {
    const CatalogSection section{{
                                     model("openai", "other-provider"),
                                     model("groq", "dep", ModelStatus::deprecated),
                                     model("groq", "gone", ModelStatus::current, "groq/retired-next"),
                                     model("groq", "retired-next", ModelStatus::retired, "groq/chain-end"),
                                     model("groq", "first-current"),
                                     model("groq", "chain-end"),
                                     model("groq", "cross", ModelStatus::current, "openai/other-provider"),
                                     model("groq", "only-dep-left", ModelStatus::current),
                                 },
                                 "groq/first-current"};
    const struct {
        const char* name;
        const char* gone;
        QSet<QString> avoiding;
        const char* expected;
    } cases[] = {
        {"successor chain through a retired model", "groq/gone", {}, "groq/chain-end"},
        {"avoided successor falls back to the first current",
         "groq/gone",
         {"groq/chain-end"},
         "groq/first-current"},
        {"unknown id goes to the fallback", "groq/unknown", {}, "groq/gone"},
        {"a successor of another provider is never taken", "groq/cross", {}, "groq/gone"},
        {"deprecated when no current is left",
         "groq/gone",
         {"groq/chain-end", "groq/first-current", "groq/cross", "groq/only-dep-left"},
         "groq/dep"},
        {"nothing when every other model is avoided",
         "groq/gone",
         {"groq/chain-end", "groq/first-current", "groq/cross", "groq/only-dep-left", "groq/dep"},
         "(nothing)"},
        {"provider without other models", "openai/other-provider", {}, "(nothing)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idOf(section.replacement(c.gone, c.avoiding)), c.expected) << c.name;
}

} // namespace
} // namespace lark
