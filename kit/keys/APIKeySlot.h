#pragma once

#include <QString>

namespace lark {

// One API-key field of the settings.
struct APIKeySlot {
    QString id; // the provider's raw value
    QString displayName;
    QString keychainAccount;
    QString keyHint;

    bool operator==(const APIKeySlot&) const = default;
};

} // namespace lark
