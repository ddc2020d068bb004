// Runs on a private session bus and the virtual X display of scripts/test (WORDLARK_TEST_DISPLAY).
#include "platform/linux/atspi/AtspiAccessibilityTrust.h"

#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QString launcherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

class AtspiAccessibilityTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = qEnvironmentVariable("WORDLARK_TEST_DISPLAY");
        if (display.isEmpty()) GTEST_SKIP() << "no test display (run through scripts/test)";
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    }
    void TearDown() override {
        if (launcher.state() == QProcess::NotRunning) return;
        launcher.terminate();
        if (!launcher.waitForFinished(5000)) launcher.kill();
        launcher.waitForFinished(5000);
    }

    // The desktop's accessibility service on the test's bus, with its switch off and its settings in memory.
    bool startAccessibilityBus() {
        if (!QFileInfo(launcherPath).isExecutable()) return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GSETTINGS_BACKEND", "memory");
        launcher.setProcessEnvironment(environment);
        launcher.start(launcherPath, {"--launch-immediately"});
        if (!launcher.waitForStarted(10000)) return false;
        // Another process coming up: wait for its name on the bus.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.a11y.Bus")) return true;
            QThread::msleep(20);
        }
        return false;
    }

    test::PrivateSessionBus bus; // no service starts on demand on it
    QString display;
    QProcess launcher;
};

TEST_F(AtspiAccessibilityTrustTest, ThePromptTurnsTheAccessibilitySwitchOn) {
    if (!startAccessibilityBus()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    AtspiAccessibilityTrust trust({false, display});
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_TRUE(trust.missingReason().contains("Turn on the desktop's accessibility support"))
        << trust.missingReason().toStdString();

    EXPECT_TRUE(trust.requestTrust());
    EXPECT_TRUE(trust.isTrusted());
    EXPECT_EQ(trust.missingReason(), "");
    EXPECT_TRUE(AtspiAccessibilityTrust({false, display}).isTrusted()) << "the desktop keeps the switch on";
}

TEST_F(AtspiAccessibilityTrustTest, WithoutTheAccessibilityServiceTheTrustIsMissing) {
    AtspiAccessibilityTrust trust({false, display});
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_FALSE(trust.requestTrust());
    EXPECT_TRUE(trust.missingReason().contains("accessibility service is not running"))
        << trust.missingReason().toStdString();
}

TEST_F(AtspiAccessibilityTrustTest, AWaylandSessionIsReportedAndLeftAlone) {
    if (!startAccessibilityBus()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    AtspiAccessibilityTrust trust({true, display});
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_FALSE(trust.requestTrust());
    EXPECT_TRUE(trust.missingReason().startsWith("This is a Wayland session."))
        << trust.missingReason().toStdString();
    EXPECT_FALSE(AtspiAccessibilityTrust({false, display}).isTrusted()) << "the switch was not touched";
}

TEST_F(AtspiAccessibilityTrustTest, NoXDisplayIsReported) {
    if (!startAccessibilityBus()) GTEST_SKIP() << "at-spi-bus-launcher is not installed";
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
    const QByteArray type = qgetenv("XDG_SESSION_TYPE"), wayland = qgetenv("WAYLAND_DISPLAY"),
                     x = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7");
    for (const Case& c :
         {Case{"X11 session", "x11", "", false}, Case{"Wayland session", "wayland", "", true},
          Case{"Wayland socket only", "", "wayland-0", true}, Case{"nothing said", "", "", false}}) {
        qputenv("XDG_SESSION_TYPE", c.sessionType);
        qputenv("WAYLAND_DISPLAY", c.waylandDisplay);
        const AtspiAccessibilityTrust::Session session = AtspiAccessibilityTrust::currentSession();
        EXPECT_EQ(session.wayland, c.wayland) << c.name;
        EXPECT_EQ(session.display, ":7") << c.name;
    }
    qputenv("XDG_SESSION_TYPE", type);
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("DISPLAY", x);
}

} // namespace
} // namespace lark
