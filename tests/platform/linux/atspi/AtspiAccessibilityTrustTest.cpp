// Runs on a private session bus and the virtual X display of scripts/test (WORDLARK_TEST_DISPLAY).
#include "platform/linux/atspi/AtspiAccessibilityTrust.h"

#include "tests/support/EventLoop.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

// Exercises AtspiAccessibilityTrust against a real accessibility service on a private session bus.
// A test that needs the service calls startAccessibilityBus first and is skipped when that fails,
// then builds a trust object and runs the event loop, since the object's answers arrive through
// it. The switch is changed through requestTrust or directly by setSwitch, and the effect is read
// from isTrusted, missingReason and the trustChanged signal. The final test stands outside the
// fixture: it changes environment variables and reads currentSession.
const QString launcherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

class AtspiAccessibilityTrustTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but gtest still calls TearDown, which
    // therefore has to cope with a launcher that was never started.
    void SetUp() override {
        display = qEnvironmentVariable("WORDLARK_TEST_DISPLAY");
        if (display.isEmpty()) GTEST_SKIP() << "no test display (run through scripts/test)";
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    }
    void TearDown() override {
        if (launcher.state() == QProcess::NotRunning) return;
        launcher.terminate();
        // A launcher that ignores the polite request for 5 seconds is killed. The second wait
        // collects the killed process and returns at once if it had already ended.
        if (!launcher.waitForFinished(5000)) launcher.kill();
        launcher.waitForFinished(5000);
    }

    // The desktop's accessibility service on the test's bus, with its switch off and its settings in memory.
    bool startAccessibilityBus() {
        if (!QFileInfo(launcherPath).isExecutable()) return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GSETTINGS_BACKEND", "memory");
        // Its socket goes into a runtime folder of its own: the session's accessibility bus keeps its own.
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        launcher.setProcessEnvironment(environment);
        launcher.start(launcherPath, {"--launch-immediately"});
        if (!launcher.waitForStarted(10000)) return false;
        // Another process coming up: wait for its name on the bus.
        const QDeadlineTimer deadline(10000);
        // Asks every 20 ms for up to 10 seconds. Sleeping without an event loop is fine here
        // because each question is a blocking call to the bus daemon.
        while (!deadline.hasExpired()) {
            if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.a11y.Bus")) return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Flips the desktop's switch as its settings panel would.
    static void setSwitch(bool on) {
        QDBusMessage set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                          "org.freedesktop.DBus.Properties", "Set");
        // Set takes an interface name, a property name and a variant. The QDBusVariant wrapper
        // sends the bool as a variant; a bare bool would give the message a different signature.
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(on));
        // Blocks until the service replies, but a trust object hears of the change only once the
        // event loop runs, so callers wait for it afterwards.
        QDBusConnection::sessionBus().call(set);
    }
    static bool answered(const AtspiAccessibilityTrust& trust) {
        return test::runEventLoopUntil([&] { return trust.hasAnswered(); }, 10s);
    }

    // Declared first, so destroyed last: the launcher and its runtime folder are gone before the
    // bus goes away.
    test::PrivateSessionBus bus; // no service starts on demand on it
    QTemporaryDir runtime;
    QString display;
    QProcess launcher;
};

TEST_F(AtspiAccessibilityTrustTest, ThePromptTurnsTheAccessibilitySwitchOn) {
    if (!startAccessibilityBus()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    // The braces fill a Session: whether it is Wayland, then the display name.
    AtspiAccessibilityTrust trust({false, display});
    int changes = 0;
    QObject::connect(&trust, &AccessibilityTrust::trustChanged, [&] { ++changes; });
    ASSERT_TRUE(answered(trust));
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_TRUE(trust.missingReason().contains("Turn on the desktop's accessibility support"))
        << trust.missingReason().toStdString();

    // The first answer may have announced itself, so counting restarts to cover only the request.
    changes = 0;
    EXPECT_FALSE(trust.requestTrust()) << "the answer comes later, announced";
    ASSERT_TRUE(test::runEventLoopUntil([&] { return trust.isTrusted(); }, 10s));
    EXPECT_EQ(trust.missingReason(), "");
    EXPECT_EQ(changes, 1);

    // A second object knows nothing of the first one's request, so its answer has to come from the
    // service itself.
    AtspiAccessibilityTrust later({false, display});
    ASSERT_TRUE(answered(later));
    EXPECT_TRUE(later.isTrusted()) << "the desktop keeps the switch on";
}

TEST_F(AtspiAccessibilityTrustTest, AskedBeforeTheFirstAnswerTheSwitchIsTurnedOnOnceRead) {
    if (!startAccessibilityBus()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    AtspiAccessibilityTrust trust({false, display});
    // No event loop has run since construction, so no reply can have been handled yet. The request
    // below has to be remembered until the switch is read.
    EXPECT_FALSE(trust.hasAnswered());
    EXPECT_FALSE(trust.requestTrust());
    EXPECT_TRUE(test::runEventLoopUntil([&] { return trust.isTrusted(); }, 10s));
}

TEST_F(AtspiAccessibilityTrustTest, TheAnswerFollowsTheDesktopsSwitchWithoutAsking) {
    if (!startAccessibilityBus()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    AtspiAccessibilityTrust trust({false, display});
    ASSERT_TRUE(answered(trust));
    ASSERT_FALSE(trust.isTrusted());
    int changes = 0;
    QObject::connect(&trust, &AccessibilityTrust::trustChanged, [&] { ++changes; });

    setSwitch(true);
    // Waiting between the flips makes sure the first is noticed before the second is sent; the
    // count then goes from 0 to 1 to 2.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return trust.isTrusted(); }, 10s));
    setSwitch(false);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !trust.isTrusted(); }, 10s));
    EXPECT_EQ(changes, 2);

    // Every question is answered from what is known: none of them waits on the bus.
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 1000; ++i)
        trust.isTrusted();
    // 1000 calls in under 100 ms leaves less than 0.1 ms for each on average.
    EXPECT_LT(elapsed.elapsed(), 100);

    // The service going away is noticed too.
    setSwitch(true);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return trust.isTrusted(); }, 10s));
    launcher.terminate();
    // Once the launcher has ended here, TearDown finds it not running and returns early.
    launcher.waitForFinished(5000);
    EXPECT_TRUE(test::runEventLoopUntil([&] { return !trust.isTrusted(); }, 10s));
    EXPECT_TRUE(trust.missingReason().contains("accessibility service is not running"))
        << trust.missingReason().toStdString();
}

