#pragma once

#include "app/windows/UpdateControl.h"

#include <QStringList>

namespace lark::test {

// An updater whose state the test sets; each request is recorded as a line ("check", "install",
// "automatic on", "automatic off").
class FakeUpdateControl final : public UpdateControl {
public:
    Status status() const override { return current; }
    bool automatic() const override { return automaticChecks; }
    void setAutomatic(bool on) override {
        calls << (on ? QStringLiteral("automatic on") : QStringLiteral("automatic off"));
        automaticChecks = on;
        emit changed();
    }
    void checkNow() override { calls << QStringLiteral("check"); }
    void installAvailable() override { calls << QStringLiteral("install"); }

    void set(Status status) {
        current = std::move(status);
        emit changed();
    }

    Status current;
    bool automaticChecks = true;
    QStringList calls;
};

} // namespace lark::test
