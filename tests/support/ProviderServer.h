#pragma once

#include "kit/models/STTProvider.h"
#include "tests/support/LoopbackServer.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace lark::test {

// One scripted answer of a provider server.
struct ProviderReply {
    int status = 200;
    std::string body;     // empty: the provider's own success answer
    std::string location; // for redirects
    bool stall = false;   // send nothing until the server shuts down
    bool echoKey = false; // a 401 that quotes the key the server read
    bool held = false;    // answered once the test calls releaseHeld()

    static ProviderReply with(int status, std::string body = {}) {
        return {status, std::move(body), {}, false};
    }
    static ProviderReply redirect(std::string location) { return {307, "{}", std::move(location), false}; }
    static ProviderReply silence() { return {200, {}, {}, true}; }
    // The refusal of a key that quotes it back, as the server read it (blanks trimmed).
    static ProviderReply rejectingKey() { return {401, {}, {}, false, true}; }
    // The usual answer, sent once the test has looked at what happens meanwhile.
    static ProviderReply heldBack() { return {200, {}, {}, false, false, true}; }
};

// A loopback stand-in for one speech provider's API at its real path. It answers in the provider's
// own JSON shapes, records every raw request, and points the application at itself through the
// provider's WORDLARK_<PROVIDER>_URL variable for its lifetime.
class ProviderServer {
public:
    explicit ProviderServer(STTProvider provider);
    ~ProviderServer();

    // Answers for the next requests, in order; afterwards every request succeeds with `transcript`.
    void script(std::vector<ProviderReply> replies);
    void setTranscript(const std::string& text);
    // Lets the requests held by `ProviderReply::heldBack()` be answered, now and from now on.
    void releaseHeld() { server_.releaseHeld(); }

    std::vector<RecordedRequest> requests() const { return server_.requestsTo(path_); }
    std::vector<RecordedRequest> redirected() const { return server_.requestsTo("/elsewhere"); }
    QString baseURL() const { return server_.baseURL(); }

    // The provider's success answer for a transcript, as the real service writes it.
    static std::string successBody(STTProvider provider, const std::string& transcript);
    static const char* path(STTProvider provider);

private:
    void answer(const httplib::Request& request, httplib::Response& response);
    // The key of a request, as the provider reads it from its key header.
    std::string keyOf(const httplib::Request& request) const;

    STTProvider provider_;
    std::string path_;
    LoopbackServer server_;
    mutable std::mutex mutex_;
    std::deque<ProviderReply> script_;
    std::string transcript_ = "hello world";
};

} // namespace lark::test
