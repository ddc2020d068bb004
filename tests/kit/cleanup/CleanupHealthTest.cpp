/*
 * Checks the record of failed cleanup calls that is kept in Defaults for each model, and the
 * warnings drawn from it. Each failure adds to the model's streak and replaces its last error; a
 * success removes the entry. A warning exists from the third failure on, or from the first if the
 * provider says the model is gone. warning only reads it, while takeUnshownWarning also marks it
 * as shown, so the order of these calls matters in the tests.
 */
#include "kit/cleanup/CleanupHealth.h"

#include "kit/transcription/STTError.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace lark {
namespace {

// Records are keyed by provider and id, such as "groq/fast", and warnings look up the display name
// here.
const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/t","models":[{"provider":"groq","id":"t","name":"T","pricePerHour":0.04}]},
  "cleanup":{"default":"groq/fast","models":[
    {"provider":"groq","id":"fast","name":"Fast Llama"},
    {"provider":"openai","id":"mini","name":"Mini"}]}})";

CleanupModel groqFast() {
    return CleanupModel{CleanupModel::Provider::groq, "fast", "Fast Llama", "", {}};
}

// The refusal that marks a model as gone, used together with status 404.
const QByteArray goneBody = R"({"error":{"message":"The model does not exist","code":"model_not_found"}})";

class CleanupHealthTest : public ::testing::Test {
protected:
    // The folder comes before the defaults because their file lies in it; members are destroyed in
    // reverse, so the defaults go first.
    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    test::ScopedCatalog catalog{catalogJson};
};

TEST_F(CleanupHealthTest, StreakAlertsOnceAtTheThirdFailure) {
    const STTError error = STTError::http(500, "upstream down");
    // The same error each time leaves the count as the only thing that changes between the checks.
    CleanupHealth::recordFailure(defaults, groqFast(), error);
    CleanupHealth::recordFailure(defaults, groqFast(), error);
    EXPECT_FALSE(CleanupHealth::warning(defaults, "groq/fast")) << "two failures";
    EXPECT_FALSE(CleanupHealth::takeUnshownWarning(defaults, "groq/fast")) << "two failures";

    CleanupHealth::recordFailure(defaults, groqFast(), error);
    const QString message =
        "Fast Llama has failed 3 dictations in a row (last: HTTP 500 upstream down). Dictations "
        "are falling back to Basic rules — check the provider or pick a different model.";
    // Taking the warning sets its shown flag, so the next take gives nothing, while warning
    // ignores the flag.
    EXPECT_EQ(CleanupHealth::takeUnshownWarning(defaults, "groq/fast"), message);
    EXPECT_FALSE(CleanupHealth::takeUnshownWarning(defaults, "groq/fast")) << "once per streak";
    EXPECT_EQ(CleanupHealth::warning(defaults, "groq/fast"), message) << "the settings show it every time";

    CleanupHealth::recordFailure(defaults, groqFast(), error);
    EXPECT_FALSE(CleanupHealth::takeUnshownWarning(defaults, "groq/fast")) << "a fourth failure stays quiet";
    EXPECT_TRUE(CleanupHealth::warning(defaults, "groq/fast")->contains("failed 4 dictations"));

    CleanupHealth::recordSuccess(defaults, groqFast());
    // The whole entry goes, and the shown flag with it. If only the count were reset, the next
    // streak would stay silent.
    EXPECT_TRUE(CleanupHealth::load(defaults).isEmpty()) << "a success ends the streak";
    for (int i = 0; i < 3; ++i)
        CleanupHealth::recordFailure(defaults, groqFast(), error);
    EXPECT_TRUE(CleanupHealth::takeUnshownWarning(defaults, "groq/fast")) << "the next streak alerts again";
}

TEST_F(CleanupHealthTest, GoneModelAlertsAtOnceAndStaysGone) {
    CleanupHealth::recordFailure(defaults, groqFast(), STTError::http(404, goneBody));
    const QString message = "Fast Llama no longer exists at its provider (HTTP 404 " +
                            QString::fromUtf8(goneBody) +
                            "). Dictations are falling back to Basic rules — pick a different cleanup model.";
    EXPECT_EQ(CleanupHealth::takeUnshownWarning(defaults, "groq/fast"), message);

    // An ordinary failure after the 404 raises the count to 2 and replaces the error text, but
    // leaves the gone mark and the shown flag set. Clearing the mark here would hide that the
    // model no longer exists, as two failures alone give no warning.
    CleanupHealth::recordFailure(defaults, groqFast(), std::runtime_error("timed out"));
    const CleanupHealth::ModelState state = CleanupHealth::load(defaults).value("groq/fast");
    EXPECT_EQ(state, (CleanupHealth::ModelState{2, "timed out", true, true}));
}

