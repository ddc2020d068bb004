/*
 * Runs transcription against a scripted sender and checks how a model that is gone gets replaced
 * by another of the same provider. The fixture installs a small catalog, and the sender notes each
 * model it is asked for, then throws or answers. Switches come back through the callback and are
 * also written to the defaults, where the tests read them through ModelNotices. The last two tests
 * call the single-step functions, which choose a replacement without sending anything.
 */
#include "kit/models/ModelHealing.h"

#include "kit/models/ModelNotices.h"
#include "kit/models/STTCatalog.h"
#include "kit/transcription/STTError.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

// Groq has five usable models, one more than the four attempts allowed, so a run that stops after
// the fourth was stopped by the limit and not by a lack of models. The only OpenAI model has
// nothing to switch to. The retired entry needs no price, and its successor decides where a switch
// from it leads.
const QByteArray catalogJson = R"({"schema":1,
  "transcription":{"default":"groq/first","models":[
    {"provider":"groq","id":"first","name":"First","pricePerHour":0.04},
    {"provider":"groq","id":"second","name":"Second","pricePerHour":0.04},
    {"provider":"groq","id":"third","name":"Third","pricePerHour":0.04},
    {"provider":"groq","id":"fourth","name":"Fourth","pricePerHour":0.04},
    {"provider":"groq","id":"fifth","name":"Fifth","pricePerHour":0.04},
    {"provider":"groq","id":"retired","name":"Retired","status":"retired","successor":"groq/second"},
    {"provider":"openai","id":"lonely","name":"Lonely","pricePerHour":0.3}]},
  "cleanup":{"default":"anthropic/c","models":[{"provider":"anthropic","id":"c","name":"C"}]}})";

// The attempt number in the body shows which of several otherwise equal errors reached the caller.
STTError gone(int attempt) {
    return STTError::http(404,
                          QStringLiteral(R"({"code":"model_not_found","attempt":%1})").arg(attempt).toUtf8());
}

class ModelHealingTest : public ::testing::Test {
protected:
    test::ScopedCatalog catalog{catalogJson};
    test::TempFolder folder;
    // Built from a path inside folder, so folder has to be declared first: members are constructed
    // in declaration order and destroyed in reverse.
    Defaults defaults{folder.file("defaults.json")};
    // A fixed time lets a test compare the date of a switch exactly.
    test::TestClock clock{QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC)};
    TranscriptionRequest request{"RIFF", {"Wordlark"}, std::nullopt};

    // Full ids of the models asked for, in order; scripted() also uses its length as the attempt
    // counter.
    QStringList attempts;
    QList<ModelSwitch> reported;

    // Answers "model gone" for the first `goneCount` attempts, then the transcript.
    ModelHealing::Send scripted(int goneCount) {
        // The returned function captures the fixture, so it may only be used while the test runs.
        return
            [this, goneCount](const TranscriptionRequest& sent, const STTModel& model, const QString& key) {
                EXPECT_EQ(sent.audio, request.audio);
                EXPECT_EQ(key, "the-key") << "the key is reused for a model of the same provider";
                attempts << model.id();
                // The model was appended just above, so the size is the attempt number counted
                // from 1. With goneCount 1 the first call throws (1 <= 1) and the second returns
                // the transcript (2 > 1).
                if (attempts.size() <= goneCount) throw gone(int(attempts.size()));
                return QStringLiteral("hello");
            };
    }
    ModelHealing::OnSwitch onSwitch() {
        return [this](const ModelSwitch& change) { reported << change; };
    }
};

