// The desktop's stacking on the virtual display that scripts/test starts. Nothing there runs a window
// manager or a compositor, so the test plays both.
#include "platform/linux/x11/X11DesktopStacking.h"

#include "tests/support/EventLoop.h"
#include "tests/support/X11Fixture.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

// Counts each signal of the stacking, so a test can check that a change is reported and that the
// other two signals stay quiet.
class X11DesktopStackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto display = test::testDisplay();
        if (!display) GTEST_SKIP() << "scripts/test provides the virtual display";
        displayName = *display;
        ASSERT_TRUE(test::canOpenDisplay(displayName))
            << "no X server answers on " << displayName.toStdString();
        // Made here and not as a plain member, because the display's name is known only now and a
        // skipped test must not connect.
        stacking.emplace(displayName);
        ASSERT_TRUE(stacking->isConnected());
        // Connected after construction, so the counters leave out whatever the stacking reads as
        // it starts.
        QObject::connect(&*stacking, &DesktopStacking::activeWindowChanged, [this] { ++activeChanges; });
        QObject::connect(&*stacking, &DesktopStacking::currentDesktopChanged, [this] { ++desktopChanges; });
        QObject::connect(&*stacking, &DesktopStacking::compositingChanged, [this] { ++compositingChanges; });
    }

    QByteArray displayName;
    std::optional<X11DesktopStacking> stacking;
    int activeChanges = 0;
    int desktopChanges = 0;
    int compositingChanges = 0;
};

TEST_F(X11DesktopStackingTest, ReportsEveryActivationAndDesktopSwitch) {
    test::X11FixtureWindow window(displayName, "Mousepad");
    window.activate();
    // The waits ask for the exact total, not for a minimum.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return activeChanges == 1; }, 5s));
    // Naming the same window again may follow a raise of it: reported too.
    window.activate();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return activeChanges == 2; }, 5s));
    EXPECT_EQ(desktopChanges, 0);

    test::X11DesktopProbe desktop(displayName);
    desktop.publishCurrentDesktop(1);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return desktopChanges == 1; }, 5s));
    desktop.publishCurrentDesktop(0);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return desktopChanges == 2; }, 5s));
    // Checked last, when the event loop has run for both desktop switches and a stray signal has
    // had time to arrive.
    EXPECT_EQ(activeChanges, 2);
    EXPECT_EQ(compositingChanges, 0);
}

TEST_F(X11DesktopStackingTest, FollowsTheCompositorsClaim) {
    EXPECT_FALSE(stacking->isCompositing());
    {
        // The claim lasts as long as this object; leaving the block gives it up, which counts as
        // the second change.
        test::X11CompositorClaim compositor(displayName);
        ASSERT_TRUE(test::runEventLoopUntil([&] { return stacking->isCompositing(); }, 5s));
        EXPECT_EQ(compositingChanges, 1);
    }
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !stacking->isCompositing(); }, 5s));
    EXPECT_EQ(compositingChanges, 2);
}

TEST_F(X11DesktopStackingTest, ACompositorRunningAtTheStartIsSeen) {
    test::X11CompositorClaim compositor(displayName);
    // Made after the claim, so no change will be announced to it: the state has to be read during
    // construction, and the answer is right before any event loop runs.
    X11DesktopStacking late(displayName);
    EXPECT_TRUE(late.isCompositing());
}

// Without a connection the answer falls to true, the opposite of what a reachable display without
// a compositor gives.
TEST(X11DesktopStackingWithoutDisplayTest, ReportsNothingAndCountsAsComposited) {
    X11DesktopStacking stacking(":65000");
    EXPECT_FALSE(stacking.isConnected());
    EXPECT_TRUE(stacking.isCompositing());
}

} // namespace
} // namespace lark
