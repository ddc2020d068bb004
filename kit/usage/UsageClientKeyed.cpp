// The ElevenLabs and Deepgram fetchers, which read the account's usage with the ordinary API key.

#include "kit/usage/UsageClient.h"

#include "kit/text/LocalizedFormat.h"
#include "kit/transcription/STTError.h"
#include "kit/usage/UsageDecoding.h"
#include "kit/usage/UsageFormat.h"
#include "kit/usage/UsageSums.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace lark {

namespace {

using namespace UsageDecoding;

// The subscription's "Credits used" row.
AccountUsage::Row creditsUsedRow(const QByteArray& body) {
    // The used and limit figures are read as required, while reset time and tier are optional, so
    // a missing tier or reset date shortens the detail text but does not cost the row.
    const QJsonObject subscription = object(body);
    const qint64 used = requiredInteger(subscription, "character_count");
    const qint64 limit = requiredInteger(subscription, "character_limit");
    const std::optional<qint64> reset = optionalInteger(subscription, "next_character_count_reset_unix");
    const std::optional<QString> tier = optionalText(subscription, "tier");

    QStringList details;
    if (tier && !tier->isEmpty()) details << *tier + QStringLiteral(" plan");
    if (reset) {
        // The reset time is read as seconds since the epoch. A value too large for a valid date is
        // left out of the details instead of being shown as a broken one.
        const QDateTime resetDate = QDateTime::fromSecsSinceEpoch(*reset, Qt::UTC);
        if (resetDate.isValid()) details << QStringLiteral("resets ") + text::mediumDate(resetDate);
    }
    // With a tier of "creator" and a valid reset date the detail reads "creator plan · resets" and
    // the date; with neither, the row carries no detail at all rather than an empty text.
    return {QStringLiteral("Credits used"),
            UsageFormat::count(used) + QStringLiteral(" of ") + UsageFormat::count(limit),
            details.isEmpty() ? std::nullopt : std::optional<QString>(details.join(QStringLiteral(" · ")))};
}

// A project id as one path segment. "", "." and ".." would name another path (a ".." would send the key
// to another endpoint of the provider), so they are refused as a malformed answer.
QString pathSegment(const QString& id) {
    if (id.isEmpty() || id == u"." || id == u"..") throw STTError::badResponse();
    // Percent-encoding turns a slash inside an id into %2F, so "a/b" stays one segment. It leaves
    // dots as they are, which is why the dot names need the check above.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace

// Sums each model's array of figures into one number. The result holds one entry per model, in the
// order of the JSON object; a model with an empty array gives 0, and an object without models
// gives an empty list.
QList<QPair<QString, double>> UsageClient::characterStats(const Fetch& fetch, const QString& metric) const {
    // Both ends of the range go out in milliseconds, unlike the reset time in creditsUsedRow,
    // which is read in seconds.
    const QueryItems query{
        {QStringLiteral("start_unix"), QString::number(fetch.monthStart.toMSecsSinceEpoch())},
        {QStringLiteral("end_unix"), QString::number(clock_.now().toMSecsSinceEpoch())},
        {QStringLiteral("breakdown_type"), QStringLiteral("model")},
        {QStringLiteral("metric"), metric},
    };
    const QJsonObject usage = requiredObject(
        object(send(fetch, elevenLabsRequest(fetch, QStringLiteral("/v1/usage/character-stats"), query))),
        "usage");
    QList<QPair<QString, double>> sums;
    for (auto model = usage.begin(); model != usage.end(); ++model) {
        // A single entry of the wrong type rejects the whole metric. Skipping it would give a sum
        // that is too low but looks complete.
        if (!model.value().isArray()) throw STTError::badResponse();
        double sum = 0;
        for (const QJsonValue value : model.value().toArray()) {
            if (!value.isDouble()) throw STTError::badResponse();
            UsageSums::add(sum, value.toDouble());
        }
        sums.append({model.key(), sum});
    }
    return sums;
}

// Joins three requests of unequal weight: the subscription, the credits per model and the minutes
// per model. Either of the first two can carry the result alone, so a failure of the subscription
// is kept aside and thrown only if the credits bring nothing to show either.
AccountUsage UsageClient::fetchElevenLabs(const Fetch& fetch) const {
    AccountUsage usage;
    std::exception_ptr firstFailure;
    try {
        usage.summary.append(creditsUsedRow(
            send(fetch, elevenLabsRequest(fetch, QStringLiteral("/v1/user/subscription"), {}))));
    } catch (...) {
        // The stop check comes before the failure is stored; otherwise a stopped fetch would go on
        // to send the next request.
        if (isCancellation(std::current_exception())) throw;
        firstFailure = std::current_exception();
    }

    QList<QPair<QString, double>> credits;
    try {
        credits = characterStats(fetch, QStringLiteral("credits"));
    } catch (...) {
        if (isCancellation(std::current_exception())) throw;
        // An empty summary here means that the subscription request failed, so firstFailure is set
        // whenever the next line is reached. That first error is the one reported, not the one
        // just caught.
        if (!usage.summary.isEmpty()) return usage;
        std::rethrow_exception(mapPermissionError(firstFailure, UsageProvider::elevenlabs));
    }

    // The minutes only add a duration to each model's row.
    QHash<QString, double> minutes;
    // The map is filled only after characterStats has returned, so a failure leaves it empty and
    // the rows below show credits without a duration.
    try {
        for (const auto& [model, used] : characterStats(fetch, QStringLiteral("minutes_used")))
            minutes.insert(model, used);
    } catch (...) {
        if (isCancellation(std::current_exception())) throw;
    }

    // Largest use first; the stable sort leaves models with equal credits in the order
    // characterStats gave them.
    std::stable_sort(credits.begin(), credits.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [model, used] : credits) {
        if (!(used > 0)) continue;
        QStringList parts;
        // The minutes are matched by the provider's model id, before modelLabel replaces it.
        // UsageFormat::duration takes seconds, so 2.5 minutes are passed as 150.
        if (const double spoken = minutes.value(model, 0); spoken > 0)
            parts << UsageFormat::duration(spoken * 60);
        parts << UsageFormat::count(UsageSums::wholePart(used)) + QStringLiteral(" credits");
        usage.perModel.append({modelLabel(model), parts.join(QStringLiteral(" · ")), std::nullopt});
    }

    // The credits request succeeded at this point. If it named no model with credits above zero
    // and the subscription had failed, an empty result would hide that failure, so it is thrown
    // now.
    if (!usage.isEmpty() || !firstFailure) return usage;
    std::rethrow_exception(mapPermissionError(firstFailure, UsageProvider::elevenlabs));
}

AccountUsage UsageClient::fetchDeepgram(const Fetch& fetch) const {
    QByteArray projectsBody;
    try {
        projectsBody = send(fetch, deepgramRequest(fetch, QStringLiteral("/projects"), {}));
    } catch (...) {
        // No separate stop check is needed: mapPermissionError changes only refusals, so a
        // cancellation leaves here as it came.
        std::rethrow_exception(mapPermissionError(std::current_exception(), UsageProvider::deepgram));
    }
    QStringList projects;
    for (const QJsonValue project : requiredArray(object(projectsBody), "projects"))
        projects << requiredText(element(project), "project_id");
    // Only the first project is reported.
    if (projects.isEmpty()) throw STTError::badResponse();
    // The usage and balance requests both build on this path, so the id is checked and encoded
    // once, before either is sent.
    const QString project = QStringLiteral("/projects/") + pathSegment(projects.first());

    // Calendar days in the user's time zone, always in Western digits.
    const QueryItems days{
        {QStringLiteral("start"), fetch.monthStart.toLocalTime().date().toString(Qt::ISODate)},
        {QStringLiteral("end"), clock_.now().toLocalTime().date().toString(Qt::ISODate)},
    };
    // The audio row is the core of the result, so a failure while reading the usage leaves the
    // fetch, whereas a failed balance below does not.
    double hours = 0;
    qint64 requests = 0;
    for (const QJsonValue value :
         requiredArray(object(send(fetch, deepgramRequest(fetch, project + QStringLiteral("/usage"), days))),
                       "results")) {
        const QJsonObject result = element(value);
        const std::optional<double> total = optionalDouble(result, "total_hours");
        const std::optional<double> plain = optionalDouble(result, "hours");
        const std::optional<qint64> count = optionalInteger(result, "requests");
        // total_hours wins whenever it is present, even at 0; the two are never added together. A
        // result with total_hours 1.5 and hours 1.2 adds 1.5.
        UsageSums::add(hours, total ? *total : plain.value_or(0));
        UsageSums::add(requests, count.value_or(0));
    }
    AccountUsage usage;
    usage.summary.append({QStringLiteral("Audio this month"), UsageFormat::duration(hours * 3600),
                          UsageFormat::count(requests) + QStringLiteral(" requests, all models")});

    // The balance is a bonus: without it the audio row still stands.
    try {
        double balance = 0;
        for (const QJsonValue value : requiredArray(
                 object(send(fetch, deepgramRequest(fetch, project + QStringLiteral("/balances"), {}))),
                 "balances"))
            UsageSums::add(balance, requiredDouble(element(value), "amount"));
        // The row is appended after the whole list has been summed, so an answer that fails
        // halfway leaves no partial balance behind.
        usage.summary.append({QStringLiteral("Balance"), UsageFormat::money(balance),
                              QStringLiteral("prepaid credit remaining")});
    } catch (...) {
        if (isCancellation(std::current_exception())) throw;
    }
    return usage;
}

} // namespace lark