TEST_F(CleanupHealthTest, ErrorSummaries) {
    // The cut comes where the letters change: 120 characters of the body stay, so a single "b" in
    // the summary would show a wrong limit. The "HTTP 500 " prefix isn't counted in the 120.
    const QByteArray longBody = QByteArray(120, 'a') + QByteArray(180, 'b');
    EXPECT_EQ(CleanupHealth::errorSummary(STTError::http(500, longBody)), "HTTP 500 " + QString(120, u'a'));
    EXPECT_EQ(CleanupHealth::errorSummary(STTError::badResponse()),
              STTError::badResponse().errorDescription());
    // Other exceptions give their own text, cut at the same 120 characters.
    EXPECT_EQ(CleanupHealth::errorSummary(std::runtime_error(std::string(200, 'x'))), QString(120, u'x'));
    EXPECT_EQ(CleanupHealth::errorSummary(STTError::http(502, "<b>Bad</b> gateway")),
              "HTTP 502 <b>Bad</b> gateway")
        << "markup is kept as text, not interpreted";
}

TEST_F(CleanupHealthTest, UnresolvedModelIsNamedByItsId) {
    // This id isn't in the catalog. The name "Vanished" isn't stored with the failure, so the
    // warning can only fall back to the id.
    const CleanupModel gone{CleanupModel::Provider::groq, "vanished", "Vanished", "", {}};
    for (int i = 0; i < 3; ++i)
        CleanupHealth::recordFailure(defaults, gone, std::runtime_error("x"));
    EXPECT_TRUE(CleanupHealth::warning(defaults, "groq/vanished")->startsWith("groq/vanished has failed 3"));
}

TEST_F(CleanupHealthTest, UnreadableRecordsReadAsNone) {
    const struct {
        const char* name;
        QByteArray stored;
    } cases[] = {
        {"not JSON", "{oops"},
        {"not an object", "[]"},
        {"a key missing", R"({"groq/fast":{"consecutiveFailures":5,"lastError":"x","modelGone":false}})"},
        {"a key of the wrong type",
         R"({"groq/fast":{"consecutiveFailures":"5","lastError":"x","modelGone":false,)"
         R"("alertShown":false}})"},
        {"one bad entry spoils all",
         R"({"openai/mini":{"consecutiveFailures":5,"lastError":"x","modelGone":false,"alertShown":false},)"
         R"("groq/fast":{}})"},
    };
    for (const auto& c : cases) {
        defaults.setData(CleanupHealth::defaultsKey, c.stored);
        EXPECT_TRUE(CleanupHealth::load(defaults).isEmpty()) << c.name;
        // The unreadable record holds no entry for the model, so there is nothing to remove and
        // the stored bytes must stay as they were.
        CleanupHealth::recordSuccess(defaults, groqFast());
        EXPECT_EQ(defaults.data(CleanupHealth::defaultsKey), c.stored)
            << c.name << ": a success writes nothing";
    }
    // The same key can hold a value of another kind, which also has to read as no record.
    defaults.setString(CleanupHealth::defaultsKey, "not data");
    EXPECT_TRUE(CleanupHealth::load(defaults).isEmpty()) << "a value that is not data";
}

// Pins the stored key names and types. Since a missing key makes a record unreadable, renaming one
// would discard the streaks already saved by users.
TEST_F(CleanupHealthTest, StoredLayout) {
    CleanupHealth::recordFailure(defaults, groqFast(), std::runtime_error("x"));
    const QJsonObject stored = QJsonDocument::fromJson(*defaults.data(CleanupHealth::defaultsKey)).object();
    EXPECT_EQ(
        stored.value("groq/fast").toObject(),
        (QJsonObject{
            {"consecutiveFailures", 1}, {"lastError", "x"}, {"modelGone", false}, {"alertShown", false}}));
}

// Workers of several dictations record at once; no update may be lost.
TEST_F(CleanupHealthTest, ConcurrentFailuresAllCount) {
    // Recording a failure reads the stored count, adds one and writes it back. If two threads
    // could both read 7, both would write 8 and one failure would be lost, so only an undivided
    // update reaches 50.
    constexpr int perThread = 25;
    const STTError error = STTError::http(500, "down");
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i)
                CleanupHealth::recordFailure(defaults, groqFast(), error);
        });
    // Both workers must end before the count is read, and a std::thread destroyed without a join
    // would terminate the program.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(CleanupHealth::load(defaults).value("groq/fast").consecutiveFailures, 2 * perThread);
}

} // namespace
} // namespace lark
