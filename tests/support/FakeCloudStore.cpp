/*
 * Simulates syncing through one shared map plus a local copy per device. A write updates both and
 * marks the key as waiting on the other devices; deliver() later copies the shared state into the
 * local one and signals the keys. The cloud must outlive its stores, which unregister themselves
 * on destruction.
 */
#include "tests/support/FakeCloudStore.h"

#include <algorithm>

namespace lark::test {

int FakeCloud::settle(int maxRounds) {
    int rounds = 0;
    // Allows one round beyond the limit: with 20, a result of 21 means the devices were still
    // writing, while 20 means they settled just in time.
    while (rounds <= maxRounds) {
        bool delivered = false;
        for (FakeCloudStore* device : std::vector<FakeCloudStore*>(devices_))
            delivered = device->deliver() || delivered;
        if (!delivered) break;
        ++rounds;
    }
    return rounds;
}

FakeCloudStore::FakeCloudStore(FakeCloud& cloud)
    : cloud_(cloud)
    , local_(cloud.values) {
    cloud_.devices_.push_back(this);
}

FakeCloudStore::~FakeCloudStore() {
    std::erase(cloud_.devices_, this);
}

void FakeCloudStore::publish(const QString& key) {
    ++cloud_.writes[key];
    for (FakeCloudStore* device : cloud_.devices_)
        if (device != this) device->waiting_.insert(key);
}

bool FakeCloudStore::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    // Comes after the removal branch, so an invalid value still removes a refused key.
    if (refusing.contains(key)) return false;
    local_.insert(key, value);
    cloud_.values.insert(key, value);
    publish(key);
    emit didStore(key, value);
    return true;
}

void FakeCloudStore::remove(const QString& key) {
    local_.remove(key);
    cloud_.values.remove(key);
    publish(key);
}

void FakeCloudStore::preset(const QString& key, const QVariant& value) {
    cloud_.values.insert(key, value);
    for (FakeCloudStore* device : cloud_.devices_)
        device->local_.insert(key, value);
}

bool FakeCloudStore::deliver(ChangeReason reason) {
    if (waiting_.isEmpty()) return false;
    QStringList keys(waiting_.begin(), waiting_.end());
    keys.sort();
    // Cleared before the signal, so keys that other devices write in response wait for the next
    // delivery.
    waiting_.clear();
    for (const QString& key : keys) {
        // Reads the shared value at delivery time, so several writes to one key arrive as one
        // change with the latest value.
        if (cloud_.values.contains(key))
            local_.insert(key, cloud_.values.value(key));
        else
            local_.remove(key);
    }
    emit didChangeExternally(reason, keys);
    return true;
}

} // namespace lark::test
