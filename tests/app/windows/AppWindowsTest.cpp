#include "app/windows/AppWindows.h"

#include "app/controller/AppState.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

class AppWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.make();
        windows.attach(*harness.state);
    }

    test::AppStateHarness harness;
    test::FakeAudioOutput output;
    KeptAudioPlayer player{output, [](const QString&) {}};
    test::FakeDesktopOpener opener;
    QStringList opened;
    AppWindows windows{harness.mainWindow, player, opener, harness.defaults,
                       AppWindows::Others{
                           .showOnboarding = [this] { opened << "onboarding"; },
                           .showSettings = [this] { opened << "settings"; },
                           .showAbout = [this] { opened << "about"; },
                           .showUserGuide = [this] { opened << "guide"; },
                           .makeDictionary = {},
                           .makeUsage = {},
                       }};
};

TEST_F(AppWindowsTest, TheMainWindowIsMadeOnceAndComesBackAsItWas) {
    EXPECT_EQ(windows.mainWindow(), nullptr);
    windows.showMainWindow(MainSection::usage, std::nullopt);
    MainWindow* first = windows.mainWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(harness.mainWindow.section(), MainSection::usage);
    EXPECT_EQ(harness.defaults.string("lark.mainSection"), "usage");

    first->close();
    EXPECT_FALSE(first->isVisible());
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
    QApplication::processEvents();
    EXPECT_EQ(harness.mainWindow.revealID(), std::nullopt);
}

TEST_F(AppWindowsTest, RevealChangesOnlyAWindowThatIsOnScreen) {
    const QUuid id = QUuid::createUuid();
    harness.state->history().add(HistoryEntry{id, "recovered", harness.clock.now()});
    harness.mainWindow.setSection(MainSection::usage);
    windows.revealInMainWindow(id);
    EXPECT_EQ(windows.mainWindow(), nullptr);
    EXPECT_EQ(harness.mainWindow.section(), MainSection::usage);
    EXPECT_EQ(harness.mainWindow.revealID(), std::nullopt);

    windows.showMainWindow(std::nullopt, std::nullopt);
    windows.mainWindow()->hide();
    windows.revealInMainWindow(id);
    EXPECT_FALSE(windows.mainWindow()->isVisible());
    EXPECT_EQ(harness.mainWindow.section(), MainSection::usage);

    windows.mainWindow()->show();
    windows.revealInMainWindow(id);
    EXPECT_EQ(harness.mainWindow.section(), MainSection::dictations);
    EXPECT_EQ(harness.defaults.string("lark.mainSection"), "dictations");
    QApplication::processEvents();
    EXPECT_EQ(harness.mainWindow.revealID(), std::nullopt) << "the list took the request";
}

TEST_F(AppWindowsTest, TheMenuBarOpensTheOtherWindows) {
    windows.showMainWindow(std::nullopt, std::nullopt);
    QMenuBar* bar = windows.mainWindow()->menuBar();
    for (QAction* menu : bar->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() != "Settings…") item->trigger();
    EXPECT_EQ(opened, QStringList({"about", "guide"}));
}

TEST_F(AppWindowsTest, CtrlCommaOpensSettingsFromAnyWindow) {
    harness.secrets.items.insert({"lark", "groq-api-key"}, "gsk_test");
    QWidget other;
    other.setWindowTitle("another window of Wordlark");
    other.show();
    QApplication::setActiveWindow(&other);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    QApplication::sendEvent(&other, &press);
    EXPECT_TRUE(test::runEventLoopUntil([this] { return !opened.isEmpty(); }, 10s));
    EXPECT_EQ(opened, QStringList{"settings"});
}

} // namespace
} // namespace lark
