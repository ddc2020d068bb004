/*
 * Tests how the application's windows are created, shown again, given a section and reached by
 * menu or shortcut. The first fixture works inside the test process: it attaches AppWindows to a
 * test state and records the names of the other windows it asks for. The second starts a separate
 * host program on an X display, reads the window's number from the host's output and asks the X
 * server about focus and stacking. That takes another process, since the question is what a new
 * window does to a window the user already has.
 */
#include "app/windows/AppWindows.h"

#include "app/controller/AppState.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/X11Fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

class AppWindowsTest : public ::testing::Test {
protected:
    // The windows object is constructed with the fixture, but the state exists only after make(),
    // so it is attached here.
    void SetUp() override {
        harness.make();
        windows.attach(*harness.state);
    }

    // The order of these members matters: `windows` is given the harness, player and opener, and
    // its callbacks write to `opened`, so it comes last and is destroyed first.
    test::AppStateHarness harness;
    test::FakeAudioOutput output;
    KeptAudioPlayer player{output, [](const QString&) {}};
    test::FakeDesktopOpener opener;
    QStringList opened;
    // Each callback notes a name instead of opening a window. The two factories are left empty.
    AppWindows windows{harness.mainWindow, player, opener, harness.defaults,
                       AppWindows::Others{
                           .showOnboarding = [this] { opened << "onboarding"; },
                           .showOnboardingKeyStep = [this] { opened << "onboarding key step"; },
                           .showSettings = [this] { opened << "settings"; },
                           .showAbout = [this] { opened << "about"; },
                           .showUserGuide = [this] { opened << "guide"; },
                           .makeDictionary = {},
                           .makeUsage = {},
                       }};
};

TEST_F(AppWindowsTest, TheMainWindowIsMadeOnceAndComesBackAsItWas) {
    EXPECT_EQ(windows.mainWindow(), nullptr);
    // The section is passed on to the shared window model and also saved, so both are checked.
    windows.showMainWindow(MainSection::usage, std::nullopt);
    MainWindow* first = windows.mainWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(harness.mainWindow.section(), MainSection::usage);
    EXPECT_EQ(harness.defaults.string("lark.mainSection"), "usage");

    first->close();
    EXPECT_FALSE(first->isVisible());
    // Without a section the window returns to the one it had. Closing merely hid it, so the
    // pointer is the same too.
    windows.showMainWindow(std::nullopt, std::nullopt);
    EXPECT_EQ(windows.mainWindow(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->title()->text(), "Usage");

    windows.showMainWindow(MainSection::dictionary, std::nullopt);
    EXPECT_EQ(first->title()->text(), "Dictionary");
    EXPECT_EQ(harness.defaults.string("lark.mainSection"), "dictionary");
}

TEST_F(AppWindowsTest, ShowingWithADictationRevealsIt) {
    const HistoryEntry entry{QUuid::createUuid(), "the new one", harness.clock.now()};
    harness.state->history().add(entry);
    windows.showMainWindow(MainSection::dictations, entry.id);
    // The request is taken while the events run; an empty revealID afterwards means that nothing
    // is left waiting.
    QApplication::processEvents();
    EXPECT_EQ(harness.mainWindow.revealID(), std::nullopt);
}

TEST_F(AppWindowsTest, RevealChangesOnlyAWindowThatIsOnScreen) {
    const QUuid id = QUuid::createUuid();
    harness.state->history().add(HistoryEntry{id, "recovered", harness.clock.now()});
    // Starts from another section, so an unwanted switch to the dictations would be noticed.
    harness.mainWindow.setSection(MainSection::usage);
    // With no window yet, the call must neither create one nor leave a request behind for later.
    windows.revealInMainWindow(id);
    EXPECT_EQ(windows.mainWindow(), nullptr);
    EXPECT_EQ(harness.mainWindow.section(), MainSection::usage);
    EXPECT_EQ(harness.mainWindow.revealID(), std::nullopt);

    windows.showMainWindow(std::nullopt, std::nullopt);
    // A window that exists but is hidden counts as not on screen, so the section has to stay as it
    // is.
    windows.mainWindow()->hide();
    windows.revealInMainWindow(id);
    EXPECT_FALSE(windows.mainWindow()->isVisible());
    EXPECT_EQ(harness.mainWindow.section(), MainSection::usage);

    windows.mainWindow()->show();
    // Now that the window is visible, the same call switches the section, saves it and lets the
    // list take the request.
    windows.revealInMainWindow(id);
    EXPECT_EQ(harness.mainWindow.section(), MainSection::dictations);
    EXPECT_EQ(harness.defaults.string("lark.mainSection"), "dictations");
    QApplication::processEvents();
    EXPECT_EQ(harness.mainWindow.revealID(), std::nullopt) << "the list took the request";
}

TEST_F(AppWindowsTest, TheMenuBarOpensTheOtherWindows) {
    windows.showMainWindow(std::nullopt, std::nullopt);
    QMenuBar* bar = windows.mainWindow()->menuBar();
    // Walks through every menu and triggers its items in order, so the expected names also fix the
    // order in which the menus offer them. Items that open none of the recorded windows add
    // nothing to the list.
    for (QAction* menu : bar->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() != "Settings…") item->trigger();
    EXPECT_EQ(opened, QStringList({"about", "onboarding", "guide"}))
        << "the Setup Assistant, with or without a tray";
}

TEST_F(AppWindowsTest, CtrlCommaOpensSettingsFromAnyWindow) {
    // With a key stored, Settings leads to the settings and not to onboarding.
    harness.secrets.items.insert({"lark", "groq-api-key"}, "gsk_test");
    QWidget other;
    other.setWindowTitle("another window of Wordlark");
    other.show();
    QApplication::setActiveWindow(&other);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    // The key goes to a bare widget that AppWindows was never told about, so the shortcut has to
    // be caught for the whole application.
    QApplication::sendEvent(&other, &press);
    EXPECT_TRUE(test::runEventLoopUntil([this] { return !opened.isEmpty(); }, 10s));
    EXPECT_EQ(opened, QStringList{"settings"});
}

// The main window of another process on the test's X display, where no window manager runs: the test
// plays one, giving a fixture window the focus as the user's application would hold it.
class X11AppWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto name = test::testDisplay();
        // Skipping returns from SetUp with `probe` and `fixture` still empty. GoogleTest then
        // leaves out the test body but still calls TearDown.
        if (!name) GTEST_SKIP() << "scripts/test provides the virtual display";
        display = *name;
        ASSERT_TRUE(test::canOpenDisplay(display)) << "no X server answers on " << display.toStdString();
        probe.emplace(display);
        fixture.emplace(display, "Fixture");
    }

    void TearDown() override { stopHost(); }

    // Starts the host with `kind`; its main window once shown, 0 when it never was.
    unsigned long showMainWindow(const QString& kind) {
        // Keeps the inherited environment and replaces two variables, so the host opens on the
        // test's X display whatever platform this process uses.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLocal8Bit(display));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        host.setProcessEnvironment(environment);
        // The host's error output goes straight to the test's own, which keeps standard output
        // free for the lines read here.
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(LARK_STANDALONE_WINDOW_HOST), {kind});
        if (!host.waitForStarted(10000)) return 0;
        const QDeadlineTimer deadline(30000);
        // Waits in slices of 50 ms until a whole line has arrived, the host has ended or 30
        // seconds are over.
        while (!host.canReadLine() && host.state() == QProcess::Running && !deadline.hasExpired())
            host.waitForReadyRead(50);
        // The host prints its window number as decimal text. Text that is no number also becomes
        // 0, so callers need to check for 0 alone.
        return host.canReadLine() ? host.readLine().trimmed().toULong() : 0;
    }

    // Closing the host's input is its signal to end; after ten seconds it is killed. The second
    // wait collects a killed process and returns at once for one that has already ended. A host
    // that was never started is left alone, as TearDown needs after a skipped test.
    void stopHost() {
        if (host.state() == QProcess::NotRunning) return;
        host.closeWriteChannel();
        if (!host.waitForFinished(10000)) host.kill();
        host.waitForFinished(10000);
    }

    QByteArray display;
    std::optional<test::X11DesktopProbe> probe;
    std::optional<test::X11FixtureWindow> fixture;
    QProcess host;
};

