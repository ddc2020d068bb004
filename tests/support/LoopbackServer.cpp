#include "tests/support/LoopbackServer.h"

#include <QByteArray>

#include <algorithm>
#include <stdexcept>

namespace lark::test {

namespace {

const char* const hiddenContentType = "X-Loopback-Content-Type";

// The server's worker threads, counting the connections they are handed: one task per accepted one.
class CountingThreadPool : public httplib::ThreadPool {
public:
    CountingThreadPool(size_t threads, std::atomic<size_t>& count)
        : ThreadPool(threads)
        , count_(count) {}

    void enqueue(std::function<void()> task) override {
        ++count_;
        ThreadPool::enqueue(std::move(task));
    }

private:
    std::atomic<size_t>& count_;
};

} // namespace

std::string RecordedRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::queryItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    const std::size_t mark = target.find('?');
    if (mark == std::string::npos) return items;
    const auto decoded = [](std::string text) {
        std::replace(text.begin(), text.end(), '+', ' ');
        return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
    };
    std::size_t start = mark + 1;
    while (start <= target.size()) {
        std::size_t end = target.find('&', start);
        if (end == std::string::npos) end = target.size();
        const std::string item = target.substr(start, end - start);
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos)
            items.emplace_back(decoded(item), std::string());
        else
            items.emplace_back(decoded(item.substr(0, equals)), decoded(item.substr(equals + 1)));
        start = end + 1;
    }
    return items;
}

std::string credential(const httplib::Headers& headers, const std::string& name, const std::string& scheme) {
    const auto found = headers.find(name);
    if (found == headers.end()) return {};
    std::string value = found->second;
    if (!scheme.empty() && value.rfind(scheme, 0) == 0) value.erase(0, scheme.size());
    const char* const blanks = " \t";
    const std::size_t first = value.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

LoopbackServer::LoopbackServer() {
    server_.new_task_queue = [this] { return new CountingThreadPool(threads_, connections_); };
    // One request per connection: a kept-alive connection would hold the server's shutdown for
    // its whole keep-alive time.
    server_.set_keep_alive_max_count(1);
    // The server would parse a multipart body into its parts and keep none of its bytes: hide the
    // content type until the body has been read raw, then put it back (see recording()).
    server_.set_pre_routing_handler([](const httplib::Request& received, httplib::Response&) {
        auto& request = const_cast<httplib::Request&>(received); // the server's own, non-const request
        const std::string type = request.get_header_value("Content-Type");
        if (type.rfind("multipart/form-data", 0) == 0) {
            request.headers.erase("Content-Type");
            request.headers.emplace("Content-Type", "application/octet-stream");
            request.headers.emplace(hiddenContentType, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

LoopbackServer::Handler LoopbackServer::recording(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& received,
                                                httplib::Response& response) {
        httplib::Request request = received;
        if (const auto hidden = request.headers.find(hiddenContentType); hidden != request.headers.end()) {
            const std::string original = hidden->second;
            request.headers.erase(hiddenContentType);
            request.headers.erase("Content-Type");
            request.headers.emplace("Content-Type", original);
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({request.method, request.target, request.path, request.body, request.headers,
                                 std::chrono::steady_clock::now()});
        }
        handler(request, response);
    };
}

void LoopbackServer::get(const std::string& pattern, Handler handler) {
    server_.Get(pattern, recording(std::move(handler)));
}

void LoopbackServer::post(const std::string& pattern, Handler handler) {
    server_.Post(pattern, recording(std::move(handler)));
}

void LoopbackServer::keepConnectionsAlive() {
    server_.set_keep_alive_max_count(1000000);
    server_.set_keep_alive_timeout(1);
    // Headers and body go out in separate writes: without this the second waits for the client's ACK.
    server_.set_tcp_nodelay(true);
    // Each open connection holds one server thread: room for every client thread of a test.
    threads_ = 32;
}

void LoopbackServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no free loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound already, so connections queue; this only waits for the accept loop to run.
    while (!server_.is_running())
        std::this_thread::yield();
}

QString LoopbackServer::baseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> LoopbackServer::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest& request : requests())
        if (request.path == path) matching.push_back(request);
    return matching;
}

void LoopbackServer::stall() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return stopping_; });
}

void LoopbackServer::hold() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return stopping_ || heldReleased_; });
}

void LoopbackServer::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
        heldReleased_ = true;
    }
    released_.notify_all();
}

} // namespace lark::test
