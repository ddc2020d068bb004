/*
 * Checks the reading of a models file in its two forms. The tolerant parse throws only when the
 * file as a whole is unusable; a bad item is left out and listed by a label, so the rest still
 * counts. The strict build, used here on the built-in file, turns each such fault into an error
 * and also demands both sections, valid defaults and existing successors. Small helpers build the
 * JSON and catch the thrown error so that tables can compare it. The final test runs the strict
 * build on the models.json that ships with the program.
 */
#include "kit/models/ModelsFile.h"

#include "kit/storage/ResourceBundle.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace lark {
namespace {

using ModelsFile::ParseError;
using ModelsFile::SectionKind;

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `item` with the fields of `extra` added or replaced.
QJsonObject with(QJsonObject item, const QJsonObject& extra) {
    // Inserting an existing key replaces its value, which lets a row override a field of the basic
    // item: {"id", 5} takes the place of "m".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

// A file with one section holding `items`.
QByteArray fileWith(const char* section, const QJsonArray& items) {
    // Neither a default nor the other section is needed here, because only the strict build asks
    // for them.
    return json({{"schema", 1}, {section, QJsonObject{{"models", items}}}});
}

// Any section name other than "transcription" selects cleanup, so a misspelt name ends in the
// failed expectation below.
ModelsFile::ParsedSection parsedSection(const char* section, const QJsonArray& items) {
    const ModelsFile::Parsed parsed = ModelsFile::parse(fileWith(section, items));
    // Wrapping the name in a QByteArray makes == compare the text; two const char pointers would
    // be compared by address.
    const auto& found = QByteArray(section) == "transcription" ? parsed.transcription : parsed.cleanup;
    EXPECT_TRUE(found.has_value());
    // The expectation above does not stop the test, so a missing section yields an empty one
    // instead of an access to an empty optional.
    return found.value_or(ModelsFile::ParsedSection{});
}

// Returns the error that parsing throws, so that a table can compare it with the expected one.
ParseError parseError(const QByteArray& bytes) {
    try {
        ModelsFile::parse(bytes);
    } catch (const ParseError& error) {
        return error;
    }
    // This is what fails the test when nothing was thrown. The value returned after it only
    // satisfies the return type and would even match the rows that expect notJSON.
    ADD_FAILURE() << "parsed: " << bytes.toStdString();
    return ParseError::notJSON();
}

// The JSON rules are strict: a number ending in a point, a raw tab inside a string and the escape
// \x are all refused. The tab row is an ordinary literal so that a real tab reaches the parser,
// while the escape row is a raw literal so that the backslash does. A schema error carries the
// number only if it is whole: 2 is reported as 2, but "1" and 1.5 give no number.
TEST(ModelsFileTest, FileLevelErrors) {
    const struct {
        const char* name;
        QByteArray bytes;
        ParseError expected;
    } cases[] = {
        {"not JSON", "{", ParseError::notJSON()},
        {"top-level array", "[1]", ParseError::notJSON()},
        {"top-level fragment", "1", ParseError::notJSON()},
        {"number ending in a point", R"({"schema":1.})", ParseError::notJSON()},
        {"raw tab in a string", "{\"schema\":1,\"updated\":\"June\t2025\"}", ParseError::notJSON()},
        {"invalid escape", R"({"schema":1,"updated":"\x41"})", ParseError::notJSON()},
        {"schema missing", "{}", ParseError::wrongSchema(std::nullopt)},
        {"schema as string", R"({"schema":"1"})", ParseError::wrongSchema(std::nullopt)},
        {"schema fractional", R"({"schema":1.5})", ParseError::wrongSchema(std::nullopt)},
        {"schema 2", R"({"schema":2})", ParseError::wrongSchema(2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.bytes), c.expected) << c.name;
}

TEST(ModelsFileTest, SectionsAndEditionAreOptionalWhenParsing) {
    const ModelsFile::Parsed parsed = ModelsFile::parse(
        R"({"schema":1,"updated":7,"transcription":{"default":"groq/a"},"cleanup":{"models":[],"default":5}})");
    EXPECT_FALSE(parsed.updated) << "a non-string edition counts as absent";
    EXPECT_FALSE(parsed.transcription) << "a section without a models array is absent";
    // An empty models array still makes a section, unlike the missing array above.
    ASSERT_TRUE(parsed.cleanup);
    EXPECT_FALSE(parsed.cleanup->defaultID) << "a non-string default counts as absent";
    EXPECT_EQ(ModelsFile::parse(R"({"schema":1,"updated":"2025-06-01"})").updated, "2025-06-01");
}

TEST(ModelsFileTest, ModelIdRule) {
    // An id has 1 to 128 characters out of ASCII letters, digits and . : _ - with slashes allowed
    // inside but not at either end. The accented letter shows that a Unicode letter test would
    // accept too much.
    const struct {
        QString id;
        bool valid;
    } cases[] = {
        {QString(128, 'a'), true}, {QString(129, 'a'), false}, {"openai/gpt-oss-20b", true},
        {"/leading", false},       {"trailing/", false},       {"", false},
        {"Az09.:_-", true},        {"with space", false},      {"caf\u00e9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelsFile::isValidModelID(c.id), c.valid) << c.id.toStdString();
}

// Items of the transcription section ("t") or the cleanup section ("c") and whether they are accepted.
TEST(ModelsFileTest, ItemRules) {
    // Both helpers start from the smallest item their section accepts, so each row differs from a
    // valid item only in the field it tests.
    const auto t = [](const QJsonObject& extra) { return with({{"provider", "groq"}, {"id", "m"}}, extra); };
    const auto c = [](const QJsonObject& extra) {
        return with({{"provider", "anthropic"}, {"id", "m"}}, extra);
    };
    // The length is 2 + 76 + 2 = 80 with the blanks, the longest name accepted.
    const QString name80 = "  " + QString(76, 'n') + "  ";
    // Here it is 2 + 78 + 2 = 82. Trimmed, the name would have 78 characters and pass, so its
    // rejection proves that the blanks are counted.
    const QString name82 = "  " + QString(78, 'n') + "  ";
    // Rows sit on both sides of the limits. A price must be below 100 and not negative, a
    // temperature may reach 2 but not 2.01, and maxTokens is a whole number from 64 to 8192.
    // Booleans and numeric strings do not pass as numbers. A request option that belongs to the
    // other section is ignored even with a bad value, but a price in cleanup or a note in
    // transcription rejects the item. The two effort fields have separate word lists: "max" fits
    // only effort and "minimal" only reasoningEffort.
    const struct {
        const char* name;
        const char* section;
        QJsonObject item;
        bool accepted;
    } cases[] = {
        {"minimal", "transcription", t({}), true},
        {"id not a string", "transcription", t({{"id", 5}}), false},
        {"bad id", "transcription", t({{"id", "a b"}}), false},
        {"speech provider in cleanup", "cleanup", QJsonObject{{"provider", "deepgram"}, {"id", "m"}}, false},
        {"cleanup provider in transcription", "transcription",
         QJsonObject{{"provider", "anthropic"}, {"id", "m"}}, false},
        {"capitalised provider", "transcription", QJsonObject{{"provider", "Groq"}, {"id", "m"}}, false},
        {"name of 80 with blanks", "transcription", t({{"name", name80}}), true},
        {"name of 82 with blanks", "transcription", t({{"name", name82}}), false},
        {"blank name", "transcription", t({{"name", " \n\t"}}), false},
        {"name not a string", "transcription", t({{"name", 1}}), false},
        {"unknown status", "transcription", t({{"status", "gone"}}), false},
        {"price 99.99", "transcription", t({{"pricePerHour", 99.99}}), true},
        {"price 100", "transcription", t({{"pricePerHour", 100}}), false},
        {"price negative", "transcription", t({{"pricePerHour", -0.01}}), false},
        {"price boolean", "transcription", t({{"pricePerHour", true}}), false},
        {"price as string", "transcription", t({{"pricePerHour", "0.1"}}), false},
        {"price in cleanup", "cleanup", c({{"pricePerHour", 0.1}}), false},
        {"note in transcription", "transcription", t({{"note", "fine"}}), false},
        {"note in cleanup", "cleanup", c({{"note", "fine"}}), true},
        {"note of 201", "cleanup", c({{"note", QString(201, 'x')}}), false},
        {"successor same provider", "transcription", t({{"successor", "groq/n"}}), true},
        {"successor other provider", "transcription", t({{"successor", "openai/n"}}), false},
        {"successor itself", "transcription", t({{"successor", "groq/m"}}), false},
        {"successor without slash", "transcription", t({{"successor", "groq"}}), false},
        {"successor with bad id", "transcription", t({{"successor", "groq/a b"}}), false},
        {"request not an object", "transcription", t({{"request", "x"}}), false},
        {"glossary keyterms", "transcription", t({{"request", QJsonObject{{"glossary", "keyterms"}}}}), true},
        {"glossary unknown", "transcription", t({{"request", QJsonObject{{"glossary", "words"}}}}), false},
        {"temperature ignored in transcription", "transcription",
         t({{"request", QJsonObject{{"temperature", "hot"}}}}), true},
        {"glossary ignored in cleanup", "cleanup", c({{"request", QJsonObject{{"glossary", 5}}}}), true},
        {"temperature 2", "cleanup", c({{"request", QJsonObject{{"temperature", 2}}}}), true},
        {"temperature 2.01", "cleanup", c({{"request", QJsonObject{{"temperature", 2.01}}}}), false},
        {"temperature boolean", "cleanup", c({{"request", QJsonObject{{"temperature", false}}}}), false},
        {"maxTokens 64", "cleanup", c({{"request", QJsonObject{{"maxTokens", 64}}}}), true},
        {"maxTokens 8192", "cleanup", c({{"request", QJsonObject{{"maxTokens", 8192}}}}), true},
        {"maxTokens 63", "cleanup", c({{"request", QJsonObject{{"maxTokens", 63}}}}), false},
        {"maxTokens 8193", "cleanup", c({{"request", QJsonObject{{"maxTokens", 8193}}}}), false},
        {"maxTokens fractional", "cleanup", c({{"request", QJsonObject{{"maxTokens", 100.5}}}}), false},
        {"maxTokensField", "cleanup",
         c({{"request", QJsonObject{{"maxTokensField", "max_completion_tokens"}}}}), true},
        {"maxTokensField unknown", "cleanup", c({{"request", QJsonObject{{"maxTokensField", "limit"}}}}),
         false},
        {"reasoningEffort minimal", "cleanup", c({{"request", QJsonObject{{"reasoningEffort", "minimal"}}}}),
         true},
        {"reasoningEffort max", "cleanup", c({{"request", QJsonObject{{"reasoningEffort", "max"}}}}), false},
        {"effort max", "cleanup", c({{"request", QJsonObject{{"effort", "max"}}}}), true},
        {"effort minimal", "cleanup", c({{"request", QJsonObject{{"effort", "minimal"}}}}), false},
    };
    // Each item is parsed alone, so it must turn up either as the one patch or as the one
    // rejection, and a rejection must not make the parse throw.
    for (const auto& c : cases) {
        const ModelsFile::ParsedSection section = parsedSection(c.section, QJsonArray{c.item});
        EXPECT_EQ(section.patches.size(), c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(section.rejected.size(), c.accepted ? 0 : 1) << c.name;
    }
}

TEST(ModelsFileTest, PatchKeepsWhatTheFileGave) {
    const ModelsFile::ParsedSection section = parsedSection(
        "cleanup",
        QJsonArray{QJsonObject{{"provider", "openai"},
                               {"id", "a/b"},
                               {"name", " Mini "},
                               {"status", "deprecated"},
                               {"successor", "openai/c"},
                               {"request", QJsonObject{{"temperature", 0.5}, {"maxTokens", 256}}}}});
    ASSERT_EQ(section.patches.size(), 1);
    const ModelsFile::Patch& patch = section.patches.first();
    // The model id may contain slashes itself, so only the first slash of a full id separates the
    // provider.
    EXPECT_EQ(patch.id(), "openai/a/b");
    EXPECT_EQ(patch.name, " Mini ") << "the untrimmed name is kept";
    EXPECT_EQ(patch.status, ModelStatus::deprecated);
    EXPECT_EQ(patch.successor, "openai/c");
    ASSERT_TRUE(patch.request);
    EXPECT_EQ(patch.request->temperature, 0.5);
    EXPECT_EQ(patch.request->maxTokens, 256);
    // Fields the file did not give stay empty instead of getting a default value. The merge relies
    // on this to know which fields of an existing entry to leave alone.
    EXPECT_FALSE(patch.request->effort);
    EXPECT_FALSE(patch.note);
    EXPECT_FALSE(patch.pricePerHour);
}

TEST(ModelsFileTest, RejectionLabels) {
    // A label is provider/id, with "?" for a missing part and a value of the wrong type printed as
    // it is: {"provider": 3, "id": true} becomes "3/true". Of the seven items only the first
    // groq/ok becomes a patch; its repetition is rejected although it is valid by itself.
    const ModelsFile::ParsedSection section = parsedSection(
        "transcription", QJsonArray{5, QJsonObject{{"provider", "groq"}}, QJsonObject{{"id", "x"}},
                                    QJsonObject{{"provider", 3}, {"id", true}},
                                    QJsonObject{{"provider", "groq"}, {"id", "ok"}},
                                    QJsonObject{{"provider", "groq"}, {"id", "ok"}, {"name", "Again"}},
                                    QJsonObject{{"provider", "groq"}, {"id", "bad id"}}});
    EXPECT_EQ(section.rejected,
              (QStringList{"(not an object)", "groq/?", "?/x", "3/true", "groq/ok", "groq/bad id"}));
    ASSERT_EQ(section.patches.size(), 1);
    EXPECT_FALSE(section.patches.first().name) << "the first occurrence of a repeated model stays";
}

// The counterpart of parseError for the strict build, with the same placeholder return after a
// recorded failure.
ParseError buildError(const QByteArray& bytes) {
    try {
        ModelsFile::buildCatalog(bytes);
    } catch (const ParseError& error) {
        return error;
    }
    ADD_FAILURE() << "built: " << bytes.toStdString();
    return ParseError::notJSON();
}

TEST(ModelsFileTest, StrictBuildErrors) {
    // A valid cleanup section, so that the errors expected below can only come from the
    // transcription part.
    const QJsonObject cleanup{
        {"default", "groq/c"},
        {"models", QJsonArray{QJsonObject{{"provider", "groq"}, {"id", "c"}, {"name", "C"}}}}};
    const auto withTranscription = [&](const QJsonValue& transcription) {
        return json({{"schema", 1}, {"transcription", transcription}, {"cleanup", cleanup}});
    };
    // A complete current model that passes the strict build; extra adds or replaces fields to
    // break one rule at a time.
    const auto model = [](const char* id, const QJsonObject& extra = {}) {
        return with({{"provider", "groq"}, {"id", id}, {"name", "N"}, {"pricePerHour", 0.1}}, extra);
    };
    // Most of these files would get through the tolerant parse. The rejected and repeated items
    // show that the build reports the same labels that parse() collects. A missing successor names
    // both ends of the broken link, and a default must exist and be current, with "(none)"
    // standing for one that was not given.
    const struct {
        const char* name;
        QByteArray bytes;
        ParseError expected;
    } cases[] = {
        {"missing transcription", json({{"schema", 1}, {"cleanup", cleanup}}),
         ParseError::missingSection("transcription")},
        {"missing cleanup",
         json({{"schema", 1},
               {"transcription", QJsonObject{{"default", "groq/a"}, {"models", QJsonArray{model("a")}}}}}),
         ParseError::missingSection("cleanup")},
        {"rejected item",
         withTranscription(QJsonObject{{"default", "groq/a"}, {"models", QJsonArray{model("a"), 7}}}),
         ParseError::badEntry("(not an object)")},
        {"repeated item",
         withTranscription(
             QJsonObject{{"default", "groq/a"}, {"models", QJsonArray{model("a"), model("a")}}}),
         ParseError::badEntry("groq/a")},
        {"current without price",
         withTranscription(QJsonObject{
             {"default", "groq/a"},
             {"models",
              QJsonArray{model("a"), QJsonObject{{"provider", "groq"}, {"id", "b"}, {"name", "B"}}}}}),
         ParseError::badEntry("groq/b")},
        {"missing successor",
         withTranscription(QJsonObject{{"default", "groq/a"},
                                       {"models", QJsonArray{model("a", {{"successor", "groq/z"}})}}}),
         ParseError::badEntry("groq/a → missing groq/z")},
        {"no default", withTranscription(QJsonObject{{"models", QJsonArray{model("a")}}}),
         ParseError::badDefault("(none)")},
        {"deprecated default",
         withTranscription(QJsonObject{{"default", "groq/a"},
                                       {"models", QJsonArray{model("a", {{"status", "deprecated"}})}}}),
         ParseError::badDefault("groq/a")},
        {"unknown default",
         withTranscription(QJsonObject{{"default", "groq/x"}, {"models", QJsonArray{model("a")}}}),
         ParseError::badDefault("groq/x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildError(c.bytes), c.expected) << c.name;

    // A retired item needs no name or price.
    const ModelCatalogData built = ModelsFile::buildCatalog(withTranscription(QJsonObject{
        {"default", "groq/a"},
        {"models",
         QJsonArray{model("a"), QJsonObject{{"provider", "groq"}, {"id", "old"}, {"status", "retired"}}}}}));
    // The retired item is kept as an entry, so a stored selection of it can still be recognised.
    EXPECT_EQ(built.transcription.entries.size(), 2);
    EXPECT_EQ(built.cleanup.defaultID, "groq/c");
}

TEST(ModelsFileTest, ErrorsNameTheirCaseAndValue) {
    // A text value is printed in quotes and a number without them, and a case without a value has
    // no parentheses.
    EXPECT_EQ(ParseError::badDefault("(none)").describe(), "badDefault(\"(none)\")");
    EXPECT_EQ(ParseError::wrongSchema(2).describe(), "wrongSchema(2)");
    EXPECT_EQ(ParseError::notJSON().describe(), "notJSON");
}

TEST(ModelsFileTest, BuiltInFilePassesTheStrictBuild) {
    QFile file(LarkKit::resourceBundle() + "/models.json");
    // Stops here if the file cannot be opened, since an empty read would only show up as a
    // confusing parse error.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A fault in the file throws a ParseError, which the test framework reports as a failure of
    // this test.
    const ModelCatalogData catalog = ModelsFile::buildCatalog(file.readAll());

    QSet<QString> speechProviders;
    for (const CatalogEntry& entry : catalog.transcription.usable()) {
        speechProviders.insert(entry.provider);
        // Each usable speech model has to state its glossary option, because the parser accepts an
        // entry without one and would not notice the gap.
        EXPECT_TRUE(entry.request.glossary) << entry.id().toStdString() << " says how it takes the glossary";
    }
    // The sets are compared exactly: each provider needs at least one usable model in the section,
    // and adding or dropping a provider in models.json means changing the set here too.
    EXPECT_EQ(speechProviders, (QSet<QString>{"groq", "openai", "elevenlabs", "deepgram"}));
    QSet<QString> cleanupProviders;
    for (const CatalogEntry& entry : catalog.cleanup.usable())
        cleanupProviders.insert(entry.provider);
    EXPECT_EQ(cleanupProviders, (QSet<QString>{"anthropic", "groq", "openai"}));
}

} // namespace
} // namespace lark
