/*
 * Drives the transcriber against a test server that plays one provider at a time, and checks its
 * requests byte for byte, its answers, retries, errors and usage records. A test starts a server,
 * scripts replies where the normal success won't do, calls the fixture's transcriber and reads
 * back the requests the server recorded. Requests and pauses add up over a test, so later counts
 * include earlier calls. Usage reaches the ledger through the event loop: a test has to run
 * processEvents before it can tell whether something was recorded.
 */
#include "kit/transcription/Transcriber.h"

#include "kit/capture/WavTake.h"
#include "kit/net/TransportError.h"
#include "kit/storage/UsageLedger.h"
#include "kit/transcription/STTError.h"
#include "tests/support/ProviderServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace lark {
namespace {

using namespace std::chrono_literals;

const QString key = QStringLiteral("key-123");

// Values go in as they are, without escaping: the key term R&D is expected as those three bytes
// here, while the Deepgram query needs R%26D.
std::string field(const std::string& boundary, const std::string& name, const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}
std::string filePart(const std::string& boundary, const QByteArray& audio) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n" +
           "Content-Type: audio/wav\r\n\r\n" + audio.toStdString() + "\r\n";
}
std::string end(const std::string& boundary) {
    return "--" + boundary + "--\r\n";
}

// The boundary of a multipart request; fails the test unless it has the form "lark-" + upper-case UUID.
std::string boundaryOf(const test::RecordedRequest& request) {
    static const QRegularExpression form(
        "^multipart/form-data; "
        "boundary=(lark-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$");
    const QRegularExpressionMatch match = form.match(QString::fromStdString(request.header("Content-Type")));
    // ASSERT can't be used in a function that returns a value, so a bad header is noted and the
    // function goes on; captured(1) is then empty and the body comparison fails as well.
    EXPECT_TRUE(match.hasMatch()) << request.header("Content-Type");
    return match.captured(1).toStdString();
}

// Members are built in the order of declaration, and that order matters: the ledger needs
// defaults, and the transcriber is given http, the ledger and, through the wait hook, access to
// waits.
class TranscriberTest : public ::testing::Test {
protected:
    // The short idle limit keeps the test with a silent server to about a second per attempt. The
    // wait hook notes the pause instead of sleeping, so retries cost no time and their length can
    // be compared exactly.
    Transcriber::Options options() {
        Transcriber::Options made;
        made.idleTimeout = 1s;
        made.totalTimeout = 10s;
        made.wait = [this](std::chrono::milliseconds delay) { waits.push_back(delay); };
        return made;
    }

    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    UsageLedger ledger{defaults};
    HttpClient http;
    std::vector<std::chrono::milliseconds> waits;
    Transcriber transcriber{http, &ledger, options()};
    QByteArray audio = silentWAV(1.0); // 32,044 bytes
};

