/*
 * Plays one provider's cleanup API on a loopback server, with the provider chosen at construction
 * fixing the path, the header checks and the JSON shapes. A request is first checked for its wire
 * format, then decoded into plain fields and passed to the current responder, whose answer is
 * encoded in the same provider's form. The responder is the state shared between the test, which
 * may replace it at any time, and the request handler, so a mutex guards it. The constructor
 * points the provider's environment variable at the server and the destructor puts it back, so
 * nested servers for one provider must end in reverse order of creation.
 */
#include "tests/support/CleanupProviderServer.h"

#include "kit/net/ServiceAddresses.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lark::test {

namespace {

Service serviceOf(CleanupModel::Provider provider) {
    switch (provider) {
    case CleanupModel::Provider::anthropic:
        return Service::anthropic;
    case CleanupModel::Provider::groq:
        return Service::groq;
    case CleanupModel::Provider::openai:
        return Service::openai;
    }
    return Service::anthropic;
}

// Takes the text from the first `open` to the last `close`, so a closing tag inside the transcript
// does not cut it short. For "<transcript>\nhi\n</transcript>" the opening is 13 characters and
// the close is found at 15, which leaves the 2 characters "hi". When a tag is missing, or the two
// would share their newline, the text comes back whole.
QString between(const QString& text, const QString& open, const QString& close) {
    const qsizetype start = text.indexOf(open);
    const qsizetype end = text.lastIndexOf(close);
    if (start < 0 || end < start + open.size()) return text;
    return text.mid(start + open.size(), end - start - open.size());
}

std::string compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Reads both wire forms without knowing the provider. A body that does not parse becomes an empty
// object, so model, system and transcript come out empty instead of failing.
CleanupRequest decode(const RecordedRequest& raw) {
    CleanupRequest request{
        raw, QJsonDocument::fromJson(QByteArray::fromStdString(raw.body)).object(), {}, {}, {}, {}};
    request.model = request.body.value("model").toString();
    request.system = request.body.value("system").toString();
    // The x-api-key header wins when it is there; otherwise the key is what follows "Bearer " in
    // Authorization.
    request.key = QString::fromStdString(raw.hasHeader("x-api-key")
                                             ? credential(raw.headers, "x-api-key")
                                             : credential(raw.headers, "Authorization", "Bearer "));
    // Chat-completions requests carry the system prompt as a message, which replaces the top-level
    // one read above. With several messages of one role the last one wins, and content that is not
    // a plain string reads as empty.
    for (const QJsonValue message : request.body.value("messages").toArray()) {
        const QString role = message.toObject().value("role").toString();
        const QString content = message.toObject().value("content").toString();
        if (role == u"system") request.system = content;
        if (role == u"user") request.transcript = between(content, "<transcript>\n", "\n</transcript>");
    }
    return request;
}

} // namespace

CleanupAnswer CleanupAnswer::reply(const QString& text, qint64 inputTokens, qint64 outputTokens) {
    CleanupAnswer answer;
    answer.text = text;
    answer.usage = std::pair{inputTokens, outputTokens};
    return answer;
}

CleanupAnswer CleanupAnswer::replyWithoutUsage(const QString& text) {
    CleanupAnswer answer;
    answer.text = text;
    // A new answer already holds the default counts of 120 and 30, so they have to be cleared for
    // the reply to leave out its usage.
    answer.usage.reset();
    return answer;
}

// Leaves `text` unset, which is what makes replyBody send these bytes untouched, whatever the
// status.
CleanupAnswer CleanupAnswer::error(int status, const QByteArray& body) {
    CleanupAnswer answer;
    answer.status = status;
    answer.rawBody = body;
    return answer;
}

// Both forms are a 404, but the Anthropic one wraps the error in an object with its own type,
// while the chat-completions one carries a `code` beside the message.
CleanupAnswer CleanupAnswer::gone(CleanupModel::Provider provider, const QString& modelID) {
    if (provider == CleanupModel::Provider::anthropic)
        return error(404, QJsonDocument(QJsonObject{{"type", "error"},
                                                    {"error", QJsonObject{{"type", "not_found_error"},
                                                                          {"message", "model: " + modelID}}}})
                              .toJson(QJsonDocument::Compact));
    return error(404,
                 QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", "The model `" + modelID +
                                                                                 "` does not exist or you "
                                                                                 "do not have access to it."},
                                                                 {"type", "invalid_request_error"},
                                                                 {"param", QJsonValue::Null},
                                                                 {"code", "model_not_found"}}}})
                     .toJson(QJsonDocument::Compact));
}

// Takes no provider: the body has the chat-completions shape whichever server sends it.
CleanupAnswer CleanupAnswer::rejectingKey(const QString& key) {
    return error(
        401, QJsonDocument(
                 QJsonObject{{"error", QJsonObject{{"message", "Incorrect API key provided: " + key + "."},
                                                   {"type", "invalid_request_error"},
                                                   {"code", "invalid_api_key"}}}})
                 .toJson(QJsonDocument::Compact));
}

CleanupAnswer CleanupAnswer::stalled() {
    CleanupAnswer answer;
    answer.stall = true;
    return answer;
}

