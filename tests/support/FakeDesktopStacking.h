#pragma once

#include "app/platform/DesktopStacking.h"

namespace lark::test {

// Compositing is whatever the test says; the desktop's changes are emitted by the test.
class FakeDesktopStacking final : public DesktopStacking {
public:
    bool isCompositing() const override { return compositing; }

    void setCompositing(bool value) {
        compositing = value;
        emit compositingChanged();
    }

    bool compositing = true;
};

} // namespace lark::test