TEST_F(TranscriberTest, GroqAndOpenAIRequests) {
    const struct {
        STTProvider provider;
        const char* path;
    } providers[] = {{STTProvider::groq, "/openai/v1/audio/transcriptions"},
                     {STTProvider::openai, "/v1/audio/transcriptions"}};
    for (const auto& p : providers) {
        test::ProviderServer server(p.provider);
        const STTModel model{p.provider, "whisper/large", "W", 0.04, GlossaryBiasing::prompt};
        EXPECT_EQ(transcriber.transcribe({audio, {"a", "b", "c"}, QStringLiteral("en")}, model, key),
                  "hello world");
        transcriber.transcribe({audio, {}, std::nullopt}, model, key);
        // The biasing mode, not the glossary alone, decides whether terms travel: this call has a
        // term but asks for keyterms, so no prompt field may appear.
        transcriber.transcribe({audio, {"a"}, std::nullopt},
                               STTModel{p.provider, "m", "M", 0, GlossaryBiasing::keyterms}, key);

        const std::vector<test::RecordedRequest> seen = server.requests();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].target, p.path);
        EXPECT_EQ(seen[0].header("Authorization"), "Bearer key-123");
        const std::string b0 = boundaryOf(seen[0]);
        // The comparison covers the whole body, so the order file, model, response_format,
        // language, prompt is part of the check, and a field moved, added or renamed fails it. The
        // three terms become one prompt, joined by comma and blank.
        EXPECT_EQ(seen[0].body, filePart(b0, audio) + field(b0, "model", "whisper/large") +
                                    field(b0, "response_format", "json") + field(b0, "language", "en") +
                                    field(b0, "prompt", "Glossary: a, b, c.") + end(b0));
        const std::string b1 = boundaryOf(seen[1]);
        EXPECT_NE(b1, b0) << "a new boundary for every request";
        EXPECT_EQ(seen[1].body, filePart(b1, audio) + field(b1, "model", "whisper/large") +
                                    field(b1, "response_format", "json") + end(b1))
            << "no prompt for an empty glossary";
        const std::string b2 = boundaryOf(seen[2]);
        EXPECT_EQ(seen[2].body, filePart(b2, audio) + field(b2, "model", "m") +
                                    field(b2, "response_format", "json") + end(b2))
            << "key terms mean nothing here";
    }
}

TEST_F(TranscriberTest, ElevenLabsRequest) {
    test::ProviderServer server(STTProvider::elevenlabs);
    // Brackets, braces and the backslash are stripped. 50 characters are too many and 49 fit; six
    // words are too many and five fit. " [ ]\t" is dropped since nothing is left of it. The entry
    // with five words loses its outer blanks but keeps the double ones inside.
    QStringList glossary{"<Wordlark>", QString(50, 'x'), "one two three four five six",
                         " [ ]\t",     QString(49, 'y'), "  one  two three four  five ",
                         "{R&D}\\"};
    while (glossary.size() < 100)
        glossary << QStringLiteral("t%1").arg(glossary.size());
    // The 101st entry. The limit of 100 applies to the raw list, before unusable entries are
    // dropped: 3 of the first 100 go, 97 are sent, and the free places aren't filled from further
    // on.
    glossary << "never looked at";
    const STTModel model{STTProvider::elevenlabs, "scribe_v1", "Scribe", 0.4, GlossaryBiasing::keyterms};
    transcriber.transcribe({audio, glossary, QStringLiteral("de")}, model, key);

    const std::vector<test::RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("xi-api-key"), "key-123");
    EXPECT_FALSE(seen[0].hasHeader("Authorization"));
    const std::string b = boundaryOf(seen[0]);
    std::string expected = filePart(b, audio) + field(b, "model_id", "scribe_v1") +
                           field(b, "tag_audio_events", "false") + field(b, "keyterms", "Wordlark") +
                           field(b, "keyterms", std::string(49, 'y')) +
                           field(b, "keyterms", "one  two three four  five") + field(b, "keyterms", "R&D");
    for (int n = 7; n < 100; ++n)
        expected += field(b, "keyterms", "t" + std::to_string(n));
    expected += field(b, "language_code", "de") + end(b);
    EXPECT_EQ(seen[0].body, expected);
}

