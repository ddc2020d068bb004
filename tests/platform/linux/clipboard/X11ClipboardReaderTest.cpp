#include "platform/linux/clipboard/X11ClipboardReader.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/X11ClipboardOwner.h"

#include <QGuiApplication>

#include <poll.h>

#include <gtest/gtest.h>

using namespace lark;
using namespace lark::test;

namespace {

using std::chrono::milliseconds;
using Formats = QList<std::pair<QString, QByteArray>>;

// The owner's time on the X server's clock, as the program counts it: from each request to its answer
// as the server stamps them. An owner that answers in its time is read even when this process looks at
// its connection only after that time is over (as a loaded machine wakes it late), and one that answers
// after it is not, however soon this process looks. The first owner is given a generous time, so that
// its own answers, however slowed by a loaded machine, stay within it: only this process is late.
TEST(X11ClipboardReaderTest, TheOwnersTimeIsCountedOnTheServersClockNotThisProcesses) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X display of the test's own (Xvfb)";
    struct Case {
        const char* name;
        milliseconds ownerTime;
        milliseconds ownerTakes;      // on the server's clock, from when the owner got the request
        milliseconds thisProcessLate; // on the server's clock, from when something arrived for it
        Formats read;
    };
    const milliseconds bound = Pasteboard::snapshotTimeout;
    const QList<Case> cases = {
        {"the owner answers at once, this process looks after the owner's time is over",
         bound * 5,
         milliseconds(0),
         bound * 6,
         {{"text/plain", "handed over"}}},
        {"the owner answers after its time, this process looks at once",
         bound,
         bound + milliseconds(1),
         milliseconds(0),
         {}},
    };
    for (const Case& c : cases) {
        const X11ClipboardOwner owner(X11ClipboardOwner::Answers::text, "handed over", c.ownerTakes);
        ASSERT_TRUE(owner.ownsClipboard()) << c.name;
        X11ServerTime serverTime;
        // This process, held up: it reads what arrived only once the server's clock has moved on.
        const X11ClipboardReader::Wait late = [&](int connection, milliseconds longest) {
            pollfd arrived{connection, POLLIN, 0};
            ::poll(&arrived, 1, int(longest.count()));
            serverTime.pass(c.thisProcessLate);
        };
        milliseconds ownerTime = c.ownerTime;
        EXPECT_EQ(X11ClipboardReader::read(X11ClipboardReader::Selection::clipboard, ownerTime, {}, late),
                  c.read)
            << c.name;
    }
}

} // namespace
