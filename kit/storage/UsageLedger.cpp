/*
 * Adds up usage per month and model in memory and writes the whole ledger as JSON to the defaults
 * after each update. The constructor decodes what was stored; recordAudio and recordTokens each
 * build a small update function and hand it to record, which applies it to the current month,
 * drops the oldest months, signals and saves. encodeMonths and decodeMonths must agree on the
 * field names and on the nesting of month, model and totals.
 */
#include "kit/storage/UsageLedger.h"

#include "kit/storage/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace lark {

namespace {

std::optional<UsageTotals> decodeTotals(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue seconds = object.value("seconds");
    const auto requests = JsonCoding::decodeInteger(object.value("requests"));
    const auto inputTokens = JsonCoding::decodeInteger(object.value("inputTokens"));
    const auto outputTokens = JsonCoding::decodeInteger(object.value("outputTokens"));
    // A missing "seconds" reads as an undefined value, which is not a double, so the entry is
    // rejected rather than taken as 0.
    if (!seconds.isDouble() || !requests || !inputTokens || !outputTokens) return std::nullopt;
    // The values are positional and must follow the field order of UsageTotals; the compiler would
    // not notice two swapped integers.
    return UsageTotals{seconds.toDouble(), *requests, *inputTokens, *outputTokens};
}

// Any month, model or field that does not decode makes the whole stored ledger unreadable.
std::optional<UsageMonths> decodeMonths(const QByteArray& data) {
    // Malformed JSON gives a null document, which fails the object test like a wrong root type
    // does.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) return std::nullopt;
    UsageMonths months;
    const QJsonObject root = document.object();
    for (auto month = root.begin(); month != root.end(); ++month) {
        if (!month.value().isObject()) return std::nullopt;
        const QJsonObject models = month.value().toObject();
        // Creates the month even when it holds no models, so an empty month survives loading.
        QMap<QString, UsageTotals>& totals = months[month.key()];
        for (auto model = models.begin(); model != models.end(); ++model) {
            const std::optional<UsageTotals> decoded = decodeTotals(model.value());
            if (!decoded) return std::nullopt;
            totals.insert(model.key(), *decoded);
        }
    }
    return months;
}

QByteArray encodeMonths(const UsageMonths& months) {
    QJsonObject root;
    for (auto month = months.begin(); month != months.end(); ++month) {
        QJsonObject models;
        for (auto model = month.value().begin(); model != month.value().end(); ++model) {
            const UsageTotals& totals = model.value();
            models.insert(model.key(), QJsonObject{{"seconds", totals.seconds},
                                                   {"requests", totals.requests},
                                                   {"inputTokens", totals.inputTokens},
                                                   {"outputTokens", totals.outputTokens}});
        }
        root.insert(month.key(), models);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

std::function<void(UsageTotals&)> UsageTotals::recordDictation(double seconds) {
    // Two calls with 1.5 and 2 seconds leave 3.5 seconds and 2 requests.
    return [seconds](UsageTotals& totals) {
        totals.seconds += seconds;
        totals.requests += 1;
    };
}

std::function<void(UsageTotals&)> UsageTotals::recordCleanup(qint64 input, qint64 output) {
    return [input, output](UsageTotals& totals) {
        totals.inputTokens += input;
        totals.outputTokens += output;
        totals.requests += 1;
    };
}

UsageLedger::UsageLedger(Defaults& defaults, const Clock& clock, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , clock_(clock) {
    // Absent and unreadable data both start an empty ledger.
    if (const std::optional<QByteArray> data = defaults_.data(defaultsKey))
        months_ = decodeMonths(*data).value_or(UsageMonths{});
}

// The local date decides: 23:30 UTC on March 31, 2025 gives "2025-04" at UTC+2. Zero padding keeps
// text order equal to time order, since "2025-9" would sort after "2025-10".
QString UsageLedger::monthKey(const QDateTime& date) {
    const QDate local = date.toLocalTime().date();
    return QString::asprintf("%04d-%02d", local.year(), local.month());
}

void UsageLedger::record(const QString& modelID, const std::function<void(UsageTotals&)>& update) {
    // Both lookups insert what is absent, so a new model starts from zeros. The update must use
    // this reference before the trimming below, which can erase map entries.
    QMap<QString, UsageTotals>& month = months_[monthKey(clock_.now())];
    update(month[modelID]);

    // QMap keeps its keys in ascending text order, which is time order for month keys.
    while (months_.size() > keptMonths)
        months_.erase(months_.begin());
    // Directly connected slots run here, when months() is already trimmed but the defaults still
    // hold the previous ledger.
    emit monthsChanged();
    save();
}

void UsageLedger::recordAudio(const QString& modelID, double seconds) {
    record(modelID, UsageTotals::recordDictation(seconds));
}

void UsageLedger::recordTokens(const QString& modelID, qint64 input, qint64 output) {
    record(modelID, UsageTotals::recordCleanup(input, output));
}

// Returns a copy, and asking for an unknown month does not add it to the ledger.
QMap<QString, UsageTotals> UsageLedger::totals(const QString& forMonth) const {
    return months_.value(forMonth);
}

void UsageLedger::save() const {
    defaults_.setData(defaultsKey, encodeMonths(months_));
}

} // namespace lark