TEST_F(TranscriberTest, DeepgramRequest) {
    test::ProviderServer server(STTProvider::deepgram);
    // Terms aren't filtered for this provider: the empty third entry still travels as an empty
    // keyterm and counts towards the 100 that are sent, which end at t99.
    QStringList glossary{"C++", "R&D", "", "a b"};
    while (glossary.size() < 150)
        glossary << QStringLiteral("t%1").arg(glossary.size());
    const STTModel model{STTProvider::deepgram, "nova-3", "Nova-3", 0.258, GlossaryBiasing::keyterms};
    EXPECT_EQ(transcriber.transcribe({audio, glossary, QStringLiteral("en")}, model, key), "hello world");

    const std::vector<test::RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Authorization"), "Token key-123");
    EXPECT_EQ(seen[0].header("Content-Type"), "audio/wav");
    EXPECT_EQ(seen[0].body, audio.toStdString()) << "the take itself is the body";
    std::string target = "/v1/listen?model=nova-3&smart_format=true&language=en&keyterm=C%2B%2B&keyterm=R%26D"
                         "&keyterm=&keyterm=a%20b";
    for (int n = 4; n < 100; ++n)
        target += "&keyterm=t" + std::to_string(n);
    EXPECT_EQ(seen[0].target, target);

    // The same glossary with biasing none and no language: both parameters vanish from the query
    // instead of being sent empty.
    transcriber.transcribe({audio, glossary, std::nullopt},
                           STTModel{STTProvider::deepgram, "nova-2", "Nova-2", 0, GlossaryBiasing::none},
                           key);
    EXPECT_EQ(server.requests().back().target, "/v1/listen?model=nova-2&smart_format=true");
}

TEST_F(TranscriberTest, TransientFailureIsRetriedOnceAfterAPause) {
    test::ProviderServer server(STTProvider::groq);
    const STTModel model{STTProvider::groq, "m", "M", 0, GlossaryBiasing::none};

    server.script({test::ProviderReply::with(503, "busy")});
    EXPECT_EQ(transcriber.transcribe({audio, {}, std::nullopt}, model, key), "hello world");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{600ms});

    // Two failures in a row use up both attempts. The differing bodies show which one is reported:
    // the last, not the first.
    server.script({test::ProviderReply::with(503, "first"), test::ProviderReply::with(503, "second")});
    try {
        transcriber.transcribe({audio, {}, std::nullopt}, model, key);
        FAIL() << "two 503 answers must fail";
    } catch (const STTError& error) {
        EXPECT_EQ(error.errorDescription(), "503: second");
    }
    EXPECT_EQ(server.requests().size(), 4u) << "never a third attempt";

    // A refusal isn't repeated. The totals add up over the test: 2 + 2 + 1 requests, and one pause
    // for each of the two retried calls.
    server.script({test::ProviderReply::with(401, R"({"error":{"message":"Invalid API Key"}})")});
    EXPECT_THROW(transcriber.transcribe({audio, {}, std::nullopt}, model, key), STTError);
    EXPECT_EQ(server.requests().size(), 5u) << "a 401 is sent once";
    EXPECT_EQ(waits.size(), 2u);
}

TEST_F(TranscriberTest, RedirectIsNotFollowed) {
    test::ProviderServer server(STTProvider::openai);
    server.script({test::ProviderReply::redirect("/elsewhere")});
    try {
        transcriber.transcribe({audio, {}, std::nullopt}, STTModel{STTProvider::openai, "m", "M"}, key);
        FAIL() << "a redirect is an error";
    } catch (const STTError& error) {
        EXPECT_EQ(error.status(), 307);
    }
    EXPECT_TRUE(server.redirected().empty()) << "the key never went to the other address";
}

TEST_F(TranscriberTest, StalledServerFailsWithinTheIdleTimeOut) {
    test::ProviderServer server(STTProvider::groq);
    // Both attempts need a scripted silence; with just one, the retry would get the normal answer
    // and the call would succeed. The 1 s idle limit ends an attempt long before the 10 s total
    // limit.
    server.script({test::ProviderReply::silence(), test::ProviderReply::silence()});
    try {
        transcriber.transcribe({audio, {}, std::nullopt}, STTModel{STTProvider::groq, "m", "M"}, key);
        FAIL() << "a silent server must fail";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.curlCode(), CURLE_OPERATION_TIMEDOUT);
    }
    EXPECT_EQ(server.requests().size(), 2u) << "a time-out is transient: one retry";
}

