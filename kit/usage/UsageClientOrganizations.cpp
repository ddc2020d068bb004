// The OpenAI and Anthropic fetchers, which read an organization's usage with its admin key.

#include "kit/usage/UsageClient.h"

#include "kit/usage/UsageDecoding.h"
#include "kit/usage/UsageFormat.h"
#include "kit/usage/UsageSums.h"

#include <QMap>

#include <algorithm>

namespace lark {

namespace {

using namespace UsageDecoding;

// The zero defaults matter: the map's operator[] creates an entry the first time a model is seen,
// and the sums then start from it.
struct AudioSum {
    qint64 seconds = 0;
    qint64 requests = 0;
};

// Shared by both providers. The Anthropic fetcher never fills the request count and does not show
// it.
struct TokenSum {
    qint64 input = 0;
    qint64 output = 0;
    qint64 requests = 0;
};

// The entries of a per-model map ordered by a figure, largest first (equal figures by model id).
template <typename Sum, typename Figure>
QList<std::pair<QString, Sum>> largestFirst(const QMap<QString, Sum>& sums, Figure figure) {
    // QMap is walked in ascending key order and the stable sort keeps that order for ties: a=5,
    // b=9, c=5 comes out as b, a, c. An unstable sort could swap a and c.
    QList<std::pair<QString, Sum>> ordered;
    for (auto entry = sums.begin(); entry != sums.end(); ++entry)
        ordered.append({entry.key(), entry.value()});
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const auto& a, const auto& b) { return figure(a.second) > figure(b.second); });
    return ordered;
}

QString tokensValue(qint64 input, qint64 output) {
    return UsageFormat::tokens(input) + QStringLiteral(" in · ") + UsageFormat::tokens(output) +
           QStringLiteral(" out");
}

QString requestsText(qint64 requests) {
    return UsageFormat::count(requests) + QStringLiteral(" requests");
}

// Expects dollars; a caller that sums cents has to divide by 100 first.
AccountUsage::Row spendRow(double dollars) {
    return {QStringLiteral("Spend this month"), UsageFormat::money(dollars),
            QStringLiteral("whole organization")};
}

} // namespace

// Transcription and completion usage are both required, and an error in either ends the fetch.
// Each group is sorted on its own because seconds and tokens cannot be compared, so audio models
// are listed before all completion models.
AccountUsage UsageClient::fetchOpenAI(const Fetch& fetch) const {
    const QueryItems byModel{{QStringLiteral("group_by"), QStringLiteral("model")}};
    AccountUsage usage;

    QMap<QString, AudioSum> audio;
    // The same model can turn up in several results. The map folds them together, so results of 60
    // and 90 seconds for one model become a single row of 150 seconds.
    for (const QJsonObject& result : bucketResults(send(
             fetch, organizationRequest(fetch, QStringLiteral("/usage/audio_transcriptions"), byModel)))) {
        const std::optional<qint64> seconds = optionalInteger(result, "seconds");
        const std::optional<qint64> requests = optionalInteger(result, "num_model_requests");
        AudioSum& sum = audio[optionalText(result, "model").value_or(QStringLiteral("transcription"))];
        UsageSums::add(sum.seconds, seconds.value_or(0));
        UsageSums::add(sum.requests, requests.value_or(0));
    }
    // The map is keyed by the provider's model id, and the display name is looked up only here.
    // Two ids that share a display name therefore stay separate rows.
    for (const auto& [model, sum] : largestFirst(audio, [](const AudioSum& s) { return s.seconds; }))
        usage.perModel.append(
            {modelLabel(model), UsageFormat::duration(double(sum.seconds)), requestsText(sum.requests)});

    QMap<QString, TokenSum> completions;
    for (const QJsonObject& result : bucketResults(
             send(fetch, organizationRequest(fetch, QStringLiteral("/usage/completions"), byModel)))) {
        const std::optional<qint64> input = optionalInteger(result, "input_tokens");
        const std::optional<qint64> output = optionalInteger(result, "output_tokens");
        const std::optional<qint64> requests = optionalInteger(result, "num_model_requests");
        // Missing figures count as 0, so a result with only input tokens still contributes to its
        // model.
        TokenSum& sum = completions[optionalText(result, "model").value_or(QStringLiteral("completions"))];
        UsageSums::add(sum.input, input.value_or(0));
        UsageSums::add(sum.output, output.value_or(0));
        UsageSums::add(sum.requests, requests.value_or(0));
    }
    // Only input tokens decide the order: a model with 500 in and 10 out comes before one with 400
    // in and 9000 out.
    for (const auto& [model, sum] : largestFirst(completions, [](const TokenSum& s) { return s.input; }))
        usage.perModel.append(
            {modelLabel(model), tokensValue(sum.input, sum.output), requestsText(sum.requests)});

    // The spend is a bonus: without it the per-model rows still stand.
    try {
        double dollars = 0;
        for (const QJsonObject& result :
             bucketResults(send(fetch, organizationRequest(fetch, QStringLiteral("/costs"), {})))) {
            const std::optional<QJsonObject> amount = optionalObject(result, "amount");
            // A result without an amount, or an amount without a value, adds nothing and does not
            // fail the spend.
            const std::optional<double> value = amount ? optionalDouble(*amount, "value") : std::nullopt;
            UsageSums::add(dollars, value.value_or(0));
        }
        // The row is added once every result has been summed, so a failure midway shows no spend
        // instead of a partial one. A total of zero gives no row.
        if (dollars > 0) usage.summary.append(spendRow(dollars));
    } catch (...) {
        // Losing the spend is acceptable, but a stop must still end the fetch, so a cancellation
        // is passed on.
        if (isCancellation(std::current_exception())) throw;
    }
    return usage;
}

