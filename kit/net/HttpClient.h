#pragma once

#include "kit/net/HttpRequest.h"
#include "kit/net/TransportError.h"

#include <chrono>
#include <memory>

struct curl_slist;

namespace lark {

// The one way out to the network: one request in, one response out, synchronous, to be called off
// the main thread. TLS is verified, redirects are followed only where a request asks for it (by
// default a 3xx comes back as the response, so a key is never re-sent to another host), and request
// headers are never logged. Each client keeps
// its connections open between requests, whatever thread sends them; a request that fails on such a
// connection before any of its answer arrives (the server closed it as the request went out) is sent
// once more, on a new connection. The DNS cache and TLS sessions are shared by the whole process.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process's client.
    static HttpClient& shared();

    // Any HTTP status is a response; throws TransportError when there is none.
    HttpResponse send(const HttpRequest& request);

    // Whether `url` may be fetched: https, or http to a loopback address.
    static bool isAllowedURL(const QUrl& url);

private:
    // One hop to `url`; true when its answer is a redirect to follow (`response` then holds its headers).
    bool sendOnce(const HttpRequest& request, const QUrl& url, curl_slist* headers, bool mayRedirect,
                  std::chrono::steady_clock::time_point deadline, HttpResponse& response);

    struct Shared;
    struct Pool;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Pool> pool_; // after shared_: its handles go before the share they use
};

} // namespace lark
