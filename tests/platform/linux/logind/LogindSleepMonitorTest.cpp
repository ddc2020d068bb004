// Plays logind on a private system bus.
#include "platform/linux/logind/LogindSleepMonitor.h"

#include "tests/support/PrivateSystemBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace lark {
namespace {

void sendPrepareForSleep(QDBusConnection& connection, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << sleeping;
    ASSERT_TRUE(connection.send(signal));
    // A reply from the bus means the bus has routed everything this connection sent before it.
    const QDBusMessage ping = connection.call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage);
}

// Runs the event loop until the monitor has sent `signal`, or a few seconds have passed.
bool waitFor(LogindSleepMonitor& monitor, void (LogindSleepMonitor::*signal)()) {
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(&monitor, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

TEST(LogindSleepMonitorTest, SleepAndWakeComeOnlyFromLogind) {
    test::PrivateSystemBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection logind = bus.connect("fake-logind");
    QDBusConnection impostor = bus.connect("impostor");
    ASSERT_TRUE(logind.isConnected() && impostor.isConnected());
    ASSERT_TRUE(logind.interface()->registerService(LogindSleepMonitor::service).isValid());

    LogindSleepMonitor monitor; // on the system bus this process was pointed at
    ASSERT_TRUE(monitor.isListening());
    int sleeps = 0, wakes = 0;
    QObject::connect(&monitor, &LogindSleepMonitor::willSleep, [&] { ++sleeps; });
    QObject::connect(&monitor, &LogindSleepMonitor::didWake, [&] { ++wakes; });

    // Another process sends the same signal first; the bus delivers in order, so had it been taken,
    // it would arrive before logind's.
    sendPrepareForSleep(impostor, true);
    sendPrepareForSleep(impostor, false);
    sendPrepareForSleep(logind, false);
    ASSERT_TRUE(waitFor(monitor, &LogindSleepMonitor::didWake));
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(sleeps, 0);

    sendPrepareForSleep(logind, true);
    ASSERT_TRUE(waitFor(monitor, &LogindSleepMonitor::willSleep));
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(wakes, 1);
}

TEST(LogindSleepMonitorTest, NoSystemBusIsNoFailure) {
    LogindSleepMonitor monitor(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere"));
    EXPECT_FALSE(monitor.isListening());
}

} // namespace
} // namespace lark
