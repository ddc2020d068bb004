#pragma once

#include "app/platform/LoginItem.h"

namespace lark::test {

// Remembers the login item's state; the test can make changes fail.
class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    bool registerItem(QString* error) override { return change(true, error); }
    bool unregisterItem(QString* error) override { return change(false, error); }

    bool enabled = false;
    QString failWith; // non-empty: every change fails with this reason
    int registerCalls = 0;
    int unregisterCalls = 0;

private:
    bool change(bool on, QString* error) {
        (on ? registerCalls : unregisterCalls)++;
        if (!failWith.isEmpty()) {
            if (error) *error = failWith;
            return false;
        }
        enabled = on;
        return true;
    }
};

} // namespace lark::test
