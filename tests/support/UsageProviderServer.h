#pragma once

#include "kit/usage/UsageProvider.h"
#include "tests/support/LoopbackServer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lark::test {

// The usage interface of one provider on loopback, at its real paths: OpenAI's organization reports
// (bearer admin key), Anthropic's usage and cost reports ("x-api-key" and "anthropic-version"),
// ElevenLabs' subscription and character statistics ("xi-api-key") and Deepgram's projects, usage and
// balances ("Token" key). A request without the provider's key header gets the provider's 401; a path
// the test has not answered gets its 404. While it lives, the process's address of the provider points
// at it.
class UsageProviderServer {
public:
    explicit UsageProviderServer(UsageProvider provider);
    ~UsageProviderServer();
    UsageProviderServer(const UsageProviderServer&) = delete;
    UsageProviderServer& operator=(const UsageProviderServer&) = delete;

    // Every GET of `path` (decoded, without query) answers `status` and `body` until replaced.
    void answer(const std::string& path, int status, std::string body);
    // The same for the GETs of `path` whose query has the item `name`=`value`; before answer()'s.
    void answerWhen(const std::string& path, const std::string& name, const std::string& value, int status,
                    std::string body);
    // Requests to `path` wait for release() (or the server's end) before they are answered.
    void hold(const std::string& path);
    void release();
    // How many requests are waiting in hold() now.
    int waiting() const;

    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // The paths requested, in order.
    std::vector<std::string> paths() const;
    QString baseURL() const { return server_.baseURL(); }

    // The key the provider read from its key header (blanks trimmed), empty when there is none.
    static std::string keyOf(UsageProvider provider, const RecordedRequest& request);

private:
    struct Answer {
        int status = 200;
        std::string body;
    };

    void handle(const httplib::Request& request, httplib::Response& response);
    std::optional<Answer> refusal(const httplib::Request& request) const;

    UsageProvider provider_;
    QByteArray environmentVariable_;
    std::optional<QByteArray> previousAddress_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Answer> answers_;
    std::set<std::string> held_;
    bool releasing_ = false;
    int waiting_ = 0;
    // Last, so it stops (and its handlers finish) before the state they use goes.
    LoopbackServer server_;
};

} // namespace lark::test
