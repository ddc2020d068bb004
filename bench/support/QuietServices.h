#pragma once

// Quiet stand-ins for the desktop services, so that a benchmark's figures show the application's own
// work.
#include "app/controller/EditWatch.h"
#include "app/controller/TextInsertion.h"
#include "app/platform/AccessibilityTrust.h"
#include "app/platform/KeyTap.h"
#include "app/platform/LoginItem.h"
#include "app/platform/NetworkStatus.h"
#include "app/platform/TaskbarPresence.h"
#include "app/platform/WindowOpeners.h"
#include "app/platform/Workspace.h"
#include "kit/platform/AudioEngine.h"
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
        return true;
    }
    void remove(const QString& key) override { values.remove(key); }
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
        return {Status::found, *found};
    }
    bool write(const QString& service, const QString& account, const QByteArray& data) override {
        std::lock_guard lock(mutex_);
        items_.insert({service, account}, data);
        return true;
    }
    bool remove(const QString& service, const QString& account) override {
        std::lock_guard lock(mutex_);
        items_.remove({service, account});
        return true;
    }

private:
    std::mutex mutex_;
    QMap<QPair<QString, QString>, QByteArray> items_;
};

class NoAudio final : public lark::AudioEngineFactory {
public:
    std::unique_ptr<lark::AudioEngine> makeEngine() override { throw lark::AudioEngineError("no audio"); }
};

class StillWorkspace final : public lark::Workspace {
public:
    std::optional<lark::FrontmostApp> frontmostApplication() const override { return std::nullopt; }
};

class NoLoginItem final : public lark::LoginItem {
public:
    bool isEnabled() const override { return false; }
    bool registerItem(QString*) override { return false; }
    bool unregisterItem(QString*) override { return false; }
};

class Trusted final : public lark::AccessibilityTrust {
public:
    bool isTrusted() const override { return true; }
    bool requestTrust() override { return true; }
    QString missingReason() const override { return {}; }
};

class NoKeys final : public lark::KeyTap {
public:
    void setHandler(Handler) override {}
    std::optional<QString> watch(lark::HotkeyChoice) override { return std::nullopt; }
};

class NoInsertion final : public lark::TextInsertion, public lark::EditWatch {
public:
    void insert(const QString&, Done done) override { done({}); }
    void enableManualAccessibility() override {}
    void watch(const std::any&, const QString&) override {}
};

class Online final : public lark::NetworkStatus {
public:
    lark::Connectivity connectivity() const override { return lark::Connectivity::connected; }
};

class Taskbar final : public lark::TaskbarPresence {
public:
    void setShownInTaskbar(bool) override {}
};

class NoWindows final : public lark::WindowOpeners {
public:
    void showMainWindow(std::optional<lark::MainSection>, std::optional<QUuid>, lark::WindowFocus) override {}
    void revealInMainWindow(const QUuid&) override {}
    void showOnboarding() override {}
    void showSettings() override {}
};

} // namespace lark::bench
