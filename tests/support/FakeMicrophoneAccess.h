#pragma once

#include "kit/platform/MicrophoneAccess.h"

namespace lark::test {

// The microphone's status as the test sets it; requests are counted, and answered only when the test
// changes the status.
class FakeMicrophoneAccess final : public MicrophoneAccess {
public:
    Status status() const override { return current; }
    void requestAccess() override { ++requests; }

    Status current = Status::authorized;
    int requests = 0;
};

} // namespace lark::test
