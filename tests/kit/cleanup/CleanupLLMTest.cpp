/*
 * Checks the model call that removes false starts from a transcript: the request built for each
 * provider, the prompt sent with it, and the handling of replies and errors. A reply's text is
 * unwrapped and given to the delete-only guard, and if the guard rejects it the input comes back
 * unchanged. Token counts go to a usage ledger, even for a rejected reply. The prompt tests run
 * the same guard over the prompt's own examples, and the call tests talk to one server per
 * provider.
 */
#include "kit/cleanup/CleanupLLM.h"
#include "kit/cleanup/DeleteOnlyGuard.h"

#include "kit/net/TransportError.h"
#include "kit/storage/UsageLedger.h"
#include "kit/transcription/STTError.h"
#include "tests/support/CleanupProviderServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace lark {
namespace {

using Provider = CleanupModel::Provider;
using test::CleanupAnswer;
using test::CleanupProviderServer;

// The error tests search for this text, so it must be distinctive enough not to turn up in a
// message by chance.
const QString key = QStringLiteral("sk-secret-key-123");

// The id also serves as the display name, and options left out stay unset.
CleanupModel model(Provider provider, const QString& id, RequestOptions options = {}) {
    return CleanupModel{provider, id, id, "", options};
}

TEST(CleanupLLM, RequestBodies) {
    // Every option is set at once, so each request format shows which ones it sends and which ones
    // it drops.
    RequestOptions everything;
    everything.temperature = 0.2;
    everything.maxTokens = 512;
    everything.maxTokensField = "max_completion_tokens";
    everything.reasoningEffort = "low";
    everything.effort = "high";

    const QJsonObject plainMessages = CleanupLLM::requestBody("hi", model(Provider::anthropic, "h"));
    EXPECT_EQ(plainMessages.value("max_tokens").toInteger(), 2048) << "no limit in the options";
    EXPECT_FALSE(plainMessages.contains("temperature"));
    EXPECT_FALSE(plainMessages.contains("output_config"));
    EXPECT_EQ(plainMessages.value("system").toString(), CleanupLLM::systemPrompt());
    // The transcript goes between tags on lines of its own, which sets it apart from the
    // instructions.
    EXPECT_EQ(plainMessages.value("messages").toArray(),
              (QJsonArray{QJsonObject{{"role", "user"}, {"content", "<transcript>\nhi\n</transcript>"}}}));

    // The messages format sends its limit as max_tokens whatever field name the options give, and
    // takes effort inside output_config. The reasoningEffort option has no place there and is
    // dropped.
    const QJsonObject messages = CleanupLLM::requestBody("hi", model(Provider::anthropic, "h", everything));
    EXPECT_EQ(messages.value("max_tokens").toInteger(), 512) << "the field name is ignored";
    EXPECT_FALSE(messages.contains("max_completion_tokens"));
    EXPECT_EQ(messages.value("temperature").toDouble(), 0.2);
    EXPECT_EQ(messages.value("output_config").toObject(), (QJsonObject{{"effort", "high"}}));
    EXPECT_FALSE(messages.contains("reasoning_effort"));

    // The chat format is the reverse: the options name the limit's field, reasoningEffort is sent
    // at the top level and effort is dropped. The system prompt becomes the first message here,
    // not a field of its own.
    const QJsonObject chat = CleanupLLM::requestBody("hi", model(Provider::openai, "m", everything));
    EXPECT_EQ(chat.value("max_completion_tokens").toInteger(), 512);
    EXPECT_FALSE(chat.contains("max_tokens"));
    EXPECT_EQ(chat.value("reasoning_effort").toString(), "low");
    EXPECT_FALSE(chat.contains("output_config"));
    EXPECT_FALSE(chat.contains("system"));
    EXPECT_EQ(chat.value("messages").toArray(),
              (QJsonArray{QJsonObject{{"role", "system"}, {"content", CleanupLLM::systemPrompt()}},
                          QJsonObject{{"role", "user"}, {"content", "<transcript>\nhi\n</transcript>"}}}));

    // Unset options are left out of the body, not sent as null or zero; only the token limit has a
    // default, 2048.
    const QJsonObject plainChat = CleanupLLM::requestBody("hi", model(Provider::groq, "g"));
    EXPECT_EQ(plainChat.value("max_tokens").toInteger(), 2048);
    EXPECT_FALSE(plainChat.contains("temperature"));
    EXPECT_FALSE(plainChat.contains("reasoning_effort"));
}

TEST(CleanupLLM, SystemPromptNamesNoProductAndFollowsItsOutline) {
    const QString& prompt = CleanupLLM::systemPrompt();
    // The search ignores case and word boundaries, so a name inside a longer word fails too.
    for (const char* name : {"Anthropic", "OpenAI", "Groq", "Wordlark", "Claude", "GPT", "Llama"})
        EXPECT_FALSE(prompt.contains(QLatin1String(name), Qt::CaseInsensitive)) << name;
    EXPECT_GE(prompt.size(), 13000);
    EXPECT_LE(prompt.size(), 15000);
    EXPECT_TRUE(prompt.startsWith("You are a transcript-cleaning filter."));
    EXPECT_TRUE(
        prompt.endsWith("Output only the cleaned transcript, with no commentary, no quotes and no tags."));
}

// A transcript and the output the prompt shows for it.
struct WorkedExample {
    QString transcript;
    QString output;
};

// Collects the examples in one rule. Only an indented transcript line directly followed by an
// output line counts, so a stray line of either kind is passed over.
QList<WorkedExample> examplesIn(const QString& ruleText) {
    QList<WorkedExample> examples;
    const QStringList lines = ruleText.split(u'\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // Section 1 onward is everything after the first ": ", so an example that itself contains
        // a colon and a space stays whole.
        if (lines[i].startsWith("  Transcript: ") && lines[i + 1].startsWith("  Output: "))
            examples.append({lines[i].section(": ", 1), lines[i + 1].section(": ", 1)});
    }
    return examples;
}

// Each of the seventeen rules shows what it means, and every example only deletes words, so the model is
// never taught an answer that the delete-only guard would throw away.
TEST(CleanupLLM, SystemPromptRulesCarryWorkedExamplesThatOnlyDelete) {
    const QString& prompt = CleanupLLM::systemPrompt();
    // Cuts out the text between the two headings. Without the first heading the result is empty,
    // and the assertion on the next line stops the test.
    const QString rules = prompt.section("\nRules:\n", 1).section("\n\nWorked paragraphs", 0, 0);
    ASSERT_TRUE(rules.startsWith("- "));
    // The first dash is dropped by hand because the split needs a line break before each one;
    // otherwise the first rule would keep its dash.
    const QStringList bullets = rules.mid(2).split("\n- ");
    ASSERT_EQ(bullets.size(), 17);
    int deleting = 0;
    for (qsizetype i = 0; i < bullets.size(); ++i) {
        const QList<WorkedExample> examples = examplesIn(bullets[i]);
        EXPECT_FALSE(examples.isEmpty()) << "rule " << i + 1 << " has no worked example";
        for (const WorkedExample& example : examples) {
            EXPECT_TRUE(CleanupLLM::deleteOnlyGuard(example.transcript, example.output))
                << "rule " << i + 1 << ": " << example.transcript.toStdString();
            // An unchanged output passes the guard too, so examples that really delete something
            // are counted apart.
            if (example.output != example.transcript) ++deleting;
        }
    }
    EXPECT_GE(deleting, 10) << "the examples show false starts going, not only text that stays";
}

TEST(CleanupLLM, SystemPromptEndsWithThreeWorkedParagraphs) {
    const QString paragraphs = CleanupLLM::systemPrompt().section("\n\nWorked paragraphs", 1);
    for (int n = 1; n <= 3; ++n) {
        // Takes the text from this example's heading up to the next one. The last example has no
        // next heading, and the section then runs to the end.
        const QString example =
            paragraphs.section(QStringLiteral("\nExample %1, ").arg(n), 1).section("\nExample ", 0, 0);
        const QString transcript = example.section("<transcript>\n", 1).section("\n</transcript>", 0, 0);
        // Only the first line after "Output:" is taken, so the output must be a single line.
        const QString output = example.section("</transcript>\nOutput:\n", 1).section(u'\n', 0, 0);
        // A changed heading or tag would leave both texts empty, so this names the broken example
        // before the comparisons run.
        ASSERT_FALSE(transcript.isEmpty()) << "example " << n;
        EXPECT_NE(output, transcript) << "example " << n;
        EXPECT_TRUE(CleanupLLM::deleteOnlyGuard(transcript, output)) << "example " << n;
    }
}

// A client, a ledger on the main thread and the three providers' servers.
class CleanupLLMCall : public ::testing::Test {
protected:
    // Makes the call with the fixture's key, ledger and session. An exception leaves before the
    // events are processed.
    CleanupLLM::Result call(const QString& text, const CleanupModel& model) {
        CleanupLLM::Result result = CleanupLLM::removeFalseStarts(text, model, key, &ledger, session);
        // The ledger lives on this thread and gets its record through the event loop. Without this
        // turn of the loop, totals read straight after a call would miss it.
        QCoreApplication::processEvents(); // the usage record posted to the main thread
        return result;
    }
    // Reads the month of the test clock. A model without a record gives default totals, so a test
    // for absence has to use contains instead.
    UsageTotals totals(const QString& modelID) const {
        return ledger.totals(UsageLedger::monthKey(clock.now())).value(modelID);
    }

    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    // The ledger files usage by month, and this date in mid-month keeps the record and the later
    // look-up under the same key.
    test::TestClock clock{QDateTime(QDate(2025, 3, 14), QTime(12, 0))};
    UsageLedger ledger{defaults, clock};
    // Short limits let the test of a stalled server finish quickly.
    CleanupLLM::Session session{&HttpClient::shared(), std::chrono::milliseconds(400),
                                std::chrono::seconds(2)};
    CleanupProviderServer anthropic{Provider::anthropic};
    CleanupProviderServer groq{Provider::groq};
    CleanupProviderServer openai{Provider::openai};
};

TEST_F(CleanupLLMCall, WireFormats) {
    const struct {
        Provider provider;
        CleanupProviderServer& server;
        std::string path;
    } cases[] = {
        {Provider::anthropic, anthropic, "/v1/messages"},
        {Provider::groq, groq, "/openai/v1/chat/completions"},
        {Provider::openai, openai, "/v1/chat/completions"},
    };
    for (const auto& c : cases) {
        // The slash in the id must reach the provider unchanged, though the ledger also joins
        // provider and id with a slash.
        const CleanupModel m = model(c.provider, "vendor/model-1");
        // Without a scripted answer the server echoes the transcript, and a text with nothing
        // deleted satisfies the guard.
        const CleanupLLM::Result result = call("Is, is alpha ready?", m);
        EXPECT_EQ(result.text, "Is, is alpha ready?") << c.path << ": the echo is accepted";
        EXPECT_TRUE(result.guardAccepted) << c.path;
        // Has to be an assertion, as front() on an empty list is undefined.
        ASSERT_EQ(c.server.requests().size(), 1u) << c.path;
        const test::CleanupRequest request = c.server.requests().front();
        EXPECT_EQ(request.raw.method, "POST") << c.path;
        EXPECT_EQ(request.raw.path, c.path);
        EXPECT_EQ(request.raw.header("Content-Type"), "application/json") << c.path;
        EXPECT_EQ(request.model, "vendor/model-1") << c.path;
        EXPECT_EQ(request.system, CleanupLLM::systemPrompt()) << c.path;
        EXPECT_EQ(request.transcript, "Is, is alpha ready?") << c.path;
        // Each format has its own header for the key, and the other format's header must be
        // absent.
        if (c.provider == Provider::anthropic) {
            EXPECT_EQ(request.raw.header("x-api-key"), key.toStdString());
            EXPECT_EQ(request.raw.header("anthropic-version"), "2023-06-01");
            EXPECT_FALSE(request.raw.hasHeader("Authorization"));
        } else {
            EXPECT_EQ(request.raw.header("Authorization"), "Bearer " + key.toStdString()) << c.path;
            EXPECT_FALSE(request.raw.hasHeader("x-api-key")) << c.path;
        }
        // The last three figures are the request count, the prompt tokens and the completion
        // tokens.
        EXPECT_EQ(totals(m.id()), (UsageTotals{0, 1, 120, 30})) << c.path;
    }
}

TEST_F(CleanupLLMCall, AcceptedReplyIsUnwrappedAndRecapitalised) {
    groq.respond([](const test::CleanupRequest&) {
        // The reply comes with blank lines, tags and indentation, and in lower case. The guard
        // must look past the case, and the result takes its capitals back: "is" opens the text as
        // "Is", and "yes" is "Yes" again as in the input.
        return CleanupAnswer::reply("\n<transcript>\n  is alpha ready? yes.\n</transcript>\n");
    });
    const CleanupLLM::Result result = call("Is, is alpha ready? Yes.", model(Provider::groq, "g"));
    EXPECT_EQ(result.text, "Is alpha ready? Yes.");
    EXPECT_TRUE(result.guardAccepted);
}

TEST_F(CleanupLLMCall, RejectedReplyReturnsTheInputAndStillCounts) {
    // "really" isn't in the input, so the reply adds a word and is rejected. The provider has
    // still charged for the tokens, so 50 and 7 are recorded.
    openai.respond(
        [](const test::CleanupRequest&) { return CleanupAnswer::reply("We really should go.", 50, 7); });
    const CleanupLLM::Result result = call("We should go.", model(Provider::openai, "m"));
    EXPECT_EQ(result.text, "We should go.");
    EXPECT_FALSE(result.guardAccepted);
    EXPECT_EQ(totals("openai/m"), (UsageTotals{0, 1, 50, 7}));
}

TEST_F(CleanupLLMCall, Usage) {
    // The usage object is there but lacks the completion count, which differs from the missing
    // object tested below.
    groq.respond([](const test::CleanupRequest&) {
        return CleanupAnswer::raw(
            200, R"({"choices":[{"message":{"content":"alpha"}}],"usage":{"prompt_tokens":9}})");
    });
    call("alpha", model(Provider::groq, "partial"));
    EXPECT_EQ(totals("groq/partial"), (UsageTotals{0, 1, 9, 0}))
        << "a missing count is 0, the request counts";

    groq.respond([](const test::CleanupRequest&) { return CleanupAnswer::replyWithoutUsage("alpha"); });
    call("alpha", model(Provider::groq, "none"));
    EXPECT_FALSE(ledger.totals(UsageLedger::monthKey(clock.now())).contains("groq/none"))
        << "no usage object records nothing, not even the request";
}

TEST_F(CleanupLLMCall, MessagesReplyTakesTheFirstTextBlock) {
    // The thinking block before the first text block is skipped, and the text block after it isn't
    // joined on. The reply has no usage object, and that alone is no error.
    anthropic.respond([](const test::CleanupRequest&) {
        return CleanupAnswer::raw(200,
                                  R"({"content":[{"type":"thinking","thinking":"hmm"},)"
                                  R"({"type":"text","text":"alpha bravo"},{"type":"text","text":"x"}]})");
    });
    EXPECT_EQ(call("alpha, alpha bravo", model(Provider::anthropic, "a")).text, "alpha bravo");
}

// A reply with status 200 can still be unusable. Usage may be absent, but if it is there with a
// wrong type the whole reply is refused, even though its text could be read.
TEST_F(CleanupLLMCall, BadReplies) {
    const struct {
        const char* name;
        Provider provider;
        QByteArray body;
    } cases[] = {
        {"chat, no choices", Provider::openai, R"({"choices":[]})"},
        {"chat, choices missing", Provider::openai, R"({"id":"x"})"},
        {"chat, content null", Provider::groq, R"({"choices":[{"message":{"content":null}}]})"},
        {"messages, no text block", Provider::anthropic, R"({"content":[{"type":"tool_use"}]})"},
        {"messages, text block without text", Provider::anthropic, R"({"content":[{"type":"text"}]})"},
        {"messages, block without type", Provider::anthropic, R"({"content":[{"text":"a"}]})"},
        {"usage of the wrong type", Provider::anthropic,
         R"({"content":[{"type":"text","text":"a"}],"usage":7})"},
        {"token count of the wrong type", Provider::openai,
         R"({"choices":[{"message":{"content":"a"}}],"usage":{"prompt_tokens":"many"}})"},
        {"not JSON", Provider::groq, "<html>oops</html>"},
    };
    for (const auto& c : cases) {
        // All three servers get the same body, so a case needs to name only its provider. The
        // handlers hold a reference to the case, which outlives the call made below.
        for (CleanupProviderServer* server : {&anthropic, &groq, &openai})
            server->respond([&c](const test::CleanupRequest&) { return CleanupAnswer::raw(200, c.body); });
        try {
            call("alpha", model(c.provider, "m"));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const STTError& error) {
            EXPECT_EQ(error.kind(), STTError::Kind::badResponse) << c.name;
        }
    }
}

TEST_F(CleanupLLMCall, HttpErrorKeepsTheBodyStartAndNeverTheKey) {
    // The key stands near the start, so that cutting the body at its limit can't be what removes
    // it. The 400 letters make the body long enough to be cut.
    const QByteArray body = "rate limited for " + key.toUtf8() + ": " + QByteArray(400, 'z');
    openai.respond([&](const test::CleanupRequest&) { return CleanupAnswer::error(429, body); });
    try {
        call("alpha", model(Provider::openai, "m"));
        FAIL() << "no error";
    } catch (const STTError& error) {
        EXPECT_EQ(error.kind(), STTError::Kind::http);
        EXPECT_EQ(error.status(), 429);
        // The body is still filled up to the limit after the key has been replaced.
        EXPECT_EQ(error.body().size(), STTError::bodyLimit);
        EXPECT_FALSE(error.body().contains(key));
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(key));
    }
    // The answer was an error, so not even the request is counted.
    EXPECT_TRUE(ledger.months().isEmpty()) << "a failed call records nothing";
}

