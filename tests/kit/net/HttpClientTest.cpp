/*
 * Exercises the HTTP client over real loopback sockets: exchanges, redirects, size and idle
 * limits, cancelling, refused input and the reuse of connections. Most tests build a request, send
 * it to a server run by the test and compare the answer, or the error caught, with what that
 * server recorded. Where an HTTP library would behave too well, small servers written on plain
 * sockets send malformed headers or drop connections at a chosen moment. Servers are created
 * before the clients that talk to them, since a connection a client keeps open can delay a
 * server's shutdown.
 */
#include "kit/net/HttpClient.h"

#include "tests/support/LoopbackServer.h"
#include "tests/support/QtPrinters.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lark {
namespace {

// A socket listening on 127.0.0.1 at a free port.
int listenOnLoopback(int backlog, int& port) {
    // The port in the address is left at zero, so bind lets the system choose a free one. Only
    // getsockname, called after bind, tells which it was, and it comes back in network byte order.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, backlog);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A loopback port that never accepts and whose queue of pending connections is full: a further
// connection attempt hangs, as on a network that drops packets.
class FullListener {
public:
    FullListener() {
        listener_ = listenOnLoopback(0, port_);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        // The sockets are non-blocking, so connect returns at once even when the queue has no room
        // left. They stay open until the destructor runs, because the queue has to remain full for
        // as long as the listener is in use.
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~FullListener() {
        for (const int filler : fillers_)
            ::close(filler);
        ::close(listener_);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    int fillers_[4] = {};
};

class HttpClientTest : public ::testing::Test {
protected:
    // The routes are registered before the server starts, and every test gets a fresh server with
    // an empty record of requests.
    void SetUp() override {
        server.get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("ETag", "\"v1\"");
            response.set_content("hi", "text/plain");
        });
        server.post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.status = 201;
            response.set_content(request.body, "application/octet-stream");
        });
        server.get("/from", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/to");
        });
        server.get("/to", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("x", "text/plain");
        });
        server.get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(5000, 'b'), "text/plain");
        });
        // Sends the same 5000 bytes as /big but without announcing a length, so a size limit can
        // only be noticed while the body arrives.
        server.get("/big-chunked", [](const httplib::Request&, httplib::Response& response) {
            // The offset is the number of bytes sent so far. Ten calls write 500 bytes each, and
            // the eleventh, at offset 5000, ends the body.
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 5000) {
                    sink.done();
                    return true;
                }
                const std::string chunk(500, 'c');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // A chain of redirects: /hop/3 leads to /hop/2 ... /hop/0, which answers. Each carries a body.
        server.get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const int left = std::stoi(request.matches[1]);
            if (left == 0) return response.set_content("landed", "text/plain");
            // Odd steps answer 302 and even ones 307, so a chain of two or more covers both kinds:
            // /hop/5 gives 302, /hop/4 gives 307.
            response.status = left % 2 ? 302 : 307;
            response.set_header("Location", "/hop/" + std::to_string(left - 1));
            response.set_content("moved", "text/plain");
        });
        server.post("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.status = 303;
            response.set_header("Location", "/hello");
        });
        server.get("/away", [](const httplib::Request& request, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", request.get_param_value("to"));
        });
        server.get("/stall", [this](const httplib::Request&, httplib::Response&) { server.stall(); });
        // Five bytes 1.5 s apart: less than a byte a second on average, yet never silent for long.
        server.get("/trickle", [](const httplib::Request&, httplib::Response& response) {
            // The provider is called once per byte and pauses before each but the first. Four
            // pauses of 1.5 s make about 6 s in all.
            response.set_chunked_content_provider("text/plain", [](size_t sent, httplib::DataSink& sink) {
                if (sent > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                if (!sink.write("t", 1)) return false;
                if (sent + 1 == 5) sink.done();
                return true;
            });
        });
        server.get("/byte-then-stall", [this](const httplib::Request&, httplib::Response& response) {
            // The second call stalls instead of writing, and returning false afterwards abandons
            // the body that was begun.
            response.set_chunked_content_provider("text/plain", [this](size_t sent, httplib::DataSink& sink) {
                if (sent == 0) return sink.write("t", 1);
                server.stall();
                return false;
            });
        });
        server.start();
    }

    // The idle limit of 5 s keeps a test from hanging when a server does not answer; tests of the
    // limit itself set their own.
    HttpRequest request(const char* path, QByteArray method = "GET") {
        HttpRequest made;
        made.method = std::move(method);
        made.url = QUrl(server.baseURL() + path);
        made.idleTimeout = std::chrono::seconds(5);
        return made;
    }

    // Turns the expected exception into a value, so that a test can check its kind and code. When
    // nothing is thrown the test is marked as failed, and a placeholder error is returned so that
    // the caller's remaining checks can still run.
    TransportError failure(const HttpRequest& sent) {
        try {
            client.send(sent);
        } catch (const TransportError& error) {
            return error;
        }
        ADD_FAILURE() << "no error for " << sent.url.toString().toStdString();
        return TransportError(TransportError::Kind::transfer, 0, {});
    }

    // Declared before the client, and therefore destroyed after it: members go in reverse order.
    test::LoopbackServer server;
    HttpClient client;
};

