// Plays NetworkManager on a private system bus.
#include "platform/linux/dbus/NetworkManagerStatus.h"

#include "tests/support/PrivateSystemBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace lark {
namespace {

const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString nmInterface = QStringLiteral("org.freedesktop.NetworkManager");

// Answers GetAll of NetworkManager's main object with the test's values.
class FakeNetworkManager final : public QDBusVirtualObject {
public:
    QVariantMap properties;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells Qt that the call was not handled, and Qt answers the caller with
        // an error.
        if (message.member() != "GetAll") return false;
        // The map is wrapped in one QVariant so that it travels as the reply's single argument,
        // the a{sv} that GetAll returns.
        connection.send(message.createReply(QVariant(properties)));
        return true;
    }
};

// Takes every call and never answers, as a NetworkManager that hangs.
class SilentNetworkManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning true claims the call as handled, so Qt sends no error in its place and the caller
    // is left waiting until its own timeout.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

// Returns once the bus has routed the signal, so changes sent one after another from different
// connections reach the status in the order of the calls. The bus stamps a signal with its
// sender's unique name, which is all that sets the impostor's signal apart from the real one. A
// failed assertion here ends this helper, not the test that called it.
void sendChange(QDBusConnection& connection, const QVariantMap& changed) {
    QDBusMessage signal =
        QDBusMessage::createSignal(nmPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // PropertiesChanged carries the interface, the changed values and the names of invalidated
    // properties; the last list is empty here.
    signal << nmInterface << changed << QStringList();
    ASSERT_TRUE(connection.send(signal));
    // A reply from the bus means it has routed everything this connection sent before.
    const QDBusMessage ping = connection.call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage);
}

// Runs the event loop until the status changes, or a few seconds have passed.
bool waitForChange(NetworkManagerStatus& status) {
    QEventLoop loop;
    bool changed = false;
    // The loop is the connection's context, so the lambda, which refers to locals, is disconnected
    // when this function returns.
    QObject::connect(&status, &NetworkManagerStatus::connectivityChanged, &loop, [&] {
        changed = true;
        loop.quit();
    });
    // The timer is tied to the loop as well: after an early change it goes away with the loop. On
    // a timeout `changed` is still false.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return changed;
}

TEST(NetworkManagerStatusTest, FollowsNetworkManagerAndOnlyIt) {
    test::PrivateSystemBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection networkManager = bus.connect("fake-network-manager");
    QDBusConnection impostor = bus.connect("impostor");
    FakeNetworkManager fake;
    // The values are unsigned because both properties have the D-Bus type u; a plain int would go
    // out as another type.
    fake.properties = {{"Connectivity", 4u}, {"State", 70u}, {"Version", "1.42.4"}};
    ASSERT_TRUE(networkManager.registerVirtualObject(nmPath, &fake));
    // The fake owns the name before the status is created, so the status's first question already
    // finds somebody to answer it.
    ASSERT_TRUE(networkManager.interface()->registerService(NetworkManagerStatus::service).isValid());

    NetworkManagerStatus status;
    EXPECT_EQ(status.connectivity(), Connectivity::unknown) << "until it answers";
    ASSERT_TRUE(waitForChange(status));
    EXPECT_EQ(status.connectivity(), Connectivity::connected);

    sendChange(impostor, {{"Connectivity", 1u}});
    sendChange(networkManager, {{"Connectivity", 3u}});
    ASSERT_TRUE(waitForChange(status));
    EXPECT_EQ(status.connectivity(), Connectivity::notConnected);
    // The values are picked to tell the senders apart: the impostor's 4 would mean connected,
    // while the genuine 0 with state 60 that follows means unknown.
    sendChange(impostor, {{"Connectivity", 4u}});
    sendChange(networkManager, {{"Connectivity", 0u}, {"State", 60u}});
    ASSERT_TRUE(waitForChange(status));
    EXPECT_EQ(status.connectivity(), Connectivity::unknown) << "the impostor's change was not taken";

    // Back to connected first, so that losing the service is a real move to unknown; starting from
    // unknown there would be no change to wait for.
    sendChange(networkManager, {{"Connectivity", 4u}});
    ASSERT_TRUE(waitForChange(status));
    ASSERT_TRUE(networkManager.interface()->unregisterService(NetworkManagerStatus::service).isValid());
    ASSERT_TRUE(waitForChange(status));
    EXPECT_EQ(status.connectivity(), Connectivity::unknown) << "NetworkManager is gone";
}

