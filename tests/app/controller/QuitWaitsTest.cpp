#include "app/controller/QuitWaits.h"

#include "kit/storage/Defaults.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lark {
namespace {

using namespace std::chrono_literals;

// The settings file on a slow disk: each write is run on a thread of its own a while after it was handed
// over, so a change made just before the quit is still on its way when the quit begins.
class SlowDisk {
public:
    SlowDisk()
        : thread_([this] { runWrites(); }) {}
    ~SlowDisk() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    Defaults::WriteQueue queue() {
        return [this](std::function<void()> write) {
            std::lock_guard lock(mutex_);
            writes_.push_back(std::move(write));
            changed_.notify_all();
        };
    }

private:
    void runWrites() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || !writes_.empty(); });
            if (writes_.empty()) return;
            std::function<void()> write = std::move(writes_.front());
            writes_.pop_front();
            lock.unlock();
            // The disk's own pace, not a synchronisation: the quit has to wait it out.
            std::this_thread::sleep_for(250ms);
            write();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> writes_;
    bool ending_ = false;
    std::thread thread_;
};

// A setting changed just before the quit is in the file when the quit's waits are over, whichever of
// the other waits runs out; each wait has its turn, in order, within its own deadline.
TEST(QuitWaitsTest, TheLastSettingIsWrittenWhicheverWaitRunsOut) {
    struct Case {
        const char* name;
        const char* runsOut; // null: none
    };
    const Case cases[] = {
        {"nothing runs out", nullptr},
        {"the store thread's work runs out", "store"},
        {"a request in flight runs out", "background"},
        {"the sync folder's writes run out", "sync"},
        {"the keyring's lane runs out", "keyring"},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        const QString path = folder.file("config/defaults.json");
        SlowDisk disk;
        Defaults defaults(path, Defaults::Writers::thisProcess, disk.queue());
        defaults.setString("lark.lastChange", QString::fromLatin1(c.name));

        QStringList asked;
        const auto wait = [&](const char* name) {
            return [&asked, &c, name](QDeadlineTimer deadline) {
                asked << QString::fromLatin1(name);
                EXPECT_FALSE(deadline.isForever()) << c.name << ": " << name;
                // A wait that runs out has used its time: the deadline is over.
                return c.runsOut == nullptr || QByteArray(c.runsOut) != name;
            };
        };
        const QuitWaits waits{
            .storeThread = wait("store"),
            .settings =
                [&](QDeadlineTimer deadline) {
                    asked << QStringLiteral("settings");
                    return defaults.flush(deadline);
                },
            .backgroundWork = wait("background"),
            .syncFolder = wait("sync"),
            .keyring = wait("keyring"),
        };
        // Generous for the slow disk: a failure here is a hang, not a slow machine.
        const bool finished = waits.run(QDeadlineTimer(1000), QDeadlineTimer(30000));

        EXPECT_EQ(finished, c.runsOut == nullptr) << c.name;
        EXPECT_EQ(asked, (QStringList{"store", "settings", "background", "sync", "keyring"})) << c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name << ": no settings file after the quit";
        EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("lark.lastChange").toString(),
                  QString::fromLatin1(c.name));
    }
}

} // namespace
} // namespace lark
