#pragma once

#include "kit/cleanup/DeleteOnlyGuard.h"
#include "kit/models/CleanupModel.h"
#include "kit/net/HttpClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>

namespace lark {

class UsageLedger;

// Removes false starts from one paragraph with a small language model: the Anthropic Messages API, or
// the chat-completions API of Groq and OpenAI. One request per call, no retries and no fallbacks (those
// are the pipeline's). The model may only delete words: a reply the delete-only guard rejects is
// thrown away. Runs on a worker thread.
namespace CleanupLLM {

// The one configuration every cleanup request uses: a call waits at most idleTimeout for data and
// totalTimeout for the whole exchange, because the user is waiting for the text.
struct Session {
    HttpClient* client = nullptr;
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(12)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(20)};
};
// The process's session, on the shared HTTP client.
const Session& session();

// When a model's options name no limit.
constexpr qint64 defaultMaxTokens = 2048;

struct Result {
    QString text; // the paragraph unchanged when the guard rejected the reply
    bool guardAccepted = false;
};

// What one provider call returned.
struct Reply {
    QString text;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    bool hadUsage = false; // the response carried a usage object
};

const QString& systemPrompt();
// The paragraph wrapped in transcript tags.
QString userMessage(const QString& text);
QJsonObject requestBody(const QString& text, const CleanupModel& model);

// Throws STTError (HTTP status outside 2xx with the body's start, or an undecodable reply) and
// TransportError. The key never appears in an error.
Reply callAnthropic(const QString& text, const CleanupModel& model, const QString& key,
                    const Session& session);
// `baseURL` ends before "/chat/completions".
Reply callChatCompletions(const QString& text, const CleanupModel& model, const QString& key,
                          const QString& baseURL, const Session& session);
// The body of a 2xx response.
QByteArray send(const HttpRequest& request, const QString& key, const Session& session);

// The reply without surrounding white space and transcript tags.
QString unwrapReply(const QString& reply);

// Sends the paragraph, records the call's tokens in `ledger` (on the main thread, not waited for;
// nothing when the response had no usage or `ledger` is null), and lets the guard judge the reply.
// Throws what the provider call throws.
Result removeFalseStarts(const QString& text, const CleanupModel& model, const QString& key,
                         UsageLedger* ledger, const Session& session = CleanupLLM::session());

} // namespace CleanupLLM
} // namespace lark
