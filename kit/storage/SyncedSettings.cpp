#include "kit/storage/SyncedSettings.h"

namespace lark::SyncedSettings {

namespace {
// The stored value with its own type, asked type by type since the defaults answer only typed reads.
QVariant storedValue(const Defaults& defaults, const QString& key) {
    if (!defaults.contains(key)) return {};
    if (auto value = defaults.boolean(key)) return *value;
    if (auto value = defaults.string(key)) return *value;
    if (auto value = defaults.data(key)) return *value;
    if (auto value = defaults.stringList(key)) return *value;
    if (auto value = defaults.integer(key)) return *value;
    if (auto value = defaults.number(key)) return *value;
    return {};
}
} // namespace

void seedMissing(const Defaults& defaults, SettingsStore& store) {
    for (const QString& key : keys) {
        if (store.object(key).isValid()) continue;
        const QVariant local = storedValue(defaults, key);
        if (local.isValid()) store.set(local, key);
    }
}

} // namespace lark::SyncedSettings
