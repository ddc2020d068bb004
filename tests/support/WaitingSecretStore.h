#pragma once

#include "kit/platform/SecretStore.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

namespace lark::test {

// A keyring whose reads wait until the test lets them go, as one that shows an unlock prompt; then
// every read finds "sk-ant". The test releases it before the reads' thread pool is waited for.
class WaitingSecretStore final : public SecretStore {
public:
    Read read(const QString&, const QString&) override {
        std::unique_lock lock(mutex_);
        readerThread = QThread::currentThread();
        released_.wait(lock, [this] { return open_; });
        return {Status::found, "sk-ant"};
    }
    bool write(const QString&, const QString&, const QByteArray&) override { return false; }
    bool remove(const QString&, const QString&) override { return false; }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }

    QThread* readerThread = nullptr;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

} // namespace lark::test
