/*
 * Checks how a history entry turns its stored strings into labels and how it goes to JSON and
 * back. Labels for models and cleanup look names up in the process-wide model catalog, so those
 * tests install a small catalog and put the old one back. The JSON tests compare exact text,
 * because entries already stored must stay readable and unchanged fields must be written the same
 * way.
 */
#include "kit/history/HistoryEntry.h"

#include "kit/models/ModelCatalog.h"

#include "tests/support/QtPrinters.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace lark {
namespace {

CatalogEntry catalogEntry(const QString& provider, const QString& modelID, const QString& name,
                          ModelStatus status) {
    CatalogEntry entry;
    entry.provider = provider;
    entry.modelID = modelID;
    entry.name = name;
    entry.status = status;
    return entry;
}

// A catalog of known names for the labels; the process's catalog comes back afterwards.
class HistoryEntryLabels : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy must be taken before the catalog is replaced, or TearDown would restore the
        // test's own. The new catalog starts from that copy, and only its two entry lists are
        // exchanged, so names from outside this test cannot match.
        saved = ModelCatalog::current();
        ModelCatalogData catalog = saved;
        catalog.transcription.entries = {
            catalogEntry("groq", "whisper-large-v3", "Whisper Large v3", ModelStatus::current),
            catalogEntry("openai", "whisper-1", "Whisper", ModelStatus::retired),
        };
        catalog.cleanup.entries = {
            catalogEntry("anthropic", "claude-x", "Model X (fast)", ModelStatus::current),
            catalogEntry("groq", "llama/old", "Model Y", ModelStatus::retired),
            catalogEntry("openai", "gpt-odd", "Odd (a) (b)", ModelStatus::current),
        };
        ModelCatalog::replaceIfDifferent(catalog);
    }
    void TearDown() override { ModelCatalog::replaceIfDifferent(saved); }

    ModelCatalogData saved;
};

TEST_F(HistoryEntryLabels, ModelLabels) {
    // Only the part up to the first slash is the provider: openai/a/b looks for a/b. A name comes
    // from a current entry with that provider and id; otherwise the id itself is the label. An
    // empty model counts as none.
    const QList<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"groq/whisper-large-v3", "Whisper Large v3"},
        {"deepgram/nova-3", "nova-3"},
        {"openai/whisper-1", "whisper-1"}, // retired: not among the current models
        {"openai/a/b", "a/b"},
        {"plain", "plain"},
        {"/lead", "lead"},
    };
    for (const auto& [model, label] : cases) {
        HistoryEntry entry;
        entry.model = model;
        EXPECT_EQ(entry.modelLabel(), label) << model.value_or("(none)").toStdString();
    }
}

TEST_F(HistoryEntryLabels, CleanupLabels) {
    using Label = HistoryEntry::CleanupLabel;
    // Stands between what was tried and the cleanup used instead. A plain bar does not separate:
    // claude-x|basic is taken as one unknown id and is no fallback.
    const QString arrow = QString::fromUtf8("\u2192");
    // Unlike model labels, these also use the names of retired entries, so groq/llama/old gives
    // Model Y. One closing parenthesis group is cut from a name: Model X (fast) becomes Model X,
    // but Odd (a) (b) keeps its (a). In a fallback the word after the id picks the ending:
    // guard-rejected gives Basic (Model X guard), failed gives Basic (some/model failed).
    const QList<std::pair<std::optional<QString>, std::optional<Label>>> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"off", Label{"Cleanup off", false}},
        {"basic", Label{"Basic cleanup", false}},
        {"no-key" + arrow + "basic", Label{"Basic (no key)", true}},
        {"anthropic/claude-x", Label{"Model X", false}},
        {"anthropic/claude-x guard-rejected" + arrow + "basic", Label{"Basic (Model X guard)", true}},
        {"groq/some/model failed" + arrow + "basic", Label{"Basic (some/model failed)", true}},
        {"groq/llama/old", Label{"Model Y", false}},
        {"openai/gpt-odd", Label{"Odd (a)", false}},
        {"anthropic/claude-x|basic", Label{"claude-x|basic", false}},
    };
    for (const auto& [cleanup, label] : cases) {
        HistoryEntry entry;
        entry.cleanup = cleanup;
        const auto got = entry.cleanupLabel();
        const std::string name = cleanup.value_or("(none)").toStdString();
        // Compared first and with ASSERT, since the fields below can be read only if both labels
        // exist.
        ASSERT_EQ(got.has_value(), label.has_value()) << name;
        if (got) {
            EXPECT_EQ(got->label, label->label) << name;
            EXPECT_EQ(got->fellBack, label->fellBack) << name;
        }
    }
}