TEST_F(X11AppWindowsTest, AMainWindowOpenedWithLeaveKeepsTheFocusWhereItWas) {
    // `take` is the control: on this display the window does get the focus when it asks for it.
    struct Case {
        const char* kind;
        bool takesFocus;
    };
    for (const Case& c : {Case{"main-leave", false}, Case{"main-take", true}}) {
        // Repeated for each case, because the check below is only meaningful if the fixture window
        // holds the focus before the host starts.
        fixture->activate();
        ASSERT_EQ(probe->focusedWindow(), fixture->window()) << c.kind;

        // The host answers once the window is mapped and any focus it asked for was handled.
        const unsigned long window = showMainWindow(c.kind);
        ASSERT_NE(window, 0u) << c.kind << ": the main window never showed";
        const auto state = probe->windowState(window);
        EXPECT_TRUE(state && state->viewable) << c.kind;
        EXPECT_EQ(probe->focusedWindow(), c.takesFocus ? window : fixture->window()) << c.kind;
        // Both cases share one QProcess, which cannot be started again while it is running.
        stopHost();
    }
}

// Opened at login, the main window stays below the window the user works in, which keeps the keyboard;
// opened by the dictation road it comes up beside it.
TEST_F(X11AppWindowsTest, AMainWindowOpenedBehindStaysBelowTheUsersWindow) {
    struct Case {
        const char* kind;
        bool below;
    };
    for (const Case& c : {Case{"main-behind", true}, Case{"main-leave", false}}) {
        // Raised as well as activated, so both cases start with the same stacking. "main-leave" is
        // the counterpart: its window comes out above the fixture's, yet the focus stays put in
        // both.
        fixture->raise();
        fixture->activate();
        const unsigned long window = showMainWindow(c.kind);
        ASSERT_NE(window, 0u) << c.kind << ": the main window never showed";
        const auto state = probe->windowState(window);
        EXPECT_TRUE(state && state->viewable) << c.kind;
        EXPECT_EQ(probe->isAbove(fixture->window(), window), c.below) << c.kind;
        EXPECT_EQ(probe->focusedWindow(), fixture->window()) << c.kind;
        stopHost();
    }
}

TEST_F(X11AppWindowsTest, ALongDictationsListOnScreenSurvivesEntriesAddedDeletedAndPulled) {
    const unsigned long window = showMainWindow("main-churn");
    ASSERT_NE(window, 0u) << "the main window never showed";
    const QDeadlineTimer deadline(60000);
    // The window number was the first line; this waits up to a minute for the second, which the
    // host prints when its work is done. If the host crashed or hung, the comparison below fails.
    while (!host.canReadLine() && host.state() == QProcess::Running && !deadline.hasExpired())
        host.waitForReadyRead(50);
    EXPECT_EQ(host.readLine().trimmed(), "churned 35");
    stopHost();
    // Read after stopHost(), when the process has ended. A crash or a kill would be reported as
    // CrashExit.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
}

} // namespace
} // namespace lark
