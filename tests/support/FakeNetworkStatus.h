/*
 * Reports whatever connectivity the test last stored in state, which starts as unknown.
 */
#pragma once

#include "app/platform/NetworkStatus.h"

namespace lark::test {

class FakeNetworkStatus final : public NetworkStatus {
public:
    Connectivity connectivity() const override { return state; }

    Connectivity state = Connectivity::unknown;
};

} // namespace lark::test
