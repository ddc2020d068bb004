/*
 * Plays one provider's usage interface over HTTP on loopback, and points the process at it through
 * the provider's environment variable. A GET passes through handle(): it is refused if its headers
 * are wrong, waits if its path is held, and then gets the answer the test has set, or a 404. The
 * test and the server's handlers share the answers, the held paths and the waiting count, all
 * under one mutex. The destructor lets waiting requests go and puts the variable back.
 */
#include "tests/support/UsageProviderServer.h"

#include "kit/net/ServiceAddresses.h"

namespace lark::test {

namespace {

Service serviceOf(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::groq:
        return Service::groq;
    case UsageProvider::openai:
        return Service::openai;
    case UsageProvider::elevenlabs:
        return Service::elevenlabs;
    case UsageProvider::deepgram:
        return Service::deepgram;
    case UsageProvider::anthropic:
        return Service::anthropic;
    }
    // Reached only by a value outside the enumerators above.
    return Service::groq;
}

} // namespace

UsageProviderServer::UsageProviderServer(UsageProvider provider)
    : provider_(provider)
    , environmentVariable_(ServiceAddresses::environmentVariable(serviceOf(provider))) {
    // The pattern matches every path, so handle() alone decides what is answered.
    server_.get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    server_.start();
    // The earlier value is saved before it is overwritten. An unset variable leaves
    // previousAddress_ empty, which the destructor tells apart from one set to an empty string.
    if (qEnvironmentVariableIsSet(environmentVariable_.constData()))
        previousAddress_ = qgetenv(environmentVariable_.constData());
    qputenv(environmentVariable_.constData(), server_.baseURL().toUtf8());
}

UsageProviderServer::~UsageProviderServer() {
    // Must come first: the server is destroyed after this body and waits for its handlers, and one
    // still held would never finish.
    release();
    if (previousAddress_)
        qputenv(environmentVariable_.constData(), *previousAddress_);
    else
        qunsetenv(environmentVariable_.constData());
}

void UsageProviderServer::answer(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mutex_);
    // A request already waiting in hold() gets this answer too, because handle() looks answers up
    // only after the wait.
    answers_[path] = {status, std::move(body)};
}

void UsageProviderServer::answerWhen(const std::string& path, const std::string& name,
                                     const std::string& value, int status, std::string body) {
    // Shares the map with plain paths: path "/usage" with name "page" and value "2" is stored
    // under "/usage?page=2". An answer is thus tied to one query item, whatever else the query
    // has.
    answer(path + '?' + name + '=' + value, status, std::move(body));
}

void UsageProviderServer::hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.insert(path);
    // release() leaves the flag true; without this reset, requests held after an earlier release
    // would pass straight through.
    releasing_ = false;
}

void UsageProviderServer::release() {
    {
        std::lock_guard lock(mutex_);
        // Clearing the set lets later requests through, while the flag frees those already
        // waiting. All held paths are released together.
        held_.clear();
        releasing_ = true;
    }
    // Notified after the lock is given up, so that woken handlers need not wait for this thread.
    released_.notify_all();
}

int UsageProviderServer::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

std::vector<std::string> UsageProviderServer::paths() const {
    std::vector<std::string> paths;
    for (const RecordedRequest& request : requests())
        paths.push_back(request.path);
    return paths;
}

// Works on a recorded request so that tests can ask about past requests, and refusal() about the
// one being served.
std::string UsageProviderServer::keyOf(UsageProvider provider, const RecordedRequest& request) {
    const httplib::Headers& headers = request.headers;
    switch (provider) {
    case UsageProvider::groq:
    case UsageProvider::openai:
        return credential(headers, "Authorization", "Bearer ");
    case UsageProvider::anthropic:
        return credential(headers, "x-api-key");
    case UsageProvider::elevenlabs:
        return credential(headers, "xi-api-key");
    case UsageProvider::deepgram:
        return credential(headers, "Authorization", "Token ");
    }
    return {};
}

// The provider's own answer to a request without its key header.
std::optional<UsageProviderServer::Answer>
UsageProviderServer::refusal(const httplib::Request& request) const {
    const RecordedRequest recorded{request.method, request.target, request.path, request.body,
                                   request.headers};
    // Only the presence of a key counts; its value is not compared with anything.
    const bool keyed = !keyOf(provider_, recorded).empty();
    switch (provider_) {
    case UsageProvider::groq:
    case UsageProvider::openai:
        if (!keyed)
            return Answer{401, R"({"error":{"message":"Missing bearer authentication in header",)"
                               R"("type":"invalid_request_error","param":null,"code":null}})"};
        break;
    case UsageProvider::anthropic:
        if (!keyed)
            return Answer{401, R"({"type":"error","error":{"type":"authentication_error",)"
                               R"("message":"x-api-key header is required"}})"};
        // Checked once the key is there, so a request lacking both headers gets the 401 and not
        // this 400.
        if (request.get_header_value("anthropic-version") != "2023-06-01")
            return Answer{400, R"({"type":"error","error":{"type":"invalid_request_error",)"
                               R"("message":"anthropic-version: header is required"}})"};
        break;
    case UsageProvider::elevenlabs:
        if (!keyed)
            return Answer{401, R"({"detail":{"status":"needs_authorization",)"
                               R"("message":"Neither authorization header nor xi-api-key received."}})"};
        break;
    case UsageProvider::deepgram:
        if (!keyed) return Answer{401, R"({"err_code":"INVALID_AUTH","err_msg":"Invalid credentials."})"};
        break;
    }
    return std::nullopt;
}

void UsageProviderServer::handle(const httplib::Request& request, httplib::Response& response) {
    // Done before the lock and the hold, so a refused request neither waits nor shows in
    // waiting().
    std::optional<Answer> answer = refusal(request);
    if (!answer) {
        std::unique_lock lock(mutex_);
        if (held_.count(request.path)) {
            ++waiting_;
            // The wait gives up the mutex, so the test can meanwhile call waiting(), answer() and
            // release().
            released_.wait(lock, [this] { return releasing_; });
            --waiting_;
        }
        const RecordedRequest recorded{request.method, request.target, request.path, request.body,
                                       request.headers};
        // The loop does not stop at a match: if answers are set for several of the request's
        // items, the last one in queryItems() order is used.
        for (const auto& [name, value] : recorded.queryItems())
            if (const auto found = answers_.find(request.path + '?' + name + '=' + value);
                found != answers_.end())
                answer = found->second;
        // The plain path's answer is taken only when no query item matched.
        if (const auto found = answers_.find(request.path); !answer && found != answers_.end())
            answer = found->second;
        if (!answer) answer = Answer{404, R"({"error":{"message":"Not found","type":"not_found"}})"};
    }
    // The answer was copied under the lock, so a later answer() for the path cannot change this
    // response.
    response.status = answer->status;
    response.set_content(answer->body, "application/json");
}

} // namespace lark::test
