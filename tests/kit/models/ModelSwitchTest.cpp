/*
 * Checks the sentence shown to the user for a switch and the JSON form in which a switch is
 * stored. The message test needs an installed catalog, since display names are looked up there;
 * the JSON test works with ids that no catalog has to know.
 */
#include "kit/models/ModelSwitch.h"

#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/new","models":[
    {"provider":"groq","id":"old","name":"Whisper Old","status":"retired","successor":"groq/new"},
    {"provider":"groq","id":"new","name":"Whisper New","pricePerHour":0.04}]},
  "cleanup":{"default":"anthropic/new","models":[
    {"provider":"anthropic","id":"old","name":"Haiku 3","status":"retired"},
    {"provider":"anthropic","id":"new","name":"Haiku 4.5"}]}})";

// Names come from the catalog section of the given kind. "groq/old" is listed only under
// transcription, so as a cleanup switch it appears as plain "old". An id not found is cut after
// its first slash, which turns "groq/gone/x" into "gone/x", and an unknown provider such as acme
// is printed as written.
TEST(ModelSwitchTest, Messages) {
    test::ScopedCatalog installed(catalogJson);
    const struct {
        ModelSwitch::Kind kind;
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {ModelSwitch::Kind::transcription, "groq/old", "groq/new",
         "Groq retired Whisper Old; switched to Whisper New."},
        {ModelSwitch::Kind::cleanup, "anthropic/old", "anthropic/new",
         "Anthropic retired Haiku 3; AI cleanup switched to Haiku 4.5."},
        {ModelSwitch::Kind::transcription, "groq/gone/x", "groq/other",
         "Groq retired gone/x; switched to other."},
        {ModelSwitch::Kind::transcription, "acme/a", "acme/b", "acme retired a; switched to b."},
        {ModelSwitch::Kind::cleanup, "groq/old", "groq/new", "Groq retired old; AI cleanup switched to new."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelSwitch::describe(c.kind, c.from, c.to), c.message) << c.from;
}

TEST(ModelSwitchTest, JsonRoundTrip) {
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    const ModelSwitch change = ModelSwitch::make(ModelSwitch::Kind::cleanup, "groq/a", "groq/b", date);
    const QJsonObject json = change.toJson().toObject();
    EXPECT_EQ(json["kind"].toString(), "cleanup");
    // The stored date counts from 1 January 2001 UTC and not from 1970, which gives 771692800
    // here. Changing the epoch would shift the dates of logs already stored.
    EXPECT_EQ(json["date"].toDouble(), 1'750'000'000 - 978'307'200) << "seconds since 2001";
    EXPECT_EQ(ModelSwitch::fromJson(json), change);

    // Each round removes one key from a fresh copy, so a failure points to that key alone.
    for (const char* key : {"kind", "fromID", "toID", "message", "date"}) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(ModelSwitch::fromJson(missing)) << key << " is required";
    }
}

} // namespace
} // namespace lark
