/*
 * Pins the exact sentences FailureTexts gives for failed transcriptions, failed key tests, banners
 * and timing lines. Small factories build the errors, and tables pair each one with a provider,
 * the connectivity where it counts, and the expected text. The rows share no state, so their order
 * is free. The checks compare whole strings, so a change of wording in FailureTexts needs the same
 * change here.
 */
#include "app/controller/FailureTexts.h"

#include "kit/net/TransportError.h"
#include "kit/transcription/STTError.h"
#include "tests/support/QtPrinters.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <memory>

namespace lark {
namespace {

using Kind = TransportError::Kind;

// The body holds the word "nope" so that the key test below can prove the provider's answer stays
// out of the text shown.
std::shared_ptr<const std::exception> http(int status) {
    return std::make_shared<STTError>(STTError::http(status, "{\"error\":\"nope\"}"));
}
std::shared_ptr<const std::exception> transfer(CURLcode code) {
    // For this kind the second argument is the curl code. The message is the same for every code,
    // so the differing sentences expected below can't come from it.
    return std::make_shared<TransportError>(Kind::transfer, int(code), "curl says no");
}
std::shared_ptr<const std::exception> transport(Kind kind) {
    return std::make_shared<TransportError>(kind, 0, "refused here");
}

// The pointer to the base class lets one table hold STTError, TransportError and
// std::runtime_error. Each object keeps its own type behind it, which friendlyError has to tell
// from the exception it is given.
struct Case {
    const char* name;
    std::shared_ptr<const std::exception> error;
    STTProvider provider;
    Connectivity connectivity;
    QString expected;
};

// An HTTP status means the provider did answer, so 503 reads "having problems" even when offline.
// For curl failures connectivity comes first: the timeout that reads "OpenAI took too long to
// answer" when connected becomes "No internet connection" when offline. An invalid request isn't
// blamed on the network: offline it still says "Couldn't reach OpenAI".
TEST(FailureTextsTest, EveryErrorGivesItsSentence) {
    const auto connected = Connectivity::connected;
    // Unknown must read like connected: only notConnected may lead to "No internet connection".
    const auto unknown = Connectivity::unknown;
    const auto offline = Connectivity::notConnected;
    // Edge rows fix the ranges: 500 and 599 are server trouble, while 600 falls to "refused the
    // recording" along with 400 and 404. The missing-key row passes groq but its error names
    // deepgram, and the error's provider must win. The last row expects an exception of another
    // type to show its own message, non-ASCII letters included, even offline.
    const Case cases[] = {
        {"401", http(401), STTProvider::groq, connected,
         "Groq didn't accept the API key (check Settings → Models)"},
        {"403", http(403), STTProvider::openai, connected,
         "OpenAI didn't accept the API key (check Settings → Models)"},
        {"408", http(408), STTProvider::elevenlabs, connected, "ElevenLabs took too long to answer"},
        {"429", http(429), STTProvider::deepgram, connected, "Deepgram is busy right now"},
        {"500", http(500), STTProvider::groq, connected, "Groq is having problems (error 500)"},
        {"503", http(503), STTProvider::deepgram, connected, "Deepgram is having problems (error 503)"},
        {"599", http(599), STTProvider::openai, connected, "OpenAI is having problems (error 599)"},
        {"404", http(404), STTProvider::groq, connected, "Groq refused the recording (error 404)"},
        {"600", http(600), STTProvider::groq, connected, "Groq refused the recording (error 600)"},
        {"400", http(400), STTProvider::elevenlabs, connected,
         "ElevenLabs refused the recording (error 400)"},
        {"http while offline", http(503), STTProvider::groq, offline, "Groq is having problems (error 503)"},
        {"missing key", std::make_shared<STTError>(STTError::missingAPIKey(STTProvider::deepgram)),
         STTProvider::groq, connected, "No API key for Deepgram. Add one in Settings → Models."},
        {"bad response", std::make_shared<STTError>(STTError::badResponse()), STTProvider::groq, connected,
         "Unexpected response from the transcription service."},
        {"timed out", transfer(CURLE_OPERATION_TIMEDOUT), STTProvider::openai, connected,
         "OpenAI took too long to answer"},
        {"send error", transfer(CURLE_SEND_ERROR), STTProvider::groq, connected, "The connection dropped"},
        {"receive error", transfer(CURLE_RECV_ERROR), STTProvider::groq, unknown, "The connection dropped"},
        {"got nothing", transfer(CURLE_GOT_NOTHING), STTProvider::groq, connected, "The connection dropped"},
        {"partial file", transfer(CURLE_PARTIAL_FILE), STTProvider::groq, connected,
         "The connection dropped"},
        {"cannot connect", transfer(CURLE_COULDNT_CONNECT), STTProvider::deepgram, connected,
         "Couldn't reach Deepgram"},
        {"cannot find host", transfer(CURLE_COULDNT_RESOLVE_HOST), STTProvider::elevenlabs, unknown,
         "Couldn't reach ElevenLabs"},
        {"secure connection failed", transfer(CURLE_SSL_CONNECT_ERROR), STTProvider::groq, connected,
         "Couldn't reach Groq"},
        {"certificate", transfer(CURLE_PEER_FAILED_VERIFICATION), STTProvider::groq, connected,
         "Couldn't reach Groq"},
        {"cannot find host while offline", transfer(CURLE_COULDNT_RESOLVE_HOST), STTProvider::groq, offline,
         "No internet connection"},
        {"timed out while offline", transfer(CURLE_OPERATION_TIMEDOUT), STTProvider::groq, offline,
         "No internet connection"},
        {"insecure address", transport(Kind::insecureURL), STTProvider::groq, connected,
         "Couldn't reach Groq"},
        {"invalid request", transport(Kind::invalidRequest), STTProvider::openai, offline,
         "Couldn't reach OpenAI"},
        {"response too large", transport(Kind::responseTooLarge), STTProvider::groq, connected,
         "Couldn't reach Groq"},
        {"cancelled", transport(Kind::cancelled), STTProvider::groq, connected, "Couldn't reach Groq"},
        {"anything else", std::make_shared<std::runtime_error>("Sound server gone — é"), STTProvider::groq,
         offline, "Sound server gone — é"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureTexts::friendlyError(*c.error, c.provider, c.connectivity), c.expected) << c.name;
}

// A key test's failure is told as what it means for the key; the provider's body never shows.
TEST(FailureTextsTest, AKeyTestsFailureSaysWhatItMeansForTheKey) {
    // No connectivity column here: keyTestError takes just the error and the provider. An HTTP 408
    // and a curl timeout both say "took too long to answer", but the first advises trying again
    // and the second checking the connection.
    const struct {
        const char* name;
        std::shared_ptr<const std::exception> error;
        STTProvider provider;
        QString expected;
    } cases[] = {
        {"401", http(401), STTProvider::groq, "Groq refused this key — check that you copied all of it"},
        {"403", http(403), STTProvider::openai, "OpenAI refused this key — check that you copied all of it"},
        {"408", http(408), STTProvider::groq, "Groq took too long to answer — try again"},
        {"429", http(429), STTProvider::groq, "Groq is busy — try again in a minute"},
        {"500", http(500), STTProvider::deepgram,
         "Deepgram is having problems (error 500) — try again in a few minutes"},
        {"404", http(404), STTProvider::elevenlabs, "ElevenLabs couldn't check this key (error 404)"},
        {"timed out", transfer(CURLE_OPERATION_TIMEDOUT), STTProvider::groq,
         "Groq took too long to answer — check your connection"},
        {"cannot connect", transfer(CURLE_COULDNT_CONNECT), STTProvider::groq,
         "Can't reach Groq — check your connection"},
        {"bad response", std::make_shared<STTError>(STTError::badResponse()), STTProvider::groq,
         "Unexpected response from the transcription service."},
    };
    for (const auto& c : cases) {
        const QString text = FailureTexts::keyTestError(*c.error, c.provider);
        EXPECT_EQ(text, c.expected) << c.name;
        // Holds the rule apart from the wording: a provider's body that slips into a rewritten
        // expected text still fails here.
        EXPECT_FALSE(text.contains("nope")) << c.name;
    }
}

// The failure may come with or without its own full stop. "Groq is busy right now" gains one,
// "Unexpected response from the transcription service." keeps its one, so "service.." can't come
// out.
TEST(FailureTextsTest, ABannerHasOneFullStopAfterTheFailure) {
    const QString kept =
        QStringLiteral("Your dictation is saved and will be retried after the next dictation "
                       "that works.");
    // Ends in a space because both rows that use it add another sentence.
    const QString held = QStringLiteral("Your dictation couldn't be saved: free some disk space and keep "
                                        "Wordlark open. ");
    struct BannerCase {
        const char* name;
        QString banner;
        QString expected;
    };
    // A last argument of false picks the wording for a dictation that couldn't be saved; without
    // it the dictation counts as saved. The wait is a ready phrase, "5 seconds" or "a minute", put
    // in as it comes.
    const BannerCase cases[] = {
        {"next pass", FailureTexts::forNextPass("Groq is busy right now"), "Groq is busy right now. " + kept},
        {"next pass, a sentence of its own",
         FailureTexts::forNextPass("Unexpected response from the transcription service."),
         "Unexpected response from the transcription service. " + kept},
        {"retrying", FailureTexts::retryingIn("Groq is busy right now", "5 seconds"),
         "Groq is busy right now. Your dictation is saved; trying again in 5 seconds."},
        {"retrying, a sentence of its own",
         FailureTexts::retryingIn("Unexpected response from the transcription service.", "a minute"),
         "Unexpected response from the transcription service. Your dictation is saved; trying again in a "
         "minute."},
        {"next pass, not saved", FailureTexts::forNextPass("Groq is busy right now.", false),
         "Groq is busy right now. " + held + "It will be retried after the next dictation that works."},
        {"retrying, not saved", FailureTexts::retryingIn("Groq is busy right now", "15 seconds", false),
         "Groq is busy right now. " + held + "Trying again in 15 seconds."},
    };
    for (const BannerCase& c : cases)
        EXPECT_EQ(c.banner, c.expected) << c.name;
}

TEST(FailureTextsTest, TimingHasTwoDecimals) {
    EXPECT_EQ(FailureTexts::timingText(1.237, 0.081), "timing=[stt 1.24s pipeline 0.08s]");
    // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the tie goes to the even
    // digit, 0.12. A whole number still gets its two decimals.
    EXPECT_EQ(FailureTexts::timingText(0.125, 12), "timing=[stt 0.12s pipeline 12.00s]");
}

} // namespace
} // namespace lark
