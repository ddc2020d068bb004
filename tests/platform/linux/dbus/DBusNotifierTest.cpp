// Needs a session bus (scripts/test runs these under dbus-run-session); skips without one.
#include "platform/linux/dbus/DBusNotifier.h"

#include "kit/handoff/DictationSession.h"
#include "kit/handoff/TranscriptHandoff.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace lark {
namespace {

const char* const childFolderVariable = "WORDLARK_HANDOFF_CHILD_FOLDER";
const QString groupName = QStringLiteral("group.test");
const QString childText = QStringLiteral("dictated in the other process");

// Runs the event loop until `done` holds after a notification, or a few seconds have passed.
bool waitFor(Notifier& notifier, const std::function<bool(const QString&)>& done) {
    QEventLoop loop;
    bool reached = false;
    QObject::connect(&notifier, &Notifier::notified, &loop, [&](const QString& name) {
        if (done(name)) {
            reached = true;
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return reached;
}

class DBusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(childFolderVariable)) GTEST_SKIP() << "runs in the parent process only";
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus reachable";
    }
};

TEST_F(DBusNotifierTest, APostReachesTheProcessItself) {
    DBusNotifier notifier;
    ASSERT_TRUE(notifier.isConnected());
    QTimer::singleShot(0, &notifier, [&] { notifier.post("lark.dictation.stop"); });
    EXPECT_TRUE(waitFor(notifier, [](const QString& name) { return name == "lark.dictation.stop"; }));
}

// The child half of the next test: the companion that dictates and hands the transcript over.
TEST(HandoffChildProcess, PublishesATranscript) {
    const char* folder = std::getenv(childFolderVariable);
    if (!folder) GTEST_SKIP() << "started by HandoffAcrossProcesses only";
    AppGroup group(groupName, QString::fromLocal8Bit(folder));
    DBusNotifier notifier;
    ASSERT_TRUE(notifier.isConnected());
    DictationSession session(notifier, group);
    TranscriptHandoff handoff(group);
    session.beginTranscribing();
    handoff.publish(childText);
    session.endTranscribing();
    // A blocking round trip to the bus goes out after the signals, so they are sent before this exits.
    QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.DBus");
}

TEST_F(DBusNotifierTest, HandoffAcrossProcesses) {
    test::TempFolder parent;
    AppGroup group(groupName, parent.path());
    DBusNotifier notifier;
    ASSERT_TRUE(notifier.isConnected());
    TranscriptHandoff handoff(group);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childFolderVariable, parent.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QTimer::singleShot(0, &notifier, [&] {
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=HandoffChildProcess.PublishesATranscript"});
    });

    std::optional<HandoffTranscript> received;
    // A notification only says "look again": the shared state decides, read as it is now.
    const bool signalled = waitFor(notifier, [&](const QString& name) {
        if (name != DictationSession::changedDarwinName) return false;
        received = handoff.pending(before);
        return received.has_value();
    });
    EXPECT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitCode(), 0);
    ASSERT_TRUE(signalled);
    EXPECT_EQ(received->text, childText);
}

} // namespace
} // namespace lark