TEST_F(HttpClientTest, ExchangesRequestsAndResponses) {
    const HttpResponse got = client.send(request("/hello"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "hi");
    EXPECT_EQ(got.header("etag"), "\"v1\"") << "header names compare without case";

    HttpRequest post = request("/echo", "POST");
    // The length is given because the text holds a zero byte, at which a plain string literal
    // would end. The six bytes are a, zero, b, carriage return, line feed and c.
    post.body = QByteArray("a\0b\r\nc", 6);
    post.addHeader("Content-Type", "application/octet-stream");
    const HttpResponse echoed = client.send(post);
    EXPECT_EQ(echoed.status, 201);
    EXPECT_EQ(echoed.body, post.body) << "bodies travel byte for byte";

    HttpRequest multipart = request("/echo", "POST");
    multipart.body = "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n--b--\r\n";
    multipart.addHeader("Content-Type", "multipart/form-data; boundary=b");
    EXPECT_EQ(client.send(multipart).body, multipart.body);

    // Requests are recorded in the order they came: the binary body first, the multipart one
    // second.
    const std::vector<test::RecordedRequest> seen = server.requestsTo("/echo");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body, multipart.body.toStdString()) << "the server records raw multipart bodies";
    EXPECT_EQ(seen[0].header("Content-Type"), "application/octet-stream");
    EXPECT_FALSE(seen[0].hasHeader("Expect")) << "no 100-continue round trip";
}

