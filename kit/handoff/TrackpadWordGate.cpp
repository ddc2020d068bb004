/*
 * Gathers word steps and hands out the whole sum at once, then holds later steps until the
 * snapshot differs or the timeout has run.
 */
#include "kit/handoff/TrackpadWordGate.h"

#include <limits>

namespace lark {

TrackpadWordGate::TrackpadWordGate(double settleTimeout)
    : settleTimeout_(settleTimeout) {}

void TrackpadWordGate::add(long long steps) {
    // Saturates rather than overflowing: an overflowing backlog would be undefined behaviour.
    long long sum = 0;
    if (__builtin_add_overflow(backlog_, steps, &sum))
        sum = steps > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
    backlog_ = sum;
}

std::optional<long long> TrackpadWordGate::take(const std::optional<QString>& snapshot, double now) {
    if (issuedAt_) {
        // Held steps stay in the backlog. With a timeout of 0.5 and a release at 10.0, an
        // unchanged snapshot blocks at 10.3 but not at 10.5.
        if (snapshot == snapshot_ && now - *issuedAt_ < settleTimeout_) return std::nullopt;
        issuedAt_.reset();
    }
    if (backlog_ == 0) return std::nullopt;
    const long long released = backlog_;
    backlog_ = 0;
    snapshot_ = snapshot;
    issuedAt_ = now;
    return released;
}

} // namespace lark
