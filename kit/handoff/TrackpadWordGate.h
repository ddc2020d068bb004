#pragma once

#include <QString>

#include <optional>

namespace lark {

// Holds back accumulated word steps until the text has visibly changed since the last release, or
// the settle time has passed, so steps are not issued faster than the text can follow.
class TrackpadWordGate {
public:
    explicit TrackpadWordGate(double settleTimeout);

    void add(long long steps);
    // The whole backlog when a release is allowed now; nothing otherwise.
    std::optional<long long> take(const std::optional<QString>& snapshot, double now);

    long long backlog() const { return backlog_; }
    double settleTimeout() const { return settleTimeout_; }
    void setSettleTimeout(double seconds) { settleTimeout_ = seconds; }

private:
    long long backlog_ = 0;
    double settleTimeout_;
    std::optional<QString> snapshot_;
    std::optional<double> issuedAt_;
};

} // namespace lark