CleanupProviderServer::CleanupProviderServer(CleanupModel::Provider provider)
    : provider_(provider)
    , environmentVariable_(ServiceAddresses::environmentVariable(serviceOf(provider)))
    , responder_([](const CleanupRequest& request) { return CleanupAnswer::reply(request.transcript); }) {
    // The route has to be in place before the server starts. The handler runs on the server's
    // side, so what it shares with the test needs the mutex.
    server_.post(path(), [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    server_.start();
    // Keeps an unset variable apart from one set to an empty value, so that the destructor can
    // restore either exactly.
    if (qEnvironmentVariableIsSet(environmentVariable_.constData()))
        previousAddress_ = qgetenv(environmentVariable_.constData());
    qputenv(environmentVariable_.constData(), server_.baseURL().toUtf8());
}

// Runs before the members are destroyed, so the variable stops naming this server while the server
// still exists.
CleanupProviderServer::~CleanupProviderServer() {
    if (previousAddress_)
        qputenv(environmentVariable_.constData(), *previousAddress_);
    else
        qunsetenv(environmentVariable_.constData());
}

std::string CleanupProviderServer::path() const {
    switch (provider_) {
    case CleanupModel::Provider::anthropic:
        return "/v1/messages";
    case CleanupModel::Provider::groq:
        return "/openai/v1/chat/completions";
    case CleanupModel::Provider::openai:
        return "/v1/chat/completions";
    }
    return {};
}

// A request that has already copied the old responder still finishes with it; later ones get the
// new one.
void CleanupProviderServer::respond(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<CleanupRequest> CleanupProviderServer::requests() const {
    std::vector<CleanupRequest> decoded;
    for (const RecordedRequest& raw : server_.requests())
        decoded.push_back(decode(raw));
    return decoded;
}

// The provider's own refusal of a request that lacks its headers or its body's required members.
std::optional<CleanupProviderServer::Refusal>
CleanupProviderServer::wireFormatFault(const httplib::Request& request) const {
    const bool anthropic = provider_ == CleanupModel::Provider::anthropic;
    // Builds the error body in the provider's shape: only Anthropic's has the outer "type" member.
    const auto refusal = [anthropic](int status, const char* type, const char* message) {
        if (anthropic)
            return Refusal{status, compact({{"type", "error"},
                                            {"error", QJsonObject{{"type", type}, {"message", message}}}})};
        return Refusal{status, compact({{"error", QJsonObject{{"message", message}, {"type", type}}}})};
    };
    // `rfind` at position 0 is a starts-with test, which a missing header fails as well. The
    // prefix is 7 characters long, so "Bearer " alone is refused and "Bearer k", at 8, passes.
    if (anthropic) {
        if (request.get_header_value("x-api-key").empty())
            return refusal(401, "authentication_error", "x-api-key header is required");
        if (request.get_header_value("anthropic-version") != "2023-06-01")
            return refusal(400, "invalid_request_error", "anthropic-version header is required");
    } else if (request.get_header_value("Authorization").rfind("Bearer ", 0) != 0 ||
               request.get_header_value("Authorization").size() <= 7) {
        return refusal(401, "invalid_request_error", "Invalid API Key");
    }
    // An exact comparison: a value with a charset parameter after it is refused too.
    if (request.get_header_value("Content-Type") != "application/json")
        return refusal(400, "invalid_request_error", "Content-Type must be application/json");
    // Text that is not JSON, or whose top level is an array, gives an empty object here and is
    // refused by the isObject test below.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body));
    const QJsonObject body = document.object();
    if (!document.isObject() || !body.value("model").isString() || !body.value("messages").isArray())
        return refusal(400, "invalid_request_error", "model and messages are required");
    // Required by the Messages API only; a chat-completions request may leave it out.
    if (anthropic && !body.value("max_tokens").isDouble())
        return refusal(400, "invalid_request_error", "max_tokens: Field required");
    return std::nullopt;
}

// The model is the one the request named, so a reply names the model that was asked for.
std::string CleanupProviderServer::replyBody(const CleanupAnswer& answer, const QString& model) const {
    if (!answer.text) return answer.rawBody.toStdString();
    QJsonObject body;
    if (provider_ == CleanupModel::Provider::anthropic) {
        body = {{"id", "msg_loopback"},
                {"type", "message"},
                {"role", "assistant"},
                {"model", model},
                {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", *answer.text}}}},
                {"stop_reason", "end_turn"}};
        if (answer.usage)
            body.insert("usage", QJsonObject{{"input_tokens", answer.usage->first},
                                             {"output_tokens", answer.usage->second}});
    } else {
        body = {{"id", "chatcmpl-loopback"},
                {"object", "chat.completion"},
                {"model", model},
                {"choices", QJsonArray{QJsonObject{
                                {"index", 0},
                                {"message", QJsonObject{{"role", "assistant"}, {"content", *answer.text}}},
                                {"finish_reason", "stop"}}}}};
        // The total is derived from the two counts: 120 and 30 give 150.
        if (answer.usage)
            body.insert("usage", QJsonObject{{"prompt_tokens", answer.usage->first},
                                             {"completion_tokens", answer.usage->second},
                                             {"total_tokens", answer.usage->first + answer.usage->second}});
    }
    return compact(body);
}

// A request with a format fault is answered here and never reaches the responder, so responders
// can rely on a model and a messages array being there.
void CleanupProviderServer::handle(const httplib::Request& request, httplib::Response& response) {
    if (const std::optional<Refusal> refusal = wireFormatFault(request)) {
        response.status = refusal->status;
        response.set_content(refusal->body, "application/json");
        return;
    }
    const CleanupRequest current =
        decode({request.method, request.target, request.path, request.body, request.headers});
    // Copied under the lock and called outside it: a responder may then call respond() itself
    // without deadlocking, and a slow one does not hold up the test.
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        responder = responder_;
    }
    const CleanupAnswer answer = responder(current);
    // Tested before anything is written to the response, so the status and text of a stalled
    // answer are not used.
    if (answer.stall) {
        server_.stall();
        return;
    }
    response.status = answer.status;
    response.set_content(replyBody(answer, current.model), "application/json");
}

} // namespace lark::test