// The match is exact, capitals included: Formal is a label, not a stored value, so it gives
// nothing.
TEST(HistoryEntry, ToneLabelsOnlyForTheRawValues) {
    const QList<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {"formal", "Formal"},     {"casual", "Casual"},     {"illiterate", "Illiterate"},
        {"Formal", std::nullopt}, {"pirate", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [tone, label] : cases) {
        HistoryEntry entry;
        entry.tone = tone;
        EXPECT_EQ(entry.toneLabel(), label) << tone.value_or("(none)").toStdString();
    }
    EXPECT_EQ(HistoryEntry::currentDevice, "Linux");
}

TEST(HistoryEntry, JsonLeavesAbsentFieldsOutAndRefusesWrongTypes) {
    const QUuid id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    // One day after the start of 2001 in UTC, which is where the 86400 in the JSON below comes
    // from.
    HistoryEntry entry{id, "Hello there", QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC)};
    entry.device = HistoryEntry::currentDevice;
    entry.tone = "casual";
    // QJsonObject keeps its keys sorted, so the text can be compared as a whole. The id loses its
    // braces and is written in capitals, and fields that are not set leave no key behind.
    EXPECT_EQ(
        entry.encoded(),
        R"({"date":86400,"device":"Linux","id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"Hello there","tone":"casual"})");
    EXPECT_EQ(HistoryEntry::fromJson(entry.toJson()), entry);

    // Each sample has one defect, so a refusal can only come from that. An optional field may be
    // missing, but if its key is there the type must fit; even null is refused and not read as
    // missing.
    const QList<std::pair<const char*, QByteArray>> bad = {
        {"no id", R"({"text":"a","date":1})"},
        {"no text", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","date":1})"},
        {"date as text", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"a","date":"1"})"},
        {"model as number", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"a","date":1,"model":3})"},
        {"null device", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"a","date":1,"device":null})"},
        {"unconfirmed as text",
         R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"a","date":1,"unconfirmed":"yes"})"},
    };
    for (const auto& [name, json] : bad)
        EXPECT_FALSE(HistoryEntry::fromJson(QJsonDocument::fromJson(json).object())) << name;
}

// A field that is there but empty stays there, read, written and set; a missing one stays missing.
TEST(HistoryEntry, AnEmptyFieldStaysApartFromAMissingOne) {
    const QByteArray json =
        R"({"date":86400,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","raw":"","targetApp":"XTerm","text":"a"})";
    const std::optional<HistoryEntry> read = HistoryEntry::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->raw.has_value());
    // The fallback text makes the difference visible: a missing field would give (none), not an
    // empty string.
    EXPECT_EQ(read->raw.value_or("(none)"), "");
    EXPECT_FALSE(read->model.has_value());
    // Holds byte for byte only because the sample already has sorted keys and a capital id. The
    // empty raw must be written again, and the missing model must not turn up.
    EXPECT_EQ(read->encoded(), json);

    HistoryEntry changed = *read;
    changed.raw = std::nullopt;
    EXPECT_NE(changed, *read) << "missing is not empty";
    // A null QString is still a value, so the field becomes present and empty, while nullopt above
    // removed it.
    changed.raw = QString();
    EXPECT_EQ(changed, *read) << "a null text set is an empty one";
    changed.targetApp = std::optional<QString>();
    EXPECT_FALSE(changed.targetApp.has_value());
    // The comparison has to work with the field on either side, and a missing field equals an
    // empty optional but a present empty text does not.
    EXPECT_TRUE(changed.targetApp == std::optional<QString>());
    EXPECT_TRUE(std::optional<QString>() == changed.targetApp);
    EXPECT_TRUE(read->raw == std::optional<QString>(""));
    EXPECT_FALSE(read->raw == std::optional<QString>());
}

// A paste that was not seen arriving is marked; every other entry is written as before, and entries
// written before the mark existed read as confirmed.
TEST(HistoryEntry, AnUnconfirmedPasteIsMarkedAndOtherEntriesAreWrittenAsBefore) {
    const QUuid id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    HistoryEntry entry{id, "ls", QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC)};
    entry.targetApp = "XTerm";
    EXPECT_EQ(
        entry.encoded(),
        R"({"date":86400,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","targetApp":"XTerm","text":"ls"})");
    // False is not written, so a missing key has to read as false for the entry to survive the
    // round trip.
    EXPECT_FALSE(HistoryEntry::fromJson(entry.toJson())->unconfirmed);

    entry.unconfirmed = true;
    EXPECT_EQ(
        entry.encoded(),
        R"({"date":86400,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","targetApp":"XTerm","text":"ls","unconfirmed":true})");
    EXPECT_EQ(HistoryEntry::fromJson(entry.toJson()), entry);
}

} // namespace
} // namespace lark