TEST_F(ModelHealingTest, FourGoneAnswersGiveThreeSwitchesAndTheFourthError) {
    // EXPECT_THROW would check only the type, and the body is needed to see which attempt's error
    // came out. The count of 99 is never reached, so no attempt succeeds.
    try {
        ModelHealing::transcribe(request, *STTCatalog::model("groq/first"), "the-key", scripted(99),
                                 onSwitch(), defaults, clock);
        FAIL() << "expected the provider's error";
    } catch (const STTError& error) {
        EXPECT_TRUE(error.body().contains("\"attempt\":4")) << error.body().toStdString();
    }
    // The fifth model stays untried: three switches are the limit, and the fourth failure goes to
    // the caller.
    EXPECT_EQ(attempts, (QStringList{"groq/first", "groq/second", "groq/third", "groq/fourth"}));
    ASSERT_EQ(reported.size(), 3);
    EXPECT_EQ(reported[0].message, "Groq retired First; switched to Second.");
    EXPECT_EQ(reported[2].toID, "groq/fourth");
    EXPECT_EQ(ModelNotices::log(defaults), reported) << "each switch is logged once";
    // Only the newest of the three switches is handed out. The two before it count as shown as
    // well, so the next call finds nothing.
    EXPECT_EQ(ModelNotices::takeUnshown(defaults), reported.last());
    EXPECT_FALSE(ModelNotices::takeUnshown(defaults)) << "and its notice is shown once";
}

TEST_F(ModelHealingTest, ASwitchThatWorksReturnsTheNewModel) {
    const ModelHealing::Result result = ModelHealing::transcribe(
        request, *STTCatalog::model("groq/first"), "the-key", scripted(1), onSwitch(), defaults, clock);
    EXPECT_EQ(result.text, "hello");
    // The result carries the model that answered, which differs from the one asked for after a
    // switch.
    EXPECT_EQ(result.model.id(), "groq/second");
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].date, clock.now());
}

TEST_F(ModelHealingTest, OtherFailuresAreRethrownUnchanged) {
    // The return type must be written out, because a body that only throws would be deduced to
    // return void. This sender leaves attempts empty, so the scripted(1) further down still starts
    // at attempt 1 and throws.
    const auto rejecting = [](const TranscriptionRequest&, const STTModel&, const QString&) -> QString {
        throw STTError::http(401, "bad key");
    };
    EXPECT_THROW(ModelHealing::transcribe(request, *STTCatalog::model("groq/first"), "the-key", rejecting,
                                          onSwitch(), defaults, clock),
                 STTError);

    // No other model of the provider: the provider's error, nothing recorded.
    EXPECT_THROW(ModelHealing::transcribe(request, *STTCatalog::model("openai/lonely"), "the-key",
                                          scripted(1), onSwitch(), defaults, clock),
                 STTError);
    // Covers both calls above: neither a 401 nor a provider without another model may leave a
    // trace in the callback or the log.
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(ModelNotices::log(defaults).isEmpty());
}

TEST_F(ModelHealingTest, CatalogSwitch) {
    // A usable model needs no switch, and an id that the catalog does not know gives none either.
    EXPECT_FALSE(
        ModelHealing::catalogSwitch(ModelSwitch::Kind::transcription, "groq/first", defaults, clock));
    EXPECT_FALSE(
        ModelHealing::catalogSwitch(ModelSwitch::Kind::transcription, "groq/unknown", defaults, clock));
    const std::optional<ModelSwitch> change =
        ModelHealing::catalogSwitch(ModelSwitch::Kind::transcription, "groq/retired", defaults, clock);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->toID, "groq/second");
    EXPECT_EQ(change->message, "Groq retired Retired; switched to Second.");
    // The function logs the switch itself, and the two calls without a result added nothing.
    EXPECT_EQ(ModelNotices::log(defaults).size(), 1);
}

TEST_F(ModelHealingTest, OneStepSwitch) {
    // A 500 says nothing about the model, so no replacement is offered; the 404 below yields
    // exactly one step, from first to second.
    EXPECT_FALSE(ModelHealing::transcriptionSwitch(STTError::http(500, "x"), "groq/first", defaults, clock));
    const std::optional<ModelSwitch> change =
        ModelHealing::transcriptionSwitch(gone(1), "groq/first", defaults, clock);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->toID, "groq/second");
}

} // namespace
} // namespace lark