// The message usage is required and the cost report is optional, as with OpenAI, but token counts
// come in other fields and the cost comes in cents.
AccountUsage UsageClient::fetchAnthropic(const Fetch& fetch) const {
    AccountUsage usage;

    QMap<QString, TokenSum> messages;
    const QueryItems byModel{{QStringLiteral("group_by[]"), QStringLiteral("model")}};
    for (const QJsonObject& result : bucketResults(
             send(fetch, anthropicRequest(fetch, QStringLiteral("/v1/organizations/usage_report/messages"),
                                          byModel)))) {
        const std::optional<qint64> uncached = optionalInteger(result, "uncached_input_tokens");
        const std::optional<qint64> cacheRead = optionalInteger(result, "cache_read_input_tokens");
        const std::optional<qint64> output = optionalInteger(result, "output_tokens");
        TokenSum& sum = messages[optionalText(result, "model").value_or(QStringLiteral("messages"))];
        // Uncached and cache-read tokens go into the same input figure: 200 uncached and 800 read
        // from the cache show as 1000 in. The sort below uses this combined figure.
        UsageSums::add(sum.input, uncached.value_or(0));
        UsageSums::add(sum.input, cacheRead.value_or(0));
        UsageSums::add(sum.output, output.value_or(0));
    }
    // No request count is read from these results, so the rows have no detail text.
    for (const auto& [model, sum] : largestFirst(messages, [](const TokenSum& s) { return s.input; }))
        usage.perModel.append({modelLabel(model), tokensValue(sum.input, sum.output), std::nullopt});

    try {
        double cents = 0;
        for (const QJsonObject& result : bucketResults(
                 send(fetch, anthropicRequest(fetch, QStringLiteral("/v1/organizations/cost_report"), {})))) {
            // Written as a decimal text of cents; a number is taken too, anything else counts nothing.
            const QJsonValue amount = result.value(QLatin1String("amount"));
            // Both forms are taken as cents and share one sum, so a text "1250" and a number 50
            // make 1300.
            if (amount.isString())
                UsageSums::add(cents, decimalNumber(amount.toString()).value_or(0));
            else if (amount.isDouble())
                UsageSums::add(cents, amount.toDouble());
        }
        // The division happens once, on the total: 1300 cents become 13 dollars.
        if (cents > 0) usage.summary.append(spendRow(cents / 100));
    } catch (...) {
        if (isCancellation(std::current_exception())) throw;
    }
    return usage;
}

} // namespace lark
