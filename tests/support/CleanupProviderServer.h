#pragma once

#include "kit/models/CleanupModel.h"
#include "tests/support/LoopbackServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lark::test {

// One cleanup request as a provider's server decoded it.
struct CleanupRequest {
    RecordedRequest raw;
    QJsonObject body;
    QString model;
    QString system;     // the system prompt, from either wire form
    QString transcript; // the user message between its transcript tags
    QString key;        // from the provider's key header, blanks trimmed as servers do
};

// What the server does with one request.
struct CleanupAnswer {
    int status = 200;
    std::optional<QString> text; // a reply in the provider's format
    std::optional<std::pair<qint64, qint64>> usage{std::pair<qint64, qint64>{120, 30}};
    QByteArray rawBody; // sent as it is when there is no text
    bool stall = false; // accept the request and never answer

    static CleanupAnswer reply(const QString& text, qint64 inputTokens = 120, qint64 outputTokens = 30);
    static CleanupAnswer replyWithoutUsage(const QString& text);
    static CleanupAnswer error(int status, const QByteArray& body);
    // A body of the test's own making, e.g. a malformed reply.
    static CleanupAnswer raw(int status, const QByteArray& body) { return error(status, body); }
    // The answer the provider gives for a model it no longer serves.
    static CleanupAnswer gone(CleanupModel::Provider provider, const QString& modelID);
    static CleanupAnswer stalled();
    // The refusal of a key that quotes the key back.
    static CleanupAnswer rejectingKey(const QString& key);
};

// The cleanup API of one provider on loopback, speaking its wire format: the Anthropic Messages API
// (POST /v1/messages, "x-api-key" and "anthropic-version" headers), or the chat-completions API of Groq
// (POST /openai/v1/chat/completions) and OpenAI (POST /v1/chat/completions) with a bearer key. Requests
// without the provider's headers or with a body that is not a request of its form get the provider's
// 401 or 400 answer. While it lives, the process's address of the provider points at it.
class CleanupProviderServer {
public:
    using Responder = std::function<CleanupAnswer(const CleanupRequest&)>;

    explicit CleanupProviderServer(CleanupModel::Provider provider);
    ~CleanupProviderServer();

    // Replaces the default, which echoes the transcript unchanged.
    void respond(Responder responder);

    std::vector<CleanupRequest> requests() const;

private:
    struct Refusal {
        int status;
        std::string body;
    };

    // The path the provider serves.
    std::string path() const;
    void handle(const httplib::Request& request, httplib::Response& response);
    std::optional<Refusal> wireFormatFault(const httplib::Request& request) const;
    std::string replyBody(const CleanupAnswer& answer, const QString& model) const;

    CleanupModel::Provider provider_;
    LoopbackServer server_;
    QByteArray environmentVariable_;
    std::optional<QByteArray> previousAddress_;
    mutable std::mutex mutex_;
    Responder responder_;
};

} // namespace lark::test
