/*
 * Keeps stored values in maps that live as long as their object, so a new object starts empty and
 * nothing reaches a disk or a network. Storing a cloud value also announces it by signal, while
 * the secret store locks a mutex around each access so that several threads may use it. Requests
 * for windows are accepted and dropped.
 */
#pragma once

// Quiet stand-ins for the services a benchmark keeps to itself: a cloud and a keyring in memory, and
// windows that never open.
#include "app/platform/WindowOpeners.h"
#include "kit/platform/CloudStore.h"
#include "kit/platform/SecretStore.h"

#include <QMap>
#include <QPair>

#include <mutex>

namespace lark::bench {

class MemoryCloudStore final : public lark::CloudStore {
public:
    QVariant object(const QString& key) const override { return values.value(key); }
    bool setValue(const QString& key, const QVariant& value) override {
        values.insert(key, value);
        // Sent after the insertion, so a directly connected slot already reads the new value; it
        // is sent even when the value is unchanged.
        emit didStore(key, value);
        return true;
    }
    void remove(const QString& key) override { values.remove(key); }
    // Values are in the map as soon as they are set, so there is nothing to wait for.
    bool synchronize() override { return true; }

    QMap<QString, QVariant> values;
};

// Secrets in memory; empty until the benchmark stores a key.
class MemorySecretStore final : public lark::SecretStore {
public:
    Read read(const QString& service, const QString& account) override {
        std::lock_guard lock(mutex_);
        const auto found = items_.constFind({service, account});
        if (found == items_.constEnd()) return {};
        // The data is taken while the lock is held, since a write from another thread could
        // invalidate the iterator.
        return {Status::found, *found};
    }
    bool write(const QString& service, const QString& account, const QByteArray& data) override {
        std::lock_guard lock(mutex_);
        items_.insert({service, account}, data);
        return true;
    }
    bool remove(const QString& service, const QString& account) override {
        std::lock_guard lock(mutex_);
        // Removing a pair that was never stored changes nothing and still reports success.
        items_.remove({service, account});
        return true;
    }

private:
    std::mutex mutex_;
    QMap<QPair<QString, QString>, QByteArray> items_;
};

class NoWindows final : public lark::WindowOpeners {
public:
    void showMainWindow(std::optional<lark::MainSection>, std::optional<QUuid>, lark::WindowFocus) override {}
    void revealInMainWindow(const QUuid&) override {}
    void showOnboarding() override {}
    void showKeyStep() override {}
    void showSettings() override {}
};

} // namespace lark::bench
