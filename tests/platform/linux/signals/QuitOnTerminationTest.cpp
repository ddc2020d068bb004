#include "platform/linux/signals/QuitOnTermination.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace lark {
namespace {

int runUntilQuit(int signal) {
    QTimer::singleShot(0, [signal] { ::raise(signal); });
    // Ends a loop that the signal did not end; gone with the test, so it cannot end another test's loop.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(10000);
    return QCoreApplication::exec();
}

TEST(QuitOnTerminationTest, TerminationEndsTheEventLoopNormally) {
    QuitOnTermination quit;
    ASSERT_TRUE(quit.isInstalled());
    EXPECT_EQ(runUntilQuit(SIGTERM), 0);
}

TEST(QuitOnTerminationTest, AnInterruptFromTheTerminalToo) {
    QuitOnTermination quit;
    ASSERT_TRUE(quit.isInstalled());
    EXPECT_EQ(runUntilQuit(SIGINT), 0);
}

} // namespace
} // namespace lark
