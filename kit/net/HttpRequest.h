#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace lark {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One outgoing request. Header values may not hold CR, LF or NUL; a request that breaks a rule is
// refused before anything is sent.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url; // https, or plain http to a loopback address
    HttpHeaders headers;
    QByteArray body;
    // No bytes in either direction for this long fails the exchange.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // The whole exchange; zero means no limit beyond the idle time-out.
    std::chrono::milliseconds totalTimeout{0};
    // A response body larger than this stops the transfer.
    qint64 maxResponseBytes = 16 * 1024 * 1024;
    // How many redirects a GET or HEAD follows; 0 returns a 3xx as the response. Every hop must be an
    // allowed address, and none may step down from https to http. Only for requests that carry no
    // key: the request's headers go to every hop.
    int maxRedirects = 0;
    // When set, the final response's body goes here piece by piece instead of into the response; a
    // false return stops the transfer. The size limit still holds.
    std::function<bool(const char* data, qsizetype size)> bodySink;
    // Stops a transfer in flight when its owner shuts down.
    std::stop_token stop;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers; // of the final response, names as the server sent them
    QByteArray body;

    // The first header with this name, compared without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

inline std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

} // namespace lark
