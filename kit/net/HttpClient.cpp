#include "kit/net/HttpClient.h"

#include <curl/curl.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace lark {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct ShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};

bool isToken(const QByteArray& text) {
    if (text.isEmpty()) return false;
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.contains(c);
    });
}

bool isSafeHeaderValue(const QByteArray& value) {
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// Scheme, host and port: what a connection can be reused for.
QByteArray originOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QStringLiteral("https") ? 443 : 80);
    return (scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port))
        .toUtf8();
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || host == QStringLiteral("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QStringLiteral("127")) return false;
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        bool ok = false;
        const int number = part.toInt(&ok);
        return ok && number >= 0 && number <= 255 && !part.startsWith(QLatin1Char('+'));
    });
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one transfer collects from libcurl's callbacks.
struct Transfer {
    Transfer(const HttpRequest& sent, bool redirectMayFollow)
        : request(&sent)
        , mayRedirect(redirectMayFollow) {}

    const HttpRequest* request = nullptr;
    HttpResponse response;
    bool mayRedirect = false; // a redirect answered here is followed, not returned
    bool redirected = false;  // it was: the body is dropped
    bool answered = false;    // some of the answer has arrived
    qint64 received = 0;      // body bytes so far
    bool sinkRefused = false;
    bool tooLarge = false;
    bool idleExpired = false;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();

    void noteActivity() { lastActivity = std::chrono::steady_clock::now(); }
};

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    transfer->noteActivity();
    if (transfer->received + qint64(bytes) > transfer->request->maxResponseBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->received += qint64(bytes);
    if (transfer->redirected) return bytes;
    if (transfer->request->bodySink) {
        if (transfer->request->bodySink(data, qsizetype(bytes))) return bytes;
        transfer->sinkRefused = true;
        return 0;
    }
    transfer->response.body.append(data, qsizetype(bytes));
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    transfer->noteActivity();
    transfer->answered = true;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after an interim 1xx): only the final one's headers count.
        transfer->response.headers.clear();
        transfer->response.status = line.split(' ').value(1).toInt();
    } else if (line.isEmpty()) {
        // The end of a header block: a redirect to follow is known before its body arrives.
        transfer->redirected = transfer->mayRedirect && isRedirectStatus(transfer->response.status) &&
                               transfer->response.header("Location").has_value();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // A value with a stray CR or NUL could never be sent back (an ETag, say): leave it out.
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (isSafeHeaderValue(value)) transfer->response.headers.append({line.left(colon).trimmed(), value});
    }
    return bytes;
}

// The idle time-out is checked here and nowhere else: the exchange fails when no byte of the request
// or response has moved for that long, connecting and the TLS handshake included. (libcurl's
// low-speed limit compares an average, so it would end a slow transfer that is still alive.) libcurl
// calls this about once a second while nothing moves, so the time-out fires up to a second late.
int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* transfer = static_cast<Transfer*>(context);
    if (transfer->request->stop.stop_requested()) return 1;
    if (downloaded != transfer->lastDown || uploaded != transfer->lastUp) {
        transfer->lastDown = downloaded;
        transfer->lastUp = uploaded;
        transfer->noteActivity();
    } else if (std::chrono::steady_clock::now() - transfer->lastActivity >= transfer->request->idleTimeout) {
        transfer->idleExpired = true;
        return 1;
    }
    return 0;
}

// What is left of the whole exchange's time; throws when nothing is.
std::chrono::milliseconds timeLeftUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        throw TransportError(TransportError::Kind::transfer, CURLE_OPERATION_TIMEDOUT,
                             QStringLiteral("The request timed out."));
    return left;
}

// A connection kept open since the last request, which the server closed as this one went out on it:
// the request failed on that connection before any of its answer came back.
bool failedOnClosedConnection(CURL* curl, CURLcode result, const Transfer& transfer) {
    if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING) return false;
    long newConnections = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &newConnections);
    return newConnections == 0 && !transfer.answered;
}

} // namespace

// The DNS cache and TLS sessions that every transfer of the process shares, under the lock callbacks
// as libcurl requires. Connections are not shared here: libcurl does not support a connection cache
// shared between threads (see Pool).
struct HttpClient::Shared {
    std::unique_ptr<CURLSH, ShareDeleter> share;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    // Built once, by process() (a function-local static, so the first caller runs it alone).
    Shared() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share.reset(curl_share_init());
        curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* context) {
        static_cast<Shared*>(context)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* context) {
        static_cast<Shared*>(context)->locks[data].unlock();
    }

    static std::shared_ptr<Shared> process() {
        static const std::shared_ptr<Shared> instance = std::make_shared<Shared>();
        return instance;
    }
};

// An easy handle keeps its own connections open between transfers, and may move between threads as
// long as one thread uses it at a time. So a transfer borrows a handle, preferably the one that last
// talked to the same server (it may still hold that connection open), and gives it back when done.
// The handles outlive the worker threads, so the next request to a provider finds its connection warm.
struct HttpClient::Pool {
    struct Idle {
        std::unique_ptr<CURL, EasyDeleter> handle;
        QByteArray origin; // of its last transfer
    };

    std::mutex mutex;
    std::vector<Idle> idle; // the most recently returned last

    std::unique_ptr<CURL, EasyDeleter> take(const QByteArray& origin) {
        std::lock_guard lock(mutex);
        if (idle.empty()) return nullptr;
        auto chosen = std::find_if(idle.rbegin(), idle.rend(),
                                   [&](const Idle& entry) { return entry.origin == origin; });
        if (chosen == idle.rend()) chosen = idle.rbegin();
        std::unique_ptr<CURL, EasyDeleter> handle = std::move(chosen->handle);
        idle.erase(std::next(chosen).base());
        return handle;
    }

