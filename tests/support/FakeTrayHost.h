#pragma once

#include "app/platform/TrayHost.h"

namespace lark::test {

// A tray the test starts, stops and lets take the icon; counts how often it was asked.
class FakeTrayHost final : public TrayHost {
public:
    bool isRunning() override { return running; }
    bool holdsIcon() override {
        ++checks;
        return running && holds;
    }

    bool running = false;
    bool holds = false;
    int checks = 0;
};

} // namespace lark::test
