#pragma once

#include "kit/platform/Clock.h"
#include "kit/storage/Defaults.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

namespace lark {

// What this device sent to one model in one month.
struct UsageTotals {
    double seconds = 0;
    qint64 requests = 0;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;

    bool operator==(const UsageTotals&) const = default;

    // The update a transcription applies.
    static std::function<void(UsageTotals&)> recordDictation(double seconds);
    // The update a cleanup call applies.
    static std::function<void(UsageTotals&)> recordCleanup(qint64 input, qint64 output);
};

// month key ("2025-03") -> model id -> totals
using UsageMonths = QMap<QString, QMap<QString, UsageTotals>>;

// Per month and model: seconds of audio, requests and tokens sent from this device, for the 12 most
// recent months, kept in the defaults under "lark.usage.ledger". Main thread only.
class UsageLedger : public QObject {
    Q_OBJECT

public:
    static constexpr int keptMonths = 12;
    static inline const QString defaultsKey = QStringLiteral("lark.usage.ledger");

    UsageLedger(Defaults& defaults, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    void record(const QString& modelID, const std::function<void(UsageTotals&)>& update);
    void recordAudio(const QString& modelID, double seconds);
    void recordTokens(const QString& modelID, qint64 input, qint64 output);

    // Model id -> totals of one month; empty when the month has no records.
    QMap<QString, UsageTotals> totals(const QString& forMonth) const;
    const UsageMonths& months() const { return months_; }

    // "%04d-%02d" of the date's year and month in local time.
    static QString monthKey(const QDateTime& date);

signals:
    void monthsChanged();

private:
    void save() const;

    Defaults& defaults_;
    const Clock& clock_;
    UsageMonths months_;
};

} // namespace lark
