#pragma once

#include "kit/net/HttpClient.h"
#include "kit/platform/Clock.h"
#include "kit/usage/AccountUsage.h"
#include "kit/usage/UsageProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <stop_token>

namespace lark {

// Asks a provider's own usage interface what the account used in the current calendar month. Keeps
// nothing between calls. Blocking: call it off the main thread. Every request is a GET to the provider's
// address from ServiceAddresses, carries the credential only in its key header, follows no redirect and
// asks for one page.
class UsageClient {
public:
    using QueryItems = QList<QPair<QString, QString>>;

    explicit UsageClient(HttpClient& http, const Clock& clock = Clock::system());

    // The account usage of the current month. Throws STTError (http, badResponse; badResponse for Groq,
    // which has no usage interface), UsageError, or TransportError. A stop requested through `stop` ends
    // the fetch with TransportError::Kind::cancelled, even inside a request whose data is optional.
    AccountUsage fetch(UsageProvider provider, const QString& credential, std::stop_token stop = {}) const;

    // Day 1 of the month of `now`, 00:00 local time; `now` itself when that moment does not exist.
    static QDateTime monthStart(const QDateTime& now);

    // A refusal (401 or 403) whose body names a missing permission becomes UsageError for `provider`;
    // every other error is given back unchanged.
    static std::exception_ptr mapPermissionError(std::exception_ptr error, UsageProvider provider);

    // The display name of the first speech model, then the first cleanup model, whose provider model id
    // equals `modelID` exactly; else `modelID` itself.
    static QString modelLabel(const QString& modelID);

    // Whether an error is the end of a request whose stop was requested.
    static bool isCancellation(std::exception_ptr error);

private:
    // What every request of one fetch shares.
    struct Fetch {
        QString credential;
        QDateTime monthStart;
        std::stop_token stop;
    };

    AccountUsage fetchOpenAI(const Fetch& fetch) const;
    AccountUsage fetchAnthropic(const Fetch& fetch) const;
    AccountUsage fetchElevenLabs(const Fetch& fetch) const;
    AccountUsage fetchDeepgram(const Fetch& fetch) const;
    // Model id -> the metric summed over the month.
    QList<QPair<QString, double>> characterStats(const Fetch& fetch, const QString& metric) const;

    HttpRequest organizationRequest(const Fetch& fetch, const QString& path, const QueryItems& extra) const;
    HttpRequest anthropicRequest(const Fetch& fetch, const QString& path, const QueryItems& extra) const;
    HttpRequest elevenLabsRequest(const Fetch& fetch, const QString& path, const QueryItems& query) const;
    HttpRequest deepgramRequest(const Fetch& fetch, const QString& path, const QueryItems& query) const;

    // The body of a 2xx answer; STTError::http with the body's start, any echo of the credential
    // redacted, for every other status.
    QByteArray send(const Fetch& fetch, HttpRequest request) const;

    HttpClient& http_;
    const Clock& clock_;
};

} // namespace lark
