#include "app/tray/SingleInstance.h"

#include "tests/support/EventLoop.h"
#include "tests/support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace lark {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstanceTest, TheFirstOwnsTheNameAndTheSecondActivatesIt) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    SingleInstance first(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first"));
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activated, [&activations] { ++activations; });
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);

    // The second launch waits for the first's answer, which the first gives from its event loop:
    // the second runs on a thread of its own here, as it runs in a process of its own in use.
    std::atomic<int> secondRole{-1};
    QThread* second = QThread::create([&secondRole] {
        SingleInstance instance(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second"));
        secondRole = int(instance.claim());
    });
    second->start();
    EXPECT_TRUE(test::runEventLoopUntil([&] { return secondRole != -1; }, 20s));
    second->wait();
    delete second;
    EXPECT_EQ(secondRole, int(SingleInstance::Role::second));
    EXPECT_EQ(activations, 1);
    QDBusConnection::disconnectFromBus("second");
    QDBusConnection::disconnectFromBus("first");
}

TEST(SingleInstanceTest, AFirstThatDoesNotAnswerIsToldApartAndNotWaitedForLong) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    SingleInstance first(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first"));
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);

    // The first answers from this thread's event loop, which the second's claim holds here: a first
    // process that is stuck.
    SingleInstance second(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second"));
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(second.claim(), SingleInstance::Role::unanswered);
    EXPECT_LT(waited.elapsed(), 5000) << "about a second for the answer, not the bus's 25 s";
    QDBusConnection::disconnectFromBus("second");
    QDBusConnection::disconnectFromBus("first");
}

TEST(SingleInstanceTest, TheNameIsFreeAgainWhenTheFirstEnds) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    {
        SingleInstance first(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first"));
        ASSERT_EQ(first.claim(), SingleInstance::Role::first);
    }
    SingleInstance next(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "next"));
    EXPECT_EQ(next.claim(), SingleInstance::Role::first);
    QDBusConnection::disconnectFromBus("first");
    QDBusConnection::disconnectFromBus("next");
}

TEST(SingleInstanceTest, WithoutASessionBusItRunsAlone) {
    SingleInstance instance(QDBusConnection(QStringLiteral("not connected")));
    EXPECT_EQ(instance.claim(), SingleInstance::Role::alone);
}

} // namespace
} // namespace lark
