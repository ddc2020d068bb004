/*
 * Sends one paragraph to a language model and accepts the answer only if the delete-only guard
 * does. removeFalseStarts picks the provider call, which builds the body with requestBody, posts
 * it through send and decodes the reply into the common Reply form. Back in removeFalseStarts,
 * token counts go to the ledger, the reply loses its tags, and the guard chooses between the
 * cleaned text and the original. Transport, status and decoding failures leave as exceptions; a
 * rejected reply is an ordinary result with guardAccepted false.
 */
#include "kit/cleanup/CleanupLLM.h"

#include "kit/net/ServiceAddresses.h"
#include "kit/platform/MainThread.h"
#include "kit/storage/JsonCoding.h"
#include "kit/storage/UsageLedger.h"
#include "kit/text/Trimming.h"
#include "kit/transcription/STTError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace lark::CleanupLLM {

namespace {

// A service without an address becomes a TransportError here, before a request is built, so
// callers handle it like any other failed exchange.
QString baseURL(Service service) {
    const std::optional<QString> base = ServiceAddresses::baseURL(service);
    if (!base)
        throw TransportError(TransportError::Kind::invalidRequest, 0,
                             QStringLiteral("No address for the service."));
    return *base;
}

// Groq serves the OpenAI-style API under an extra path segment. Every other provider value gets
// the OpenAI address, so Anthropic has to be branched off before this, as removeFalseStarts does.
QString chatBaseURL(CleanupModel::Provider provider) {
    if (provider == CleanupModel::Provider::groq)
        return baseURL(Service::groq) + QStringLiteral("/openai/v1");
    return baseURL(Service::openai) + QStringLiteral("/v1");
}

// Adds no credentials: the two APIs expect the key in different headers, so each caller adds its
// own.
HttpRequest jsonPost(const QString& url, const QJsonObject& body, const Session& session) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(url);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.idleTimeout = session.idleTimeout;
    request.totalTimeout = session.totalTimeout;
    request.addHeader("Content-Type", "application/json");
    return request;
}

// A body that parses but holds an array at the top is refused as well, so the decoders can look up
// members straight away.
QJsonObject decodeObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) throw STTError::badResponse();
    return document.object();
}

// An optional integer member: absent or null is 0, any other non-integer fails the decode.
qint64 optionalCount(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return 0;
    const std::optional<qint64> count = JsonCoding::decodeInteger(value);
    if (!count) throw STTError::badResponse();
    return *count;
}

// The usage object, when the response has one; any other value fails the decode.
std::optional<QJsonObject> optionalUsage(const QJsonObject& response) {
    const QJsonValue usage = response.value("usage");
    if (usage.isUndefined() || usage.isNull()) return std::nullopt;
    if (!usage.isObject()) throw STTError::badResponse();
    return usage.toObject();
}

// The answer is the first block of type "text". Blocks of other types may stand before or after
// it: a "thinking" block, then texts "a" and "b", give "a". A reply without a text block,
// including an empty content array, throws.
Reply decodeMessages(const QByteArray& body) {
    const QJsonObject response = decodeObject(body);
    const QJsonValue content = response.value("content");
    if (!content.isArray()) throw STTError::badResponse();
    std::optional<QString> text;
    for (const QJsonValue block : content.toArray()) {
        const QJsonValue type = block.toObject().value("type");
        // toObject gives an empty object for a block that is not one, so the lookup above is
        // harmless and the refusal happens here. The check runs for every block, also after the
        // text was found.
        if (!block.isObject() || !type.isString()) throw STTError::badResponse();
        const QJsonValue blockText = block.toObject().value("text");
        // A block of another type may lack the text member or hold null there, but a number or an
        // object fails the whole reply. Only the text block that is used must have a string, which
        // the next test demands.
        if (!blockText.isUndefined() && !blockText.isNull() && !blockText.isString())
            throw STTError::badResponse();
        if (!text && type.toString() == u"text") {
            if (!blockText.isString()) throw STTError::badResponse();
            text = blockText.toString();
        }
    }
    if (!text) throw STTError::badResponse();
    Reply reply{*text};
    if (const std::optional<QJsonObject> usage = optionalUsage(response)) {
        // Set even if both counts turn out to be 0, so that a reported zero stays distinct from a
        // reply without usage.
        reply.hadUsage = true;
        reply.inputTokens = optionalCount(*usage, "input_tokens");
        reply.outputTokens = optionalCount(*usage, "output_tokens");
    }
    return reply;
}

// Only the first choice is returned, yet each one must hold a string: a null content in the second
// choice fails the reply.
Reply decodeChat(const QByteArray& body) {
    const QJsonObject response = decodeObject(body);
    const QJsonValue choices = response.value("choices");
    if (!choices.isArray()) throw STTError::badResponse();
    QStringList contents;
    for (const QJsonValue choice : choices.toArray()) {
        // A missing or mistyped step in this chain yields an empty object and finally an undefined
        // value, so the one string test below covers them all.
        const QJsonValue content = choice.toObject().value("message").toObject().value("content");
        if (!content.isString()) throw STTError::badResponse();
        contents.append(content.toString());
    }
    if (contents.isEmpty()) throw STTError::badResponse();
    Reply reply{contents.first()};
    if (const std::optional<QJsonObject> usage = optionalUsage(response)) {
        reply.hadUsage = true;
        // This API names its counts differently from the Messages API; both end up in the same
        // Reply fields.
        reply.inputTokens = optionalCount(*usage, "prompt_tokens");
        reply.outputTokens = optionalCount(*usage, "completion_tokens");
    }
    return reply;
}

} // namespace

