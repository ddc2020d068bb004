// The frontmost application on the virtual display that scripts/test starts. Nothing there runs a
// window manager, so the test names the active window itself, as a window manager would.
#include "platform/linux/x11/X11Workspace.h"

#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/X11Fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lark {

// GoogleTest finds this printer by argument-dependent lookup, so it stands in the namespace of
// FrontmostApp and not in the unnamed one below. It shapes the output of failed EXPECT_EQ checks.
inline void PrintTo(const FrontmostApp& app, std::ostream* out) {
    *out << "{bundleID " << app.bundleID.toStdString() << ", class " << app.windowClass.toStdString()
         << ", application id " << app.applicationID.toStdString() << ", name " << app.name.toStdString()
         << ", pid " << app.pid << '}';
}

namespace {

using namespace std::chrono_literals;

// An application known by its window class alone: named after it, identified by it.
FrontmostApp windowOnly(const QString& windowClass, qint64 pid = 0) {
    // The fields are bundleID, windowClass, applicationID, name and pid. The window class fills
    // three of them and the application id stays empty.
    return FrontmostApp{windowClass, windowClass, {}, windowClass, pid};
}

class X11WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto display = test::testDisplay();
        // GTEST_SKIP returns from SetUp at once and the test body does not run, so no test meets
        // an empty workspace.
        if (!display) GTEST_SKIP() << "scripts/test provides the virtual display";
        displayName = *display;
        ASSERT_TRUE(test::canOpenDisplay(displayName))
            << "no X server answers on " << displayName.toStdString();
        // The active window is a property kept by the X server, so one named by an earlier test
        // could still be there. Zero names none.
        test::publishActiveWindow(displayName, 0);
        // Two installed applications: one whose entry names its window class, one known by its
        // desktop-file id, which GTK also publishes as the application id.
        writeEntry("gedit.desktop", "Name=Text Editor\nName[de]=Texteditor\nStartupWMClass=Gedit\n");
        // Without a StartupWMClass this entry can be found only through the application id.
        writeEntry("org.example.Notes.desktop", "Name=Notes\n");
        // The class given here differs from the "Draw" that the test windows carry, so the match
        // has to come from the application id.
        writeEntry("org.example.Draw.desktop", "Name=Draw\nStartupWMClass=draw-app\n");
        const QString applications = folder.file("applications");
        // The path is captured by value because the entries are read in the background, possibly
        // after SetUp has returned.
        workspace.emplace(displayName, [applications] { return InstalledApplications::all({applications}); });
        ASSERT_TRUE(workspace->isConnected());
        ASSERT_TRUE(test::runEventLoopUntil([&] { return workspace->hasApplications(); }, 5s));
        // Connected only after the entries are in, so a change caused by loading them is not
        // counted.
        QObject::connect(&*workspace, &Workspace::frontmostApplicationChanged, [this] { ++changes; });
    }

    // Adds the group header and the type, so callers pass only the keys that differ. mkpath also
    // succeeds when the folder exists.
    void writeEntry(const QString& fileName, const QByteArray& keys) {
        QDir().mkpath(folder.file("applications"));
        QFile file(folder.file("applications/" + fileName));
        const QByteArray content = "[Desktop Entry]\nType=Application\n" + keys;
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }

    // Compares the whole record, so a wrong name or process id also ends in false after five
    // seconds. Passing nullopt waits for no application.
    bool waitForFrontmost(const std::optional<FrontmostApp>& expected) {
        return test::runEventLoopUntil([&] { return workspace->frontmostApplication() == expected; }, 5s);
    }

    test::TempFolder folder;
    QByteArray displayName;
    // Optional because it can be built only once the display is known and the entries are written.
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
    // The bundleID comes from the entry's StartupWMClass, else the application id, else the window
    // class. The "Draw" window with id org.example.Draw thus gets draw-app, while "Notes-window"
    // gets org.example.Notes because its entry names no class. The name is the entry's, else the
    // window class.
    const Case cases[] = {
        {"window class only", "Mousepad", {}, 0, windowOnly("Mousepad")},
        {"GTK application id without an entry",
         "Gnome-text-editor",
         "org.gnome.TextEditor",
         4242,
         {"org.gnome.TextEditor", "Gnome-text-editor", "org.gnome.TextEditor", "Gnome-text-editor", 4242}},
        {"process id", "firefox-esr", {}, 777, windowOnly("firefox-esr", 777)},
        {"entry by window class", "Gedit", {}, 0, {"Gedit", "Gedit", {}, "Text Editor", 0}},
        {"entry by application id",
         "Notes-window",
         "org.example.Notes",
         0,
         {"org.example.Notes", "Notes-window", "org.example.Notes", "Notes", 0}},
        {"entry by application id with its own window class",
         "Draw",
         "org.example.Draw",
         0,
         {"draw-app", "Draw", "org.example.Draw", "Draw", 0}},
    };
    for (const Case& c : cases) {
        // Lives for one round only, so each case starts with a new window.
        test::X11FixtureWindow window(displayName, c.wmClass, c.gtkApplicationID, c.pid);
        window.activate();
        EXPECT_TRUE(waitForFrontmost(c.expected)) << c.name;
        // Compared again because a timeout above reports just "false", while this prints both
        // records.
        EXPECT_EQ(workspace->frontmostApplication(), c.expected) << c.name;
    }
}

