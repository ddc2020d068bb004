#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace lark {
namespace {

// The real program on the test's X display, in a home and on a session bus of its own, so that the
// desktop services it starts or switches on stay its own. It watches the dictation key on the shared
// display, hence the X11 name: it takes its turn with the other tests that press keys there.
class X11MainTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = qgetenv("WORDLARK_TEST_DISPLAY");
        if (display.isEmpty()) GTEST_SKIP() << "no test display (scripts/test starts one)";
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(sandbox.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("HOME", sandbox.filePath("home"));
        environment.insert("XDG_DATA_HOME", sandbox.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", sandbox.filePath("config"));
        environment.insert("XDG_CACHE_HOME", sandbox.filePath("cache"));
        environment.insert("XDG_STATE_HOME", sandbox.filePath("state"));
        environment.remove("WORDLARK_SYNC_DIR");
        program.setProcessEnvironment(environment);
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    QString debugLog() const {
        QFile file(sandbox.filePath("data/Wordlark/hotkey-debug.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits (while watching the program) until the debug log has a line; false when it never came.
    bool waitForLogLine(const QRegularExpression& line, int milliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!line.match(debugLog()).hasMatch()) {
            if (deadline.hasExpired() || program.state() == QProcess::NotRunning) return false;
            program.waitForFinished(50);
        }
        return true;
    }

    test::PrivateSessionBus bus; // the program inherits it
    QByteArray display;
    QTemporaryDir sandbox;
    QProcess program;
};

TEST_F(X11MainTest, StartsWatchesTheKeyAndQuitsCleanlyOnTermination) {
    program.start(QStringLiteral(LARK_WORDLARK_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QRegularExpression launch(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d{4}) launch\n)",
                                    QRegularExpression::MultilineOption);
    ASSERT_TRUE(waitForLogLine(launch, 60000))
        << "log: " << debugLog().toStdString()
        << "\nstderr: " << program.readAllStandardError().toStdString();
    // The real key tap on the display, on the default key.
    ASSERT_TRUE(waitForLogLine(QRegularExpression(R"( tap created \(key=rightCommand\)\n)"), 10000))
        << "log: " << debugLog().toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    // A fresh home has not been through onboarding.
    EXPECT_TRUE(errors.contains("onboarding")) << errors.toStdString();
}

} // namespace
} // namespace lark
