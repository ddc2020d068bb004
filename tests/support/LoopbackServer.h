#pragma once

#include <QString>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lark::test {

// One request exactly as the server received it.
struct RecordedRequest {
    std::string method;
    std::string target; // path and query as sent, still percent-encoded
    std::string path;
    std::string body; // the raw body bytes
    httplib::Headers headers;
    // When the whole request had arrived, for the benchmarks' timings.
    std::chrono::steady_clock::time_point received{};

    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    // The query of the target, decoded as a server decodes it ("+" is a blank), in the order sent.
    std::vector<std::pair<std::string, std::string>> queryItems() const;
};

// The credential in a key header as a provider reads it: after the scheme ("Bearer", "Token"; none
// for a bare key header), with the blanks around it trimmed, as servers trim header values.
std::string credential(const httplib::Headers& headers, const std::string& name,
                       const std::string& scheme = {});

// An HTTP server on 127.0.0.1 at a free port that records every request it routes. Handlers run on
// the server's threads. By default it answers one request per connection and closes it.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Routes; add them before start().
    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    // Before start(): connections stay open for further requests, as a provider's do. A connection
    // the client keeps idle holds the server's shutdown for up to a second, so a test destroys its
    // client first.
    void keepConnectionsAlive();

    void start();
    // "http://127.0.0.1:<port>"
    QString baseURL() const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    // How many connections the server has accepted.
    size_t connectionCount() const { return connections_; }

    // For handlers: blocks until the server shuts down, so the client sees a peer that sends nothing.
    void stall();
    // For handlers: blocks until the test lets held requests go on (or the server shuts down).
    void hold();
    void releaseHeld();

private:
    Handler recording(Handler handler);

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    size_t threads_ = CPPHTTPLIB_THREAD_POOL_COUNT;
    std::atomic<size_t> connections_{0};
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    bool heldReleased_ = false;
    std::vector<RecordedRequest> requests_;
};

} // namespace lark::test