TEST_F(HttpClientTest, LoopbackRequestsNeverGoThroughAProxy) {
    // A proxy that nothing answers: a request handed to it would fail.
    const QByteArray previous = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:9");
    const HttpResponse got = client.send(request("/hello"));
    // A null value means the variable was not set, which differs from set but empty, so it is
    // removed again rather than set to an empty text. Other tests in the process would otherwise
    // see the change.
    if (previous.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", previous);
    EXPECT_EQ(got.status, 200);
}

TEST_F(HttpClientTest, RedirectIsReturnedNotFollowed) {
    // No redirect limit is set on this request, so the default applies and the 302 itself is the
    // answer.
    const HttpResponse got = client.send(request("/from"));
    EXPECT_EQ(got.status, 302);
    EXPECT_FALSE(got.isSuccess());
    EXPECT_TRUE(server.requestsTo("/to").empty());
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit) {
    // Five redirects, /hop/5 to /hop/1, use up the limit exactly, and /hop/0 then answers. That
    // makes six requests.
    HttpRequest chain = request("/hop/5");
    chain.maxRedirects = 5;
    const HttpResponse landed = client.send(chain);
    EXPECT_EQ(landed.status, 200);
    EXPECT_EQ(landed.body, "landed") << "the redirects' own bodies are dropped";
    EXPECT_EQ(server.requests().size(), 6u);

    // Here /hop/6 to /hop/2 are followed, which is five redirects. The answer of /hop/1 is the
    // sixth, and since 1 is odd its status is 302. The single request to /hop/0 is the one from
    // the chain above.
    HttpRequest tooLong = request("/hop/6");
    tooLong.maxRedirects = 5;
    EXPECT_EQ(client.send(tooLong).status, 302) << "the sixth redirect comes back as the answer";
    EXPECT_TRUE(server.requestsTo("/hop/0").size() == 1) << "and is not followed";

    HttpRequest post = request("/moved", "POST");
    post.maxRedirects = 5;
    EXPECT_EQ(client.send(post).status, 303) << "only GET and HEAD follow";
}

TEST_F(HttpClientTest, RedirectMustStayOnAnAllowedAddress) {
    // The first request goes to loopback and is allowed, so the error can only come from checking
    // the redirect's target. The three targets fail for different reasons: plain HTTP to a remote
    // host, a wrong scheme on a loopback host, and a local file.
    const char* targets[] = {"http://192.0.2.1/package", "ftp://127.0.0.1/x", "file:///etc/passwd"};
    for (const char* target : targets) {
        HttpRequest away = request("/away");
        // Percent-encoding keeps the target's own colons and slashes from being read as parts of
        // the outer address.
        away.url.setQuery(QStringLiteral("to=") + QUrl::toPercentEncoding(target));
        away.maxRedirects = 5;
        EXPECT_EQ(failure(away).kind(), TransportError::Kind::insecureURL) << target;
    }
    HttpRequest loopback = request("/away");
    loopback.url.setQuery(QStringLiteral("to=") + QUrl::toPercentEncoding(server.baseURL() + "/hello"));
    loopback.maxRedirects = 1;
    EXPECT_EQ(client.send(loopback).body, "hi") << "an absolute loopback address is followed";
}

TEST_F(HttpClientTest, BodySinkTakesTheFinalBody) {
    // Both redirects carry the body "moved". Had either reached the sink, the collected text would
    // be longer than "landed".
    QByteArray collected;
    HttpRequest streamed = request("/hop/2");
    streamed.maxRedirects = 2;
    streamed.bodySink = [&](const char* data, qsizetype size) {
        collected.append(data, size);
        return true;
    };
    const HttpResponse got = client.send(streamed);
    EXPECT_EQ(collected, "landed");
    EXPECT_TRUE(got.body.isEmpty());

    // This sink accepts everything and keeps nothing, so it is the client that has to count the
    // bytes against the limit.
    HttpRequest limited = request("/big-chunked");
    limited.maxResponseBytes = 1000;
    limited.bodySink = [](const char*, qsizetype) { return true; };
    EXPECT_EQ(failure(limited).kind(), TransportError::Kind::responseTooLarge)
        << "the limit holds for a sink";

    // A sink that returns false ends the transfer, which shows as libcurl's write error. It is not
    // transient: the refusal came from this side, not from the network.
    HttpRequest refused = request("/big");
    refused.bodySink = [](const char*, qsizetype) { return false; };
    const TransportError error = failure(refused);
    EXPECT_EQ(error.curlCode(), CURLE_WRITE_ERROR);
    EXPECT_FALSE(error.isTransient());
}

TEST_F(HttpClientTest, OnlyHttpsOrLoopback) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.groq.com/openai/v1", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.1.2.3/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:80/x", true},
        {"http://api.groq.com/x", false},
        {"http://10.0.0.1/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpClient::isAllowedURL(QUrl(c.url)), c.allowed) << c.url;

    HttpRequest plain = request("/hello");
    plain.url = QUrl("http://192.0.2.1/hello"); // a documentation address: nothing could answer
    EXPECT_EQ(failure(plain).kind(), TransportError::Kind::insecureURL);
}

TEST_F(HttpClientTest, HeaderWithALineBreakIsRefused) {
    // A line break in a value would end the header and let the rest pass as a header of its own,
    // as "X-Injected" would here. The last value needs its length of 3 because of the zero byte in
    // it.
    for (const QByteArray& value :
         {QByteArray("a\r\nX-Injected: 1"), QByteArray("a\nb"), QByteArray("a\0b", 3)}) {
        HttpRequest bad = request("/hello");
        bad.addHeader("Authorization", value);
        EXPECT_EQ(failure(bad).kind(), TransportError::Kind::invalidRequest);
    }
    // HTTP does not allow a space within a header name.
    HttpRequest badName = request("/hello");
    badName.addHeader("Bad Name", "v");
    EXPECT_EQ(failure(badName).kind(), TransportError::Kind::invalidRequest);
    EXPECT_TRUE(server.requests().empty()) << "nothing was sent";
}

