/*
 * Asks a provider's web API for the current month's usage with the user's credential, and sorts
 * out what failed. A fetch settles the credential, the month's start and the stop token once, and
 * its requests draw on that one value. The request builders turn it into an address and an
 * authentication header, and send() adds the stop token and turns an unsuccessful status into an
 * exception. mapPermissionError() and isCancellation() then tell a key without usage rights and a
 * cancelled request from other failures.
 */
#include "kit/usage/UsageClient.h"

#include "kit/models/CleanupCatalog.h"
#include "kit/models/STTCatalog.h"
#include "kit/net/ServiceAddresses.h"
#include "kit/net/TransportError.h"
#include "kit/transcription/STTError.h"
#include "kit/usage/UsageError.h"

namespace lark {

UsageClient::UsageClient(HttpClient& http, const Clock& clock)
    : http_(http)
    , clock_(clock) {}

// The month is the user's, not UTC's: on 15 March 2024 at UTC+2 the result is 1 March 00:00 local,
// which is 29 February 22:00 UTC. If that midnight isn't a valid local time, `now` itself is
// returned, so the result is valid whenever `now` is.
QDateTime UsageClient::monthStart(const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    const QDateTime start(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::LocalTime);
    return start.isValid() ? start : now;
}

AccountUsage UsageClient::fetch(UsageProvider provider, const QString& credential,
                                std::stop_token stop) const {
    // The clock is read once, so a fetch that runs past midnight on the last day keeps one month
    // for all its requests.
    const Fetch fetch{credential, monthStart(clock_.now()), std::move(stop)};
    switch (provider) {
    // Fails before any request is made.
    case UsageProvider::groq:
        throw STTError::badResponse();
    case UsageProvider::openai:
        return fetchOpenAI(fetch);
    case UsageProvider::elevenlabs:
        return fetchElevenLabs(fetch);
    case UsageProvider::deepgram:
        return fetchDeepgram(fetch);
    case UsageProvider::anthropic:
        return fetchAnthropic(fetch);
    }
    throw STTError::badResponse();
}

// The token of the fetch replaces whatever the request carried, so builders needn't set one. The
// status and body go into the exception because mapPermissionError() decides by them.
QByteArray UsageClient::send(const Fetch& fetch, HttpRequest request) const {
    request.stop = fetch.stop;
    const HttpResponse response = http_.send(request);
    if (!response.isSuccess()) throw STTError::http(response.status, response.body, fetch.credential);
    return response.body;
}

// `error` must not be null, since rethrowing a null pointer is undefined. Rethrowing is the way to
// see the type inside; whatever doesn't match comes back as the same pointer. A 403 whose body
// holds "Missing_Permissions" becomes keyLacksUsagePermission, while a 500 with that body stays as
// it was.
std::exception_ptr UsageClient::mapPermissionError(std::exception_ptr error, UsageProvider provider) {
    // Keep these in lower case: the body is lowered before the search, so a capital letter here
    // would never match.
    static const QStringList phrases{
        QStringLiteral("missing_permissions"),
        QStringLiteral("missing the permission"),
        QStringLiteral("insufficient_permissions"),
        QStringLiteral("insufficient permissions"),
    };
    try {
        std::rethrow_exception(error);
    } catch (const STTError& http) {
        if (http.kind() != STTError::Kind::http || (http.status() != 401 && http.status() != 403))
            return error;
        const QString body = http.body().toLower();
        for (const QString& phrase : phrases)
            if (body.contains(phrase))
                return std::make_exception_ptr(UsageError::keyLacksUsagePermission(provider));
    } catch (...) {
    }
    return error;
}

// Also needs a non-null pointer. A TransportError of another kind, such as a timeout, counts as a
// real failure.
bool UsageClient::isCancellation(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TransportError& transport) {
        return transport.kind() == TransportError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

// Speech models are searched first, so their name wins if an ID is in both catalogs. An unknown ID
// is shown as it is.
QString UsageClient::modelLabel(const QString& modelID) {
    for (const STTModel& model : STTCatalog::models())
        if (model.modelID == modelID) return model.displayName;
    for (const CleanupModel& model : CleanupCatalog::models())
        if (model.modelID == modelID) return model.displayName;
    return modelID;
}

// --- requests

namespace {

// `path` is joined unescaped, so it must already be in encoded form. With no items, no "?" is
// added.
QUrl address(Service service, const QString& path, const UsageClient::QueryItems& query) {
    QByteArray url = ServiceAddresses::baseURL(service).value_or(QString()).toUtf8() + path.toUtf8();
    QList<QByteArray> items;
    // Everything but the unreserved characters is escaped, so a value arrives exactly as written.
    for (const auto& [name, value] : query)
        items << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    if (!items.isEmpty()) url += '?' + items.join('&');
    // The text is already percent-encoded, so it is parsed as such; strict mode rejects a
    // malformed address instead of repairing it.
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

HttpRequest getRequest(const QUrl& url) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    // No bytes for a minute ends the request; a slow answer that keeps coming is waited for.
    request.idleTimeout = std::chrono::seconds(60);
    return request;
}

} // namespace

// The start goes out as Unix seconds, which need no time zone: 1 March 2024 00:00 at UTC+2 is
// 1709244000. The limit of 31 one-day buckets matches the longest month. `extra` is appended, not
// merged, so a name repeated there is sent twice.
HttpRequest UsageClient::organizationRequest(const Fetch& fetch, const QString& path,
                                             const QueryItems& extra) const {
    QueryItems query{{QStringLiteral("start_time"), QString::number(fetch.monthStart.toSecsSinceEpoch())},
                     {QStringLiteral("bucket_width"), QStringLiteral("1d")},
                     {QStringLiteral("limit"), QStringLiteral("31")}};
    query += extra;
    HttpRequest request =
        getRequest(address(Service::openai, QStringLiteral("/v1/organization") + path, query));
    request.addHeader("Authorization", "Bearer " + fetch.credential.toUtf8());
    return request;
}

HttpRequest UsageClient::anthropicRequest(const Fetch& fetch, const QString& path,
                                          const QueryItems& extra) const {
    // Converted to UTC first because Qt writes a local time without an offset; in UTC the text
    // ends in "Z", as in 2024-02-29T22:00:00Z.
    QueryItems query{{QStringLiteral("starting_at"), fetch.monthStart.toUTC().toString(Qt::ISODate)},
                     {QStringLiteral("bucket_width"), QStringLiteral("1d")},
                     {QStringLiteral("limit"), QStringLiteral("31")}};
    query += extra;
    HttpRequest request = getRequest(address(Service::anthropic, path, query));
    request.addHeader("x-api-key", fetch.credential.toUtf8());
    request.addHeader("anthropic-version", "2023-06-01");
    return request;
}

// Adds no time range, unlike the two builders above: a caller that wants one puts it in `query`.
HttpRequest UsageClient::elevenLabsRequest(const Fetch& fetch, const QString& path,
                                           const QueryItems& query) const {
    HttpRequest request = getRequest(address(Service::elevenlabs, path, query));
    request.addHeader("xi-api-key", fetch.credential.toUtf8());
    return request;
}

// `path` is relative to "/v1", and the month's start is again left to `query`. The scheme word is
// "Token", not the "Bearer" of organizationRequest().
HttpRequest UsageClient::deepgramRequest(const Fetch& fetch, const QString& path,
                                         const QueryItems& query) const {
    HttpRequest request = getRequest(address(Service::deepgram, QStringLiteral("/v1") + path, query));
    request.addHeader("Authorization", "Token " + fetch.credential.toUtf8());
    return request;
}

} // namespace lark