TEST_F(AtspiAccessibilityTrustTest, WithoutTheAccessibilityServiceTheTrustIsMissing) {
    // The service is deliberately not started, and the bus starts none on demand. The object must
    // still answer instead of waiting for an owner that never appears.
    AtspiAccessibilityTrust trust({false, display});
    ASSERT_TRUE(answered(trust));
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_FALSE(trust.requestTrust());
    EXPECT_TRUE(trust.missingReason().contains("accessibility service is not running"))
        << trust.missingReason().toStdString();
}

TEST_F(AtspiAccessibilityTrustTest, AWaylandSessionIsReportedAndLeftAlone) {
    if (!startAccessibilityBus()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    AtspiAccessibilityTrust trust({true, display});
    ASSERT_TRUE(answered(trust));
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_FALSE(trust.requestTrust());
    EXPECT_TRUE(trust.missingReason().startsWith("This is a Wayland session."))
        << trust.missingReason().toStdString();
    QCoreApplication::processEvents();
    // The first object was refused under Wayland; this one reads the same switch as an X11 session
    // and would find it on if that request had written to it.
    AtspiAccessibilityTrust x11({false, display});
    ASSERT_TRUE(answered(x11));
    EXPECT_FALSE(x11.isTrusted()) << "the switch was not touched";
}

TEST_F(AtspiAccessibilityTrustTest, NoXDisplayIsReported) {
    if (!startAccessibilityBus()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    // An empty name and a display number where no server is expected must give the same reason,
    // here without running the event loop.
    for (const QString& name : {QString(), QStringLiteral(":64999")}) {
        AtspiAccessibilityTrust trust({false, name});
        EXPECT_FALSE(trust.requestTrust()) << name.toStdString();
        EXPECT_TRUE(trust.missingReason().startsWith("No X11 display can be reached."))
            << trust.missingReason().toStdString();
    }
}

TEST(AtspiAccessibilityTrustSessionTest, WaylandIsRecognisedFromTheEnvironment) {
    struct Case {
        const char* name;
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    };
    // The environment belongs to the whole process, so the values are kept and put back after the
    // loop for later tests.
    const QByteArray type = qgetenv("XDG_SESSION_TYPE"), wayland = qgetenv("WAYLAND_DISPLAY"),
                     x = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7");
    // Either variable is enough: an empty session type with wayland-0 counts as Wayland, while
    // both empty does not.
    for (const Case& c :
         {Case{"X11 session", "x11", "", false}, Case{"Wayland session", "wayland", "", true},
          Case{"Wayland socket only", "", "wayland-0", true}, Case{"nothing said", "", "", false}}) {
        qputenv("XDG_SESSION_TYPE", c.sessionType);
        qputenv("WAYLAND_DISPLAY", c.waylandDisplay);
        const AtspiAccessibilityTrust::Session session = AtspiAccessibilityTrust::currentSession();
        // EXPECT rather than ASSERT lets the loop finish after a mismatch, so the environment is
        // still restored.
        EXPECT_EQ(session.wayland, c.wayland) << c.name;
        EXPECT_EQ(session.display, ":7") << c.name;
    }
    qputenv("XDG_SESSION_TYPE", type);
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("DISPLAY", x);
}

} // namespace
} // namespace lark
