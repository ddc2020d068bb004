// The frontmost application on the virtual display that scripts/test starts. Nothing there runs a
// window manager, so the test names the active window itself, as a window manager would.
#include "platform/linux/x11/X11Workspace.h"

#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/X11Fixture.h"

#include <gtest/gtest.h>

namespace lark {

inline void PrintTo(const FrontmostApp& app, std::ostream* out) {
    *out << '{' << app.bundleID.toStdString() << ", " << app.name.toStdString() << ", " << app.pid << '}';
}

namespace {

using namespace std::chrono_literals;

class X11WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto display = test::testDisplay();
        if (!display) GTEST_SKIP() << "scripts/test provides the virtual display";
        displayName = *display;
        ASSERT_TRUE(test::canOpenDisplay(displayName))
            << "no X server answers on " << displayName.toStdString();
        test::publishActiveWindow(displayName, 0);
        workspace.emplace(displayName);
        ASSERT_TRUE(workspace->isConnected());
        QObject::connect(&*workspace, &Workspace::frontmostApplicationChanged, [this] { ++changes; });
    }

    bool waitForFrontmost(const std::optional<FrontmostApp>& expected) {
        return test::runEventLoopUntil([&] { return workspace->frontmostApplication() == expected; }, 5s);
    }

    QByteArray displayName;
    std::optional<X11Workspace> workspace;
    int changes = 0;
};

TEST_F(X11WorkspaceTest, TheActiveWindowNamesTheApplication) {
    struct Case {
        const char* name;
        QByteArray wmClass;
        QByteArray gtkApplicationID;
        long pid;
        FrontmostApp expected;
    };
    const Case cases[] = {
        {"window class only", "Mousepad", {}, 0, {"Mousepad", "Mousepad", 0}},
        {"GTK application id",
         "Gnome-text-editor",
         "org.gnome.TextEditor",
         4242,
         {"org.gnome.TextEditor", "Gnome-text-editor", 4242}},
        {"process id", "firefox-esr", {}, 777, {"firefox-esr", "firefox-esr", 777}},
    };
    for (const Case& c : cases) {
        test::X11FixtureWindow window(displayName, c.wmClass, c.gtkApplicationID, c.pid);
        window.activate();
        EXPECT_TRUE(waitForFrontmost(c.expected)) << c.name;
        EXPECT_EQ(workspace->frontmostApplication(), c.expected) << c.name;
    }
}

TEST_F(X11WorkspaceTest, NoActiveWindowOrAGoneOneIsNoApplication) {
    EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
    {
        test::X11FixtureWindow window(displayName, "Mousepad");
        window.activate();
        ASSERT_TRUE(waitForFrontmost(FrontmostApp{"Mousepad", "Mousepad", 0}));
        EXPECT_EQ(changes, 1);
        // Naming the same window again is no change.
        window.activate();
    }
    // The window is gone but still named: reading it fails without harm.
    test::X11FixtureWindow other(displayName, "Other");
    other.activate();
    ASSERT_TRUE(waitForFrontmost(FrontmostApp{"Other", "Other", 0}));
    EXPECT_EQ(changes, 2);
    test::publishActiveWindow(displayName, 0x7ffffff0);
    EXPECT_TRUE(waitForFrontmost(std::nullopt));
    test::publishActiveWindow(displayName, 0);
    other.activate();
    EXPECT_TRUE(waitForFrontmost(FrontmostApp{"Other", "Other", 0}));
    EXPECT_EQ(changes, 4);
}

TEST(X11WorkspaceWithoutDisplayTest, KnowsNoApplication) {
    X11Workspace workspace(":65000");
    EXPECT_FALSE(workspace.isConnected());
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
}

} // namespace
} // namespace lark