TEST_F(HttpClientTest, BodyOverTheLimitStopsTheTransfer) {
    // One path announces its length and the other does not, so both ways of noticing a body that
    // is too large are covered.
    for (const char* path : {"/big", "/big-chunked"}) {
        HttpRequest limited = request(path);
        limited.maxResponseBytes = 1000;
        EXPECT_EQ(failure(limited).kind(), TransportError::Kind::responseTooLarge) << path;
        // The limit is inclusive: 5000 bytes pass with a limit of 5000, so only a byte beyond it
        // may stop the transfer.
        limited.maxResponseBytes = 5000;
        EXPECT_EQ(client.send(limited).body.size(), 5000) << path << ": a body of exactly the limit is fine";
    }
}

TEST_F(HttpClientTest, SilentServerFailsAfterTheIdleTimeOut) {
    const auto idle = std::chrono::seconds(1);
    const FullListener unanswered;
    // The silence falls at three stages: after the request went out, in the middle of a body, and
    // while connecting. The idle limit has to cover all of them and end in the same transient
    // timeout.
    const struct {
        const char* name;
        QString url;
    } cases[] = {
        {"silent from the start", server.baseURL() + "/stall"},
        {"silent after one byte", server.baseURL() + "/byte-then-stall"},
        {"never takes the connection", unanswered.url()},
    };
    for (const auto& c : cases) {
        HttpRequest stalled = request("/");
        stalled.url = QUrl(c.url);
        stalled.idleTimeout = idle;
        // Only the lower bound is checked. An upper bound would make the test depend on how busy
        // the machine is.
        const auto started = std::chrono::steady_clock::now();
        const TransportError error = failure(stalled);
        EXPECT_EQ(error.kind(), TransportError::Kind::transfer) << c.name;
        EXPECT_EQ(error.curlCode(), CURLE_OPERATION_TIMEDOUT) << c.name;
        EXPECT_TRUE(error.isTransient()) << c.name;
        EXPECT_GE(std::chrono::steady_clock::now() - started, idle) << c.name << ": not before the limit";
    }
}

TEST_F(HttpClientTest, SlowButLiveTransferCompletes) {
    HttpRequest slow = request("/trickle");
    // Each gap of 1.5 s stays below the 2 s limit while the whole transfer takes about 6 s. A
    // limit on the total time, or one on average speed, would wrongly cut it off.
    slow.idleTimeout = std::chrono::seconds(2);
    EXPECT_EQ(client.send(slow).body, "ttttt");
}

TEST_F(HttpClientTest, RefusedConnectionIsTransient) {
    QString closedPort;
    {
        // This server lives only long enough to be given a port. Once it is destroyed nothing
        // listens there, and a connection attempt is refused at once instead of timing out.
        test::LoopbackServer gone;
        gone.start();
        closedPort = gone.baseURL();
    }
    HttpRequest refused = request("/hello");
    refused.url = QUrl(closedPort + "/hello");
    const TransportError error = failure(refused);
    EXPECT_EQ(error.curlCode(), CURLE_COULDNT_CONNECT);
    EXPECT_TRUE(error.isTransient());
}

TEST_F(HttpClientTest, StopTokenCancels) {
    std::stop_source stop;
    // The stop is requested before sending, so the result does not depend on timing. If the token
    // were ignored, the stalled request would end in a timeout of kind transfer instead.
    stop.request_stop();
    HttpRequest cancelled = request("/stall");
    cancelled.stop = stop.get_token();
    EXPECT_EQ(failure(cancelled).kind(), TransportError::Kind::cancelled);
}

// Answers one connection with a canned response, byte for byte (cpp-httplib cannot send a malformed header).
class RawServer {
public:
    // The thread starts only after the listener is set, since it reads that member at once.
    explicit RawServer(std::string response) {
        listener_ = listenOnLoopback(1, port_);
        thread_ = std::thread([this, response = std::move(response)] {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            char buffer[4096];
            // The request is read before the answer goes out, because closing a socket with unread
            // data can reset the connection and lose the answer. One read is enough for a short
            // request without a body.
            [[maybe_unused]] const auto received = ::recv(connection, buffer, sizeof buffer, 0);
            [[maybe_unused]] const auto sent = ::send(connection, response.data(), response.size(), 0);
            ::close(connection);
        });
    }
    // Shutting the listener down wakes an accept that still waits, so the join ends even if no
    // client ever connected. The descriptor is closed after the join, when the thread can no
    // longer use it.
    ~RawServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpClientResponseHeaders, AValueWithAStrayCarriageReturnIsLeftOut) {
    // Only the ETag holds a carriage return that does not end a line. The header after it and the
    // body must still come through, so one bad value costs neither the answer nor its neighbours.
    RawServer server("HTTP/1.1 200 OK\r\nETag: \"a\rb\"\r\nX-Fine: yes\r\nContent-Length: 2\r\n\r\nok");
    HttpRequest request;
    request.url = QUrl(server.url());
    request.idleTimeout = std::chrono::seconds(5);
    const HttpResponse got = HttpClient().send(request);
    EXPECT_EQ(got.body, "ok");
    EXPECT_FALSE(got.header("ETag")) << "a tag that could not be sent back is never kept";
    EXPECT_EQ(got.header("X-Fine"), "yes");
}

