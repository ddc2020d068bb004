#include "kit/update/Relaunch.h"

#include "kit/update/UpdateFailure.h"

#include "tests/support/EventLoop.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UpdateFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace lark {
namespace {

using test::readFile;

TEST(Relaunch, ThePathReachesTheShellOnlyAsDollarZero) {
    const QString path = "/tmp/we ird\"$(touch /tmp/pwned)`id` 'q';/bin/wordlark";
    const QStringList arguments = Relaunch::shellArguments(path, 4242);
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0], "-c");
    EXPECT_EQ(arguments[1], "while kill -0 4242 2>/dev/null; do /bin/sleep 0.2; done; exec \"$0\"");
    EXPECT_EQ(arguments[2], path);
}

// The shell waits for the process, then starts the program at a path full of shell syntax exactly.
TEST(Relaunch, StartsTheProgramOnceTheProcessHasEnded) {
    const test::TempFolder temp;
    const QString root = temp.file("we ird \"$(touch pwned)\" 'q';$HOME");
    const QString report = temp.file("report");
    test::makeInstalledCopy(root, "app.wordlark.Wordlark", 2,
                            "#!/bin/sh\nprintf '%s' \"$0\" > '" + report.toUtf8() + "'\n");

    QProcess waitedFor; // runs until the test ends it
    waitedFor.start("/bin/sleep", {"600"});
    ASSERT_TRUE(waitedFor.waitForStarted());
    Relaunch::start(root + "/bin/wordlark", waitedFor.processId());

    EXPECT_FALSE(
        test::runEventLoopUntil([&] { return QFileInfo::exists(report); }, std::chrono::milliseconds(500)))
        << "not while the process runs";
    waitedFor.kill();
    ASSERT_TRUE(waitedFor.waitForFinished(5000));
    ASSERT_TRUE(
        test::runEventLoopUntil([&] { return !readFile(report).isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(QString::fromUtf8(readFile(report)), root + "/bin/wordlark");
    EXPECT_FALSE(QFileInfo::exists(temp.file("pwned")));
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

// Process 0 would be this whole process group to "kill -0": the shell would wait for ever.
TEST(Relaunch, NeedsAProcessToWaitFor) {
    EXPECT_THROW(Relaunch::start("/bin/true", 0), UpdateFailure);
}

} // namespace
} // namespace lark