// A key with blanks around it, which a server trims and echoes in its refusal, never reaches the error.
TEST_F(CleanupLLMCall, KeyEchoedWithoutItsBlanksNeverReachesTheError) {
    const struct {
        Provider provider;
        CleanupProviderServer& server;
    } cases[] = {{Provider::anthropic, anthropic}, {Provider::groq, groq}, {Provider::openai, openai}};
    for (const auto& c : cases) {
        // The server quotes the key as it received it, without the blanks around it.
        c.server.respond(
            [](const test::CleanupRequest& request) { return CleanupAnswer::rejectingKey(request.key); });
        const CleanupModel m = model(c.provider, "m");
        try {
            // Calls the function directly, because the fixture's helper would pass the key without
            // blanks. A search for the padded key would find nothing in the echoed text, so the
            // trimmed form has to be replaced as well.
            CleanupLLM::removeFalseStarts("alpha", m, " " + key + " ", &ledger, session);
            ADD_FAILURE() << m.id().toStdString() << ": no error";
        } catch (const STTError& error) {
            EXPECT_EQ(error.status(), 401) << m.id().toStdString();
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(key)) << error.what();
            // The mark proves that the server did echo the key; without it, the check above would
            // also pass on a body that never held one.
            EXPECT_TRUE(error.body().contains("[redacted]")) << error.what();
        }
    }
}

// No answer arrives at all, so the failure is a TransportError, where a refusal or an unusable
// reply gives an STTError.
TEST_F(CleanupLLMCall, StalledServerFailsWithinTheTimeOut) {
    anthropic.respond([](const test::CleanupRequest&) { return CleanupAnswer::stalled(); });
    EXPECT_THROW(call("alpha", model(Provider::anthropic, "slow")), TransportError);
}

} // namespace
} // namespace lark
