/*
 * Plays one speech provider's HTTP API for tests. The constructor registers the routes, starts the
 * server and then publishes its base URL in the provider's environment variable, which the
 * destructor unsets. Each POST to the provider's path reaches answer(), which takes the next
 * scripted reply or falls back to a success built from the current transcript. The script and the
 * transcript are shared between the test and the request handlers, so both are touched under the
 * mutex.
 */
#include "tests/support/ProviderServer.h"

#include "kit/net/ServiceAddresses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lark::test {

namespace {

// The constructor and destructor both name their environment variable through this mapping, so the
// one that was set is the one removed.
Service serviceOf(STTProvider provider) {
    switch (provider) {
    case STTProvider::groq:
        return Service::groq;
    case STTProvider::openai:
        return Service::openai;
    case STTProvider::elevenlabs:
        return Service::elevenlabs;
    case STTProvider::deepgram:
        return Service::deepgram;
    }
    return Service::groq;
}

std::string compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

const char* ProviderServer::path(STTProvider provider) {
    switch (provider) {
    case STTProvider::groq:
        return "/openai/v1/audio/transcriptions";
    case STTProvider::openai:
        return "/v1/audio/transcriptions";
    case STTProvider::elevenlabs:
        return "/v1/speech-to-text";
    case STTProvider::deepgram:
        return "/v1/listen";
    }
    return "/";
}

// Building the body through QJsonObject escapes the transcript, so a text with quotes or line
// breaks still gives valid JSON.
std::string ProviderServer::successBody(STTProvider provider, const std::string& transcript) {
    const QString text = QString::fromStdString(transcript);
    switch (provider) {
    case STTProvider::groq:
        return compact({{"text", text}, {"x_groq", QJsonObject{{"id", "req_01"}}}});
    case STTProvider::openai:
        return compact({{"text", text}});
    case STTProvider::elevenlabs:
        return compact({{"language_code", "eng"},
                        {"language_probability", 0.98},
                        {"text", text},
                        {"words", QJsonArray{}}});
    case STTProvider::deepgram: {
        // Nested from the inside out: the transcript ends up at
        // results.channels[0].alternatives[0].transcript.
        const QJsonObject alternative{{"transcript", text}, {"confidence", 0.99}, {"words", QJsonArray{}}};
        const QJsonObject channel{{"alternatives", QJsonArray{alternative}}};
        const QJsonObject results{{"channels", QJsonArray{channel}}};
        return compact(
            {{"metadata", QJsonObject{{"request_id", "4f1c"}, {"channels", 1}}}, {"results", results}});
    }
    }
    return {};
}

ProviderServer::ProviderServer(STTProvider provider)
    : provider_(provider)
    , path_(path(provider)) {
    server_.post(path_, [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    });
    // A separate target for scripted redirects: a client that follows one shows up in
    // redirected(), not in requests().
    server_.post("/elsewhere", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    server_.start();
    qputenv(ServiceAddresses::environmentVariable(serviceOf(provider_)).constData(), baseURL().toUtf8());
}

ProviderServer::~ProviderServer() {
    qunsetenv(ServiceAddresses::environmentVariable(serviceOf(provider_)).constData());
}

void ProviderServer::script(std::vector<ProviderReply> replies) {
    std::lock_guard lock(mutex_);
    // Replaces whatever is left of an earlier script instead of adding to it.
    script_.assign(replies.begin(), replies.end());
}

void ProviderServer::setTranscript(const std::string& text) {
    std::lock_guard lock(mutex_);
    transcript_ = text;
}

std::string ProviderServer::keyOf(const httplib::Request& request) const {
    switch (provider_) {
    case STTProvider::groq:
    case STTProvider::openai:
        return credential(request.headers, "Authorization", "Bearer ");
    case STTProvider::elevenlabs:
        return credential(request.headers, "xi-api-key");
    case STTProvider::deepgram:
        return credential(request.headers, "Authorization", "Token ");
    }
    return {};
}

void ProviderServer::answer(const httplib::Request& request, httplib::Response& response) {
    ProviderReply reply;
    {
        std::lock_guard lock(mutex_);
        if (!script_.empty()) {
            reply = script_.front();
            script_.pop_front();
        }
        // An exhausted script leaves the default reply, status 200 with no body, and so becomes a
        // success. A scripted 500 with no body stays empty.
        if (reply.body.empty() && reply.status == 200) reply.body = successBody(provider_, transcript_);
    }
    // Overwrites any scripted body but keeps the scripted status, 401 for rejectingKey().
    if (reply.echoKey) {
        const QString message = "Incorrect API key provided: " + QString::fromStdString(keyOf(request)) + ".";
        reply.body = compact({{"error", QJsonObject{{"message", message}, {"code", "invalid_api_key"}}}});
    }
    // Waits outside the lock, so the test can still call script() or setTranscript() meanwhile.
    // The body is already chosen by then, so a later transcript doesn't change a held answer.
    if (reply.held) server_.hold();
    if (reply.stall) {
        server_.stall();
        return;
    }
    response.status = reply.status;
    if (!reply.location.empty()) response.set_header("Location", reply.location);
    response.set_content(reply.body, "application/json");
}

} // namespace lark::test
