#pragma once

#include "kit/platform/CloudStore.h"

#include <QMap>
#include <QSet>

#include <vector>

namespace lark::test {

class FakeCloudStore;

// The cloud that several fake devices share. A device's write reaches the others only when the test
// delivers it, as the real store brings another device's change some time later.
class FakeCloud {
public:
    // Delivers every device's waiting changes, round after round, until none is left or `maxRounds`
    // passed. Returns the number of rounds that delivered something; more than `maxRounds` means the
    // devices kept writing (ping-pong).
    int settle(int maxRounds = 20);

    QMap<QString, QVariant> values;
    // Writes per key, over all devices.
    QMap<QString, int> writes;

private:
    friend class FakeCloudStore;
    std::vector<FakeCloudStore*> devices_;
};

// One device's view of the fake cloud.
class FakeCloudStore final : public CloudStore {
    Q_OBJECT

public:
    explicit FakeCloudStore(FakeCloud& cloud);
    ~FakeCloudStore() override;

    QVariant object(const QString& key) const override { return local_.value(key); }
    bool setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool synchronize() override {
        ++synchronizeCalls;
        return true;
    }
    bool reachesOtherDevices() const override { return shared; }

    // Brings the other devices' changes that wait for this device and reports them, as the real store
    // does, with the changed keys. False when nothing was waiting.
    bool deliver(ChangeReason reason = ChangeReason::serverChange);
    bool hasWaitingChanges() const { return !waiting_.isEmpty(); }

    // Sets a value as if it had arrived from elsewhere, without reporting it (the state found at start).
    void preset(const QString& key, const QVariant& value);

    int synchronizeCalls = 0;
    // False: a store that stays on this computer (no sync folder set up).
    bool shared = true;
    // Keys whose writes this device's store refuses, as a full store or a full disk does.
    QSet<QString> refusing;

private:
    void publish(const QString& key);

    FakeCloud& cloud_;
    QMap<QString, QVariant> local_;
    QSet<QString> waiting_;
};

} // namespace lark::test