TEST_F(TranscriberTest, UnexpectedAnswersAreBadResponses) {
    // Groq, OpenAI and ElevenLabs answers hold a string "text" at the top level; Deepgram's
    // transcript sits below results, channels and alternatives. The Deepgram rows break that path
    // one level further down each time, so an empty list must be noticed before its first element
    // is read.
    const struct {
        const char* name;
        STTProvider provider;
        const char* body;
    } cases[] = {
        {"not JSON", STTProvider::groq, "<html>oops</html>"},
        {"text missing", STTProvider::openai, R"({"transcript":"x"})"},
        {"text not a string", STTProvider::elevenlabs, R"({"text":5})"},
        {"top-level array", STTProvider::groq, R"(["x"])"},
        {"no channels", STTProvider::deepgram, R"({"results":{"channels":[]}})"},
        {"no alternatives", STTProvider::deepgram, R"({"results":{"channels":[{"alternatives":[]}]}})"},
        {"transcript missing", STTProvider::deepgram, R"({"results":{"channels":[{"alternatives":[{}]}]}})"},
    };
    for (const auto& c : cases) {
        try {
            Transcriber::parse(c.provider, c.body);
            ADD_FAILURE() << c.name << " parsed";
        } catch (const STTError& error) {
            EXPECT_EQ(error.kind(), STTError::Kind::badResponse) << c.name;
        }
    }
    // Silence is a valid result: a text that is present but empty gives an empty string, unlike
    // one that is missing.
    EXPECT_EQ(Transcriber::parse(STTProvider::groq, R"({"text":""})"), "");

    test::ProviderServer server(STTProvider::deepgram);
    // Status 200 with an unusable body. A second attempt would get the normal answer and no
    // exception, so the throw also shows that a bad response isn't retried.
    server.script({test::ProviderReply::with(200, R"({"results":{"channels":[]}})")});
    EXPECT_THROW(
        transcriber.transcribe({audio, {}, std::nullopt}, STTModel{STTProvider::deepgram, "m", "M"}, key),
        STTError);
    // Without this line the ledger would look empty even if a record had been queued.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ledger.months().isEmpty()) << "a failed request records nothing";
}

TEST_F(TranscriberTest, UsageIsRecordedForTranscriptionsOnly) {
    test::ProviderServer server(STTProvider::groq);
    const STTModel model{STTProvider::groq, "m", "M"};
    transcriber.testKey(model, key);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].body.find(silentWAV(0.5).toStdString()), std::string::npos);
    EXPECT_EQ(silentWAV(0.5).size(), 16044);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ledger.months().isEmpty()) << "a key test records no usage";

    transcriber.transcribe({audio, {}, std::nullopt}, model, key);
    // A take of 44 bytes has the length of a WAV header and no samples, so it adds 0 seconds but
    // still counts as a request.
    transcriber.transcribe({QByteArray(44, '\0'), {}, std::nullopt}, model, key);
    EXPECT_TRUE(ledger.months().isEmpty()) << "recorded on the main thread, later";
    QCoreApplication::processEvents();
    // 1.0 is the sum of 1 s and 0 s, and 2 the number of transcriptions; the key test left no
    // trace. The entry's name is the provider and the model id, joined by a slash.
    EXPECT_EQ(ledger.totals(UsageLedger::monthKey(QDateTime::currentDateTime())).value("groq/m"),
              (UsageTotals{1.0, 2, 0, 0}));
}

