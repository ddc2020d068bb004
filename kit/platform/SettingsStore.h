#pragma once

#include <QString>
#include <QVariant>

namespace lark {

// A key-value store of settings whose values may be of any type (the cloud store is one).
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value under `key`, whatever its type; an invalid QVariant when there is none.
    virtual QVariant object(const QString& key) const = 0;
    // Stores `value` under `key`; an invalid QVariant removes the key.
    virtual void set(const QVariant& value, const QString& key) = 0;
};

} // namespace lark