TEST_F(X11WorkspaceTest, NoActiveWindowOrAGoneOneIsNoApplication) {
    EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
    {
        // The inner scope destroys this window while the display still names it as active.
        test::X11FixtureWindow window(displayName, "Mousepad");
        window.activate();
        ASSERT_TRUE(waitForFrontmost(windowOnly("Mousepad")));
        EXPECT_EQ(changes, 1);
        // Naming the same window again is no change.
        window.activate();
    }
    // The window is gone but still named: reading it fails without harm.
    test::X11FixtureWindow other(displayName, "Other");
    other.activate();
    ASSERT_TRUE(waitForFrontmost(windowOnly("Other")));
    // One more than before: neither the repeated activation nor the destroyed window has added a
    // change.
    EXPECT_EQ(changes, 2);
    // An id with no window behind it has to read as no application, which is the third change.
    test::publishActiveWindow(displayName, 0x7ffffff0);
    EXPECT_TRUE(waitForFrontmost(std::nullopt));
    test::publishActiveWindow(displayName, 0);
    other.activate();
    EXPECT_TRUE(waitForFrontmost(windowOnly("Other")));
    // Mousepad, Other, none and Other again make four. Going from the unknown id to zero adds
    // nothing, since both mean no application.
    EXPECT_EQ(changes, 4);
}

TEST_F(X11WorkspaceTest, EveryIdentifierOfTheApplicationCountsOnce) {
    test::X11FixtureWindow window(displayName, "Draw", "org.example.Draw");
    window.activate();
    // Fatal on timeout, because the next line dereferences the optional.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return workspace->frontmostApplication().has_value(); }, 5s));
    EXPECT_EQ(workspace->frontmostApplication()->identifiers(),
              QStringList({"draw-app", "org.example.Draw", "Draw"}));
    // The class fills several fields here, yet it is listed once, and the empty application id is
    // left out.
    EXPECT_EQ(windowOnly("Mousepad").identifiers(), QStringList{"Mousepad"});
}

TEST_F(X11WorkspaceTest, TheWindowInFrontIsRenamedOnceTheEntriesAreRead) {
    test::X11FixtureWindow window(displayName, "Gedit");
    window.activate();
    // Makes sure the window is named on the display before the second workspace is built, so that
    // one can find it at once.
    ASSERT_TRUE(waitForFrontmost(FrontmostApp{"Gedit", "Gedit", {}, "Text Editor", 0}));

    const QString applications = folder.file("applications");
    X11Workspace later(displayName, [applications] { return InstalledApplications::all({applications}); });
    int renames = 0;
    QObject::connect(&later, &Workspace::frontmostApplicationChanged, [&] { ++renames; });
    // No event loop has run since the constructor, so only the window class is known yet.
    EXPECT_EQ(later.frontmostApplication(), windowOnly("Gedit")) << "the entries are read in the background";
    ASSERT_TRUE(test::runEventLoopUntil([&] { return later.hasApplications(); }, 5s));
    EXPECT_EQ(later.frontmostApplication(), (FrontmostApp{"Gedit", "Gedit", {}, "Text Editor", 0}));
    // Only the name differs, from "Gedit" to "Text Editor", and that alone has to be signalled,
    // once.
    EXPECT_EQ(renames, 1);
}

TEST(X11WorkspaceWithoutDisplayTest, KnowsNoApplication) {
    // With no server to connect to, the constructor still has to return a usable object that
    // answers with nothing.
    X11Workspace workspace(":65000", [] { return QList<InstalledApplication>(); });
    EXPECT_FALSE(workspace.isConnected());
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
}

} // namespace
} // namespace lark
