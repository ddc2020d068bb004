#include "platform/linux/signals/QuitOnTermination.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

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

// Asked again while quitting, the process ends at once by the signal itself; the quit's budget ends a
// quit that something holds. Each runs in a process of its own, which it ends.
TEST(QuitOnTerminationDeathTest, ASecondRequestEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int first; // 0: the quit began from the menu
        int second;
    };
    const Case cases[] = {
        {"SIGTERM twice", SIGTERM, SIGTERM},
        {"SIGTERM, then SIGINT", SIGTERM, SIGINT},
        {"SIGINT, then SIGTERM", SIGINT, SIGTERM},
        {"the menu's Quit, then SIGTERM", 0, SIGTERM},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                QuitOnTermination quit;
                if (c.first != 0) {
                    ::raise(c.first);
                    QCoreApplication::processEvents();
                } else {
                    quit.quitting(0, std::chrono::hours(1));
                }
                ::raise(c.second);
                std::_Exit(3); // not reached when the signal ended the process
            },
            ::testing::KilledBySignal(c.second), "")
            << c.name;
    }
}

TEST(QuitOnTerminationDeathTest, AQuitThatSomethingHoldsEndsWhenItsBudgetHasPassed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitOnTermination quit;
            quit.quitting(7, std::chrono::milliseconds(50));
            // A destructor that waits on a disk that never answers.
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
} // namespace lark