// Servers that keep connections open, as the providers' do.
class HttpClientConnectionsTest : public ::testing::Test {
protected:
    // Keeping connections alive is switched on before the server starts. Without it a second
    // request would need a new connection, and the tests' counts would mean nothing.
    void SetUp() override {
        for (test::LoopbackServer* server : {&first, &second}) {
            server->keepConnectionsAlive();
            server->get("/echo", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content(request.get_param_value("n"), "text/plain");
            });
            server->start();
        }
    }

    static HttpRequest echo(const test::LoopbackServer& server, const QString& text) {
        HttpRequest made;
        made.url = QUrl(server.baseURL() + "/echo?n=" + text);
        made.idleTimeout = std::chrono::seconds(10);
        return made;
    }

    // They outlive each test's client: a connection it kept open would hold a server's shutdown.
    test::LoopbackServer first;
    test::LoopbackServer second;
};

TEST_F(HttpClientConnectionsTest, TheNextRequestReusesTheConnectionOnAnyThread) {
    HttpClient client;
    // The first request on a thread that is gone by the second, as a worker pool's threads come and go.
    std::thread([&] { EXPECT_EQ(client.send(echo(first, "1")).body, "1"); }).join();
    // One connection for two requests shows that the client keeps it, not the thread that first
    // used it.
    EXPECT_EQ(client.send(echo(first, "2")).body, "2");
    EXPECT_EQ(first.connectionCount(), 1u);
}

