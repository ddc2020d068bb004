// The cost of a request on a warm connection against one that opens a new connection, to a loopback
// server that keeps connections open as the providers do. On the real network the difference is a
// TCP and TLS handshake (one or more round trips); here the counter shows the reuse itself.
#include "kit/net/HttpClient.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class PingServer {
public:
    PingServer() {
        server_.keepConnectionsAlive();
        server_.get("/ping", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("pong", "text/plain");
        });
        server_.start();
    }

    lark::HttpRequest ping() const {
        lark::HttpRequest request;
        request.url = QUrl(server_.baseURL() + "/ping");
        request.idleTimeout = std::chrono::seconds(5);
        return request;
    }

    size_t connections() const { return server_.connectionCount(); }

private:
    lark::test::LoopbackServer server_;
};

// Every iteration is a client's first request to the host: a new connection.
void BM_FirstRequestToAHost(benchmark::State& state) {
    PingServer server;
    const lark::HttpRequest ping = server.ping();
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<lark::HttpClient>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(client->send(ping));
        state.PauseTiming();
        client.reset(); // closes its connection
        state.ResumeTiming();
    }
    state.counters["newConnectionsPerRequest"] = double(server.connections()) / double(state.iterations());
}
BENCHMARK(BM_FirstRequestToAHost)->Unit(benchmark::kMicrosecond);

// Every iteration follows an earlier request to the same host: the connection is reused.
void BM_SecondRequestToAHost(benchmark::State& state) {
    PingServer server;
    lark::HttpClient client;
    const lark::HttpRequest ping = server.ping();
    client.send(ping);
    const size_t opened = server.connections();
    for (auto _ : state)
        benchmark::DoNotOptimize(client.send(ping));
    state.counters["newConnectionsPerRequest"] =
        double(server.connections() - opened) / double(state.iterations());
}
BENCHMARK(BM_SecondRequestToAHost)->Unit(benchmark::kMicrosecond);

} // namespace
