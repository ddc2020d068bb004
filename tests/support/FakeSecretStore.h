/*
 * Keeps secrets in a map keyed by service and account together, and reading, writing and removing
 * each lock the same mutex. While unavailable is set, all three fail and leave the items
 * untouched, so they can be read again once it is cleared.
 */
#pragma once

#include "kit/platform/SecretStore.h"

#include <QMap>
#include <QPair>

#include <mutex>

namespace lark::test {

// Secrets in memory. The test can make the whole store unavailable, as a locked or missing keyring.
class FakeSecretStore final : public SecretStore {
public:
    Read read(const QString& service, const QString& account) override {
        std::lock_guard lock(mutex_);
        // Tested before the lookup, so an unavailable store is reported as such even for a pair
        // that was never written.
        if (unavailable) return {Status::unavailable, {}};
        const auto found = items.constFind({service, account});
        if (found == items.constEnd()) return {Status::notFound, {}};
        return {Status::found, *found};
    }
    bool write(const QString& service, const QString& account, const QByteArray& data) override {
        std::lock_guard lock(mutex_);
        if (unavailable) return false;
        items.insert({service, account}, data);
        return true;
    }
    bool remove(const QString& service, const QString& account) override {
        std::lock_guard lock(mutex_);
        if (unavailable) return false;
        // Removing an absent pair changes nothing and still counts as success.
        items.remove({service, account});
        return true;
    }

    bool unavailable = false;
    QMap<QPair<QString, QString>, QByteArray> items; // (service, account) -> data

private:
    std::mutex mutex_;
};

} // namespace lark::test
