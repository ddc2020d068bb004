#pragma once

namespace lark {

enum class Connectivity { connected, notConnected, unknown };

// The desktop's own view of the network, when it has one.
class NetworkStatus {
public:
    virtual ~NetworkStatus() = default;

    // Answers from a cached state; unknown when no network service answers.
    virtual Connectivity connectivity() const = 0;
};

} // namespace lark