TEST_F(HttpClientConnectionsTest, ManyThreadsShareOneClient) {
    constexpr int threads = 8;
    constexpr int requestsPerThread = 25;
    HttpClient client;
    std::vector<std::thread> workers;
    std::atomic<int> answered{0};
    for (int t = 0; t < threads; ++t) {
        // Each thread alternates between the servers, 13 requests to the first and 12 to the
        // second. Over 8 threads that makes 104 and 96, which have to fit on at most 8 connections
        // per server.
        workers.emplace_back([&, t] {
            for (int i = 0; i < requestsPerThread; ++i) {
                // The text is unique to thread and round, so an answer handed to the wrong thread
                // would not match.
                const QString text = QStringLiteral("%1-%2").arg(t).arg(i);
                const test::LoopbackServer& server = i % 2 ? second : first;
                // An exception that left the thread's function would end the whole test program,
                // so it is recorded as a failure here.
                try {
                    if (client.send(echo(server, text)).body == text.toUtf8()) ++answered;
                } catch (const TransportError& error) {
                    ADD_FAILURE() << text.toStdString() << ": " << error.what();
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(answered, threads * requestsPerThread);
    // No more transfers than threads run at once, each keeping its connection warm.
    EXPECT_LE(first.connectionCount(), size_t(threads));
    EXPECT_LE(second.connectionCount(), size_t(threads));
}

// Answers the first request on each connection and keeps the connection open; the next request on
// it meets a server that drops the connection under it. Every request that reached the server is
// counted by the number in its path, "/post/<n>".
class ClosingServer {
public:
    enum class Drop {
        // As soon as the request's headers are in, with its body unread (which resets the connection):
        // the server's keep-alive time ran out just as the request went out.
        beforeTheBody,
        // Once the request is in and the first bytes of its answer went out: the server may have acted
        // on it.
        amidTheAnswer,
    };

    explicit ClosingServer(Drop drop)
        : drop_(drop) {
        listener_ = listenOnLoopback(16, port_);
        // One thread serves one connection at a time. A new connection waits in the listener's
        // queue until the previous one is dropped, and the loop ends when the destructor's
        // shutdown makes accept fail.
        thread_ = std::thread([this] {
            for (;;) {
                const int connection = ::accept(listener_, nullptr, nullptr);
                if (connection < 0) return;
                serve(connection);
                ::close(connection);
            }
        });
    }
    ~ClosingServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    QString url(int n) const { return QStringLiteral("http://127.0.0.1:%1/post/%2").arg(port_).arg(n); }

    // How many times the request numbered `n` arrived.
    int arrivals(int n) const {
        // The serving thread may be counting while the test asks, so both sides take the lock.
        const std::lock_guard lock(mutex_);
        const auto found = arrivals_.find(n);
        return found == arrivals_.end() ? 0 : found->second;
    }

private:
    // The bytes of a connection: a request's headers, then its body.
    class Reader {
    public:
        explicit Reader(int connection)
            : connection_(connection) {
            // A read gives up after 10 s. Without this, a client that keeps its connection open
            // but sends nothing would block the serving thread, and the destructor's join with it,
            // for good.
            const timeval patience{10, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        }
        // The next request's headers; empty when the client closed the connection first.
        std::string headers() {
            std::size_t end;
            // Headers may arrive in pieces, so reading goes on until the blank line that ends them
            // is in the buffer.
            while ((end = buffered_.find("\r\n\r\n")) == std::string::npos)
                if (!receive(65536)) return {};
            // The four bytes of the blank line belong to the headers. Whatever was received beyond
            // them is the start of the body and stays in the buffer for skipBody.
            std::string headers = buffered_.substr(0, end + 4);
            buffered_.erase(0, end + 4);
            return headers;
        }
        // Reads the body the headers announce; false when it did not come whole.
        bool skipBody(const std::string& headers) {
            const std::size_t length = headers.find("Content-Length: ");
            // The name with its colon and space is 16 characters long, and the number ends at the
            // carriage return. A request without this header counts as having no body.
            std::size_t left = length == std::string::npos ? 0 : std::stoul(headers.substr(length + 16));
            for (;;) {
                // Body bytes that came along with the headers are used up first. For 81920 bytes
                // with none buffered, the reads ask for at most 65536 and then for what is left,
                // never for bytes of a following request.
                const std::size_t taken = std::min(left, buffered_.size());
                buffered_.erase(0, taken);
                left -= taken;
                if (left == 0) return true;
                if (!receive(std::min<std::size_t>(left, 65536))) return false;
            }
        }

    private:
        bool receive(std::size_t most) {
            char chunk[65536];
            const ssize_t got = ::recv(connection_, chunk, std::min(sizeof chunk, most), 0);
            // Zero means that the client closed the connection; a negative result is an error or
            // the timeout. Either way no more bytes are expected.
            if (got <= 0) return false;
            buffered_.append(chunk, std::size_t(got));
            return true;
        }

        int connection_;
        std::string buffered_;
    };

    void serve(int connection) {
        Reader reader(connection);
        const std::string first = reader.headers();
        count(first);
        // The first body is read to its end before the answer goes out, so that the connection is
        // left ready for another request.
        if (first.empty() || !reader.skipBody(first)) return;
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
        if (::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size())) return;

        // Blocks until the client reuses the connection or closes it. The request is counted
        // before it is dropped, which is how the tests can see an attempt that got no answer.
        const std::string next = reader.headers();
        count(next);
        // A read takes 64 KiB at most, so with a body of 80 KiB at least 16 KiB are still unread
        // when the caller closes the socket. Those unread bytes turn the close into a reset.
        if (next.empty() || drop_ == Drop::beforeTheBody) return;
        if (!reader.skipBody(next)) return;
        // Announces 100 bytes but sends only two, so the client has part of an answer and can tell
        // that it is incomplete.
        const std::string begun =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nok";
        ::send(connection, begun.data(), begun.size(), MSG_NOSIGNAL);
        // Reset, not closed in order, as a server that goes down does.
        const linger reset{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }

    void count(const std::string& request) {
        const std::string start = "POST /post/";
        // Matches at the very start only, which also skips the empty text of a closed connection.
        // The number ends at the space after it: "POST /post/17 HTTP/1.1" counts for 17.
        if (request.rfind(start, 0) != 0) return;
        const std::lock_guard lock(mutex_);
        ++arrivals_[std::stoi(request.substr(start.size()))];
    }

    Drop drop_;
    int listener_ = -1;
    int port_ = 0;
    // The thread uses the mutex and the map declared below it. That works because it is started in
    // the constructor's body, when all members exist, and joined in the destructor's body, before
    // any of them is gone.
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<int, int> arrivals_;
};

HttpRequest postTo(const ClosingServer& server, int n, const QByteArray& body) {
    HttpRequest post;
    post.method = "POST";
    post.url = QUrl(server.url(n));
    post.body = body;
    post.addHeader("Content-Type", "application/octet-stream");
    post.idleTimeout = std::chrono::seconds(10);
    return post;
}

// A POST on a connection the server closed under it is sent once more, on a new connection, whatever
// part of it was on its way: libcurl sends a request again by itself when the failure shows while the
// answer is awaited, but not when it shows while the body still goes out (one larger than 64 KiB, such
// as a take of a few seconds).
TEST(HttpClientReusedConnection, APostOnAConnectionTheServerJustClosedIsSentAgain) {
    struct Case {
        const char* name;
        qsizetype bodyBytes;
        int posts;
    };
    // The number of posts gives the reset many chances to strike at different moments of a
    // transfer, both while the body goes out and while the answer is awaited.
    const Case cases[] = {
        {"a take of a few seconds", 80 * 1024, 500},
        {"a body larger than the sockets' buffers", 16 * 1024 * 1024, 40},
    };
    for (const Case& c : cases) {
        const QByteArray take(c.bodyBytes, 'a');
        // Each case has its own server and client, so counts start at zero and POST 0 opens a new
        // connection. The client is declared second to be destroyed first: its open connection
        // would otherwise keep the server waiting for the read timeout.
        const ClosingServer server(ClosingServer::Drop::beforeTheBody);
        HttpClient client;
        int answered = 0;
        // POST 0 is answered on connection 1. POST 1 arrives there, is dropped, and arrives again
        // on connection 2, which answers it as its first request. POST 2 then meets its drop on
        // connection 2, and so on.
        for (int n = 0; n < c.posts; ++n) {
            try {
                if (client.send(postTo(server, n, take)).body == "ok") ++answered;
            } catch (const TransportError& error) {
                ADD_FAILURE() << c.name << ": POST " << n << ": " << error.what() << " (" << error.curlCode()
                              << ")";
            }
        }
        EXPECT_EQ(answered, c.posts) << c.name;
        // Each POST after the first went out on the connection its predecessor left open.
        EXPECT_EQ(server.arrivals(0), 1) << c.name;
        for (int n = 1; n < c.posts; ++n)
            EXPECT_EQ(server.arrivals(n), 2) << c.name << ": POST " << n;
    }
}

// Once some of the answer came back the server has the request: sending it again could do twice what
// the user asked once.
TEST(HttpClientReusedConnection, APostWhoseAnswerBeganIsNotSentAgain) {
    const QByteArray take(80 * 1024, 'a');
    const ClosingServer server(ClosingServer::Drop::amidTheAnswer);
    HttpClient client;
    // The second POST proves something only if this one succeeded and left its connection open, so
    // the test stops here otherwise.
    ASSERT_EQ(client.send(postTo(server, 0, take)).body, "ok");
    // The server resets the connection after 2 of 100 bytes. The error has to reach the caller,
    // and the count of one shows that no second attempt was made.
    EXPECT_THROW(client.send(postTo(server, 1, take)), TransportError);
    EXPECT_EQ(server.arrivals(1), 1);
}

TEST(TransportErrorTest, TransientCodes) {
    // Failures to reach the server or to keep the connection may pass, so they count as transient.
    // A rejected certificate, an unsupported scheme or a malformed address would fail the same way
    // again.
    const struct {
        CURLcode code;
        bool transient;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, true},
        {CURLE_COULDNT_CONNECT, true},
        {CURLE_COULDNT_RESOLVE_HOST, true},
        {CURLE_RECV_ERROR, true},
        {CURLE_SEND_ERROR, true},
        {CURLE_SSL_CONNECT_ERROR, true},
        {CURLE_PEER_FAILED_VERIFICATION, false},
        {CURLE_UNSUPPORTED_PROTOCOL, false},
        {CURLE_URL_MALFORMAT, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransportError(TransportError::Kind::transfer, c.code, {}).isTransient(), c.transient)
            << c.code;
    EXPECT_FALSE(TransportError(TransportError::Kind::insecureURL, 0, {}).isTransient());
}

} // namespace
} // namespace lark
