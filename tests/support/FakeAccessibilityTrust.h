#pragma once

#include "app/platform/AccessibilityTrust.h"

namespace lark::test {

// Trusted or not as the test says; a request grants trust only when the test allows it.
class FakeAccessibilityTrust final : public AccessibilityTrust {
public:
    bool isTrusted() const override { return trusted; }
    bool requestTrust() override {
        ++requests;
        if (grantOnRequest) trusted = true;
        return trusted;
    }
    QString missingReason() const override { return trusted ? QString() : reason; }

    // The desktop changed its mind.
    void setTrusted(bool value) {
        trusted = value;
        emit trustChanged();
    }

    bool trusted = true;
    bool grantOnRequest = false;
    int requests = 0;
    QString reason = QStringLiteral("Turn on accessibility.");
};

} // namespace lark::test