const Session& session() {
    // A function-local static is set up once, even when several worker threads arrive together,
    // and the reference stays valid until the process exits.
    static const Session shared{&HttpClient::shared()};
    return shared;
}

QString userMessage(const QString& text) {
    // The system prompt names these exact tags as the limits of the text to clean, and unwrapReply
    // removes the same two from the answer. A change to the tags has to be made in all three
    // places.
    return QStringLiteral("<transcript>\n") + text + QStringLiteral("\n</transcript>");
}

// The two branches carry the same content in different shapes. The Messages API takes the system
// prompt as a member of its own and nests the effort in output_config; the chat API takes the
// prompt as the first message and the effort as a flat reasoning_effort.
QJsonObject requestBody(const QString& text, const CleanupModel& model) {
    const RequestOptions& options = model.request;
    const qint64 maxTokens = options.maxTokens.value_or(defaultMaxTokens);
    QJsonObject body{{"model", model.modelID}};
    if (model.provider == CleanupModel::Provider::anthropic) {
        body.insert("max_tokens", maxTokens);
        body.insert("system", systemPrompt());
        body.insert("messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", userMessage(text)}}});
        if (options.effort) body.insert("output_config", QJsonObject{{"effort", *options.effort}});
    } else {
        // The name of the limit member can be set per model because chat models do not all accept
        // the same one; "max_tokens" is used when the options name none.
        body.insert(options.maxTokensField.value_or(QStringLiteral("max_tokens")), maxTokens);
        body.insert("messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", systemPrompt()}},
                                           QJsonObject{{"role", "user"}, {"content", userMessage(text)}}});
        if (options.reasoningEffort) body.insert("reasoning_effort", *options.reasoningEffort);
    }
    // Sent only when the options set it, so otherwise the provider's own default applies.
    if (options.temperature) body.insert("temperature", *options.temperature);
    return body;
}

QByteArray send(const HttpRequest& request, const QString& key, const Session& session) {
    // A session built without a client works too and falls back to the shared one.
    HttpClient& client = session.client ? *session.client : HttpClient::shared();
    const HttpResponse response = client.send(request);
    // A reply outside 2xx never reaches the decoders. The key is needed only for this error, since
    // the request already carries it in a header.
    if (!response.isSuccess()) throw STTError::http(response.status, response.body, key);
    return response.body;
}

Reply callAnthropic(const QString& text, const CleanupModel& model, const QString& key,
                    const Session& session) {
    HttpRequest request = jsonPost(baseURL(Service::anthropic) + QStringLiteral("/v1/messages"),
                                   requestBody(text, model), session);
    request.addHeader("x-api-key", key.toUtf8());
    // The Messages API requires a version header, which fixes the request and response format that
    // requestBody and decodeMessages rely on.
    request.addHeader("anthropic-version", "2023-06-01");
    return decodeMessages(send(request, key, session));
}

// The address is a parameter, so one function serves both chat providers; inside it the name hides
// the helper baseURL.
Reply callChatCompletions(const QString& text, const CleanupModel& model, const QString& key,
                          const QString& baseURL, const Session& session) {
    HttpRequest request =
        jsonPost(baseURL + QStringLiteral("/chat/completions"), requestBody(text, model), session);
    request.addHeader("Authorization", "Bearer " + key.toUtf8());
    return decodeChat(send(request, key, session));
}

// The second trim is needed because the tags usually sit on lines of their own:
// "<transcript>\nHi\n</transcript>" is "\nHi\n" once they are gone, and "Hi" after it. Tags are
// removed wherever they occur, and a reply without them is only trimmed.
QString unwrapReply(const QString& reply) {
    QString text = text::trimWhitespace(reply);
    text.remove(QStringLiteral("<transcript>"));
    text.remove(QStringLiteral("</transcript>"));
    return text::trimWhitespace(text);
}

Result removeFalseStarts(const QString& text, const CleanupModel& model, const QString& key,
                         UsageLedger* ledger, const Session& session) {
    const Reply reply = model.provider == CleanupModel::Provider::anthropic
                            ? callAnthropic(text, model, key, session)
                            : callChatCompletions(text, model, key, chatBaseURL(model.provider), session);
    // The lambda captures copies of the id and the counts because it may run after this function
    // has returned and its reply is gone.
    if (reply.hadUsage && ledger) {
        // Counted before the guard judges: a rejected reply was still paid for.
        postToMainThread(ledger, [ledger, id = model.id(), input = reply.inputTokens,
                                  output = reply.outputTokens] { ledger->recordTokens(id, input, output); });
    }
    const QString output = unwrapReply(reply.text);
    // The guard compares with the paragraph as dictated, so the tags must be off by now. On a
    // refusal the caller gets its own text back unchanged and can tell so from the flag.
    if (!deleteOnlyGuard(text, output)) return Result{text, false};
    return Result{restoreCapitals(text, output), true};
}

} // namespace lark::CleanupLLM