TEST(NetworkManagerStatusTest, WithoutNetworkManagerItIsUnknown) {
    test::PrivateSystemBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    NetworkManagerStatus status;
    // The bus answers in order: once it has answered this ping, the refusal of the status's question
    // has arrived too and only waits to be delivered.
    const QDBusMessage ping = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage);
    // Delivers the waiting refusal without blocking, so the check below sees the state after the
    // refusal and not merely the initial one.
    QCoreApplication::processEvents();
    EXPECT_EQ(status.connectivity(), Connectivity::unknown);
    // This address leads to no bus, so the status is built on a connection that never opened and
    // has to cope with that.
    EXPECT_EQ(NetworkManagerStatus(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere"))
                  .connectivity(),
              Connectivity::unknown);
}

// Runs the event loop until the status says why it has no state, or a few seconds have passed.
std::optional<QString> waitForReason(NetworkManagerStatus& status) {
    QEventLoop loop;
    // Empty until the signal comes, so a timeout stays distinct from a reason that is an empty
    // string.
    std::optional<QString> reason;
    QObject::connect(&status, &NetworkManagerStatus::unavailable, &loop, [&](const QString& why) {
        reason = why;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return reason;
}

TEST(NetworkManagerStatusTest, AMissingOrSilentNetworkManagerLeavesItUnknownAndSaysWhy) {
    test::PrivateSystemBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    {
        // The block ends this status before the silent service appears, so the second half starts
        // with a fresh object and a question of its own.
        NetworkManagerStatus status;
        const std::optional<QString> reason = waitForReason(status);
        ASSERT_TRUE(reason);
        // Nobody owns the name, so the bus itself refuses the call, and the reason ends with the
        // D-Bus error name.
        EXPECT_EQ(*reason, "NetworkManager cannot be asked: org.freedesktop.DBus.Error.ServiceUnknown");
        EXPECT_EQ(status.connectivity(), Connectivity::unknown);
    }

    QDBusConnection networkManager = bus.connect("silent-network-manager");
    SilentNetworkManager silent;
    ASSERT_TRUE(networkManager.registerVirtualObject(nmPath, &silent));
    ASSERT_TRUE(networkManager.interface()->registerService(NetworkManagerStatus::service).isValid());
    // Started before the status is built, since building it sends the question; the measured time
    // then covers the whole wait. Five seconds leaves a slow machine room above the one-second
    // bound.
    QElapsedTimer waited;
    waited.start();
    NetworkManagerStatus status;
    const std::optional<QString> reason = waitForReason(status);
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, "NetworkManager did not answer within a second");
    EXPECT_LT(waited.elapsed(), 5000) << "the question's bound is about a second, not the bus's 25 s";
    EXPECT_EQ(status.connectivity(), Connectivity::unknown);
}

TEST(NetworkManagerStatusTest, NetworkManagersOwnJudgementDecides) {
    struct Case {
        // An empty optional stands for a property that has not been read.
        const char* name;
        std::optional<uint> connectivity;
        std::optional<uint> state;
        Connectivity expected;
    };
    // Connectivity decides when it is 1 to 4: 4 is connected even without a state, and 1, 2 and 3
    // are not connected. A 0 hands the decision to the state: 70 gives connected, 10, 20 and 40
    // give not connected, and 60 gives unknown. A missing or unlisted value such as 9 gives
    // unknown as well.
    for (const Case& c : {
             Case{"full connectivity", 4u, 70u, Connectivity::connected},
             Case{"full, state not read yet", 4u, std::nullopt, Connectivity::connected},
             Case{"no connectivity", 1u, 20u, Connectivity::notConnected},
             Case{"captive portal", 2u, 60u, Connectivity::notConnected},
             Case{"limited", 3u, 60u, Connectivity::notConnected},
             Case{"check off, global connection", 0u, 70u, Connectivity::connected},
             Case{"check off, disconnected", 0u, 20u, Connectivity::notConnected},
             Case{"check off, asleep", 0u, 10u, Connectivity::notConnected},
             Case{"check off, connecting", 0u, 40u, Connectivity::notConnected},
             Case{"check off, site only", 0u, 60u, Connectivity::unknown},
             Case{"nothing known", std::nullopt, std::nullopt, Connectivity::unknown},
             Case{"a value it never sends", 9u, 0u, Connectivity::unknown},
         })
        EXPECT_EQ(NetworkManagerStatus::fromNetworkManager(c.connectivity, c.state), c.expected) << c.name;
}

} // namespace
} // namespace lark