    void giveBack(std::unique_ptr<CURL, EasyDeleter> handle, QByteArray origin) {
        std::lock_guard lock(mutex);
        idle.push_back({std::move(handle), std::move(origin)});
    }

    // A handle lent to one transfer, with no options set; given back however the transfer ends.
    class Lease {
    public:
        Lease(Pool& pool, CURLSH* share, QByteArray origin)
            : pool_(pool)
            , origin_(std::move(origin))
            , handle_(pool.take(origin_)) {
            if (handle_) return;
            handle_.reset(curl_easy_init());
            if (!handle_)
                throw TransportError(TransportError::Kind::transfer, CURLE_FAILED_INIT,
                                     QStringLiteral("Could not start a transfer."));
            curl_easy_setopt(handle_.get(), CURLOPT_SHARE, share);
        }
        ~Lease() {
            // Drops the options, which point into this transfer; keeps the open connections and the share.
            curl_easy_reset(handle_.get());
            pool_.giveBack(std::move(handle_), std::move(origin_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        CURL* get() const { return handle_.get(); }

    private:
        Pool& pool_;
        QByteArray origin_;
        std::unique_ptr<CURL, EasyDeleter> handle_;
    };
};

HttpClient::HttpClient()
    : shared_(Shared::process())
    , pool_(std::make_unique<Pool>()) {}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared() {
    // Never destroyed: a transfer still running on a worker thread at exit gives its handle back to it.
    static HttpClient* const client = new HttpClient;
    return *client;
}

bool HttpClient::isAllowedURL(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") ||
           (scheme == QStringLiteral("http") && isLoopbackHost(url.host()));
}

HttpResponse HttpClient::send(const HttpRequest& request) {
    using Kind = TransportError::Kind;
    if (!isAllowedURL(request.url))
        throw TransportError(Kind::insecureURL, 0, QStringLiteral("Only https addresses can be reached."));
    if (!isToken(request.method))
        throw TransportError(Kind::invalidRequest, 0, QStringLiteral("Invalid HTTP method."));

    std::unique_ptr<curl_slist, ListDeleter> headerList;
    const auto addHeader = [&](const QByteArray& line) {
        curl_slist* extended = curl_slist_append(headerList.get(), line.constData());
        if (!extended) throw TransportError(Kind::invalidRequest, 0, QStringLiteral("Out of memory."));
        headerList.release();
        headerList.reset(extended);
    };
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isSafeHeaderValue(value))
            throw TransportError(Kind::invalidRequest, 0,
                                 QStringLiteral("A request header holds a line break."));
        // "Name;" is libcurl's way to send a header with an empty value.
        addHeader(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    addHeader("Expect:"); // no 100-continue round trip before uploads

    const bool mayFollow = request.method == "GET" || request.method == "HEAD";
    // The total time-out covers every hop.
    const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout;
    QUrl url = request.url;
    for (int hop = 0;; ++hop) {
        HttpResponse response;
        const bool redirected = sendOnce(request, url, headerList.get(),
                                         mayFollow && hop < request.maxRedirects, deadline, response);
        if (!redirected) return response;
        const QUrl next = url.resolved(QUrl(QString::fromUtf8(*response.header("Location"))));
        // A redirect may not lead where the first address could not, nor from https down to http.
        const bool downgrade = url.scheme().toLower() == QStringLiteral("https") &&
                               next.scheme().toLower() != QStringLiteral("https");
        if (!isAllowedURL(next) || downgrade)
            throw TransportError(Kind::insecureURL, 0,
                                 QStringLiteral("A redirect led to an address other than https."));
        url = next;
    }
}

bool HttpClient::sendOnce(const HttpRequest& request, const QUrl& url, curl_slist* headers, bool mayRedirect,
                          std::chrono::steady_clock::time_point deadline, HttpResponse& response) {
    using Kind = TransportError::Kind;
    const Pool::Lease handle(*pool_, shared_->share.get(), originOf(url));
    CURL* curl = handle.get();
    Transfer transfer(request, mayRedirect);

    const QByteArray encodedURL = url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, encodedURL.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Plain http only ever goes to this computer: never hand it, and the key in it, to a proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxResponseBytes));

    if (request.method == "GET" && request.body.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
        if (request.method == "POST" || !request.body.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        }
    }

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const auto perform = [&] {
        if (request.totalTimeout.count() > 0)
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeLeftUntil(deadline).count()));
        return curl_easy_perform(curl);
    };
    CURLcode result = perform();
    // libcurl sends a request again by itself after some of these failures, but not after all of them
    // (not after a send error while a body goes out): nothing of the answer came back, so the request
    // goes once more, on a new connection.
    if (failedOnClosedConnection(curl, result, transfer)) {
        transfer = Transfer(request, mayRedirect);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        result = perform();
    }
    if (transfer.idleExpired)
        throw TransportError(Kind::transfer, CURLE_OPERATION_TIMEDOUT,
                             QStringLiteral("No data within the time-out."));
    if (result == CURLE_ABORTED_BY_CALLBACK)
        throw TransportError(Kind::cancelled, result, QStringLiteral("The request was cancelled."));
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw TransportError(Kind::responseTooLarge, result, QStringLiteral("The response is too large."));
    if (transfer.sinkRefused)
        throw TransportError(Kind::transfer, CURLE_WRITE_ERROR,
                             QStringLiteral("The response couldn't be stored."));
    if (result != CURLE_OK)
        throw TransportError(Kind::transfer, result, QString::fromUtf8(curl_easy_strerror(result)));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = int(status);
    response = std::move(transfer.response);
    return transfer.redirected;
}

} // namespace lark