// The key test goes the way of a dictation: one more attempt after a transient failure, none after a
// refusal; no glossary or language travels, and nothing is recorded either way.
TEST_F(TranscriberTest, KeyTestRetriesOnceAfterATransientFailureAndRecordsNothing) {
    test::ProviderServer server(STTProvider::groq);
    // Prompt biasing is on here, so the missing prompt field below comes from the key test's empty
    // glossary and not from the model.
    const STTModel model{STTProvider::groq, "m", "M", 0.04, GlossaryBiasing::prompt};

    server.script({test::ProviderReply::with(503, "busy")});
    transcriber.testKey(model, key);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{600ms});
    const std::string body = server.requests()[1].body;
    EXPECT_NE(body.find(silentWAV(0.5).toStdString()), std::string::npos);
    EXPECT_EQ(body.find("name=\"prompt\""), std::string::npos);
    EXPECT_EQ(body.find("name=\"language\""), std::string::npos);

    server.script({test::ProviderReply::with(401, R"({"error":{"message":"Invalid API Key"}})")});
    try {
        transcriber.testKey(model, key);
        FAIL() << "a refused key must fail";
    } catch (const STTError& error) {
        EXPECT_EQ(error.kind(), STTError::Kind::http);
        EXPECT_EQ(error.status(), 401);
    }
    EXPECT_EQ(server.requests().size(), 3u) << "a refusal is sent once";
    EXPECT_EQ(waits.size(), 1u);

    QCoreApplication::processEvents();
    EXPECT_TRUE(ledger.months().isEmpty()) << "a key test records no usage";
}

TEST_F(TranscriberTest, EchoedKeyNeverReachesTheError) {
    test::ProviderServer server(STTProvider::openai);
    server.script(
        {test::ProviderReply::with(401, R"({"error":{"message":"Incorrect API key provided: key-123."}})")});
    try {
        transcriber.transcribe({audio, {}, std::nullopt}, STTModel{STTProvider::openai, "m", "M"}, key);
        FAIL();
    } catch (const STTError& error) {
        EXPECT_FALSE(error.errorDescription().contains(key));
        EXPECT_TRUE(error.errorDescription().startsWith("401: "));
    }
}

// A key with blanks around it, which a server trims and echoes in its refusal, never reaches the error.
TEST_F(TranscriberTest, KeyEchoedWithoutItsBlanksNeverReachesTheError) {
    for (STTProvider provider : STTProviders::allCases) {
        test::ProviderServer server(provider);
        server.script({test::ProviderReply::rejectingKey()});
        try {
            // One blank before the key and two after it. A search for that exact text would miss
            // the trimmed form in the reply, so the blanking has to look for the trimmed key.
            transcriber.transcribe({audio, {}, std::nullopt}, STTModel{provider, "m", "M"}, " " + key + "  ");
            ADD_FAILURE() << rawValue(provider).toStdString() << ": no error";
        } catch (const STTError& error) {
            EXPECT_EQ(error.status(), 401) << rawValue(provider).toStdString();
            EXPECT_FALSE(error.errorDescription().contains(key)) << error.what();
            EXPECT_TRUE(error.body().contains("[redacted]")) << error.what();
        }
    }
}

TEST(TranscriberTransientTest, Classification) {
    // Worth a second attempt are 408, 429 and the 5xx range, which is tried at both ends: 500 and
    // 599 are in, 600 is out.
    for (int status : {408, 429, 500, 503, 599})
        EXPECT_TRUE(Transcriber::isTransient(STTError::http(status, ""))) << status;
    for (int status : {400, 401, 404, 600, 302})
        EXPECT_FALSE(Transcriber::isTransient(STTError::http(status, ""))) << status;
    EXPECT_FALSE(Transcriber::isTransient(STTError::badResponse()));
    EXPECT_FALSE(Transcriber::isTransient(STTError::missingAPIKey(STTProvider::groq)));
    // Transport failures are told apart by their curl code: a time-out may pass, while a
    // certificate that fails verification would most likely fail again.
    EXPECT_TRUE(Transcriber::isTransient(
        TransportError(TransportError::Kind::transfer, CURLE_OPERATION_TIMEDOUT, {})));
    EXPECT_FALSE(Transcriber::isTransient(
        TransportError(TransportError::Kind::transfer, CURLE_PEER_FAILED_VERIFICATION, {})));
    EXPECT_FALSE(Transcriber::isTransient(std::runtime_error("other")));
}

} // namespace
} // namespace lark
