/*
 * Drives the whole settings window as a user would: choosing tabs, pressing keys, closing it and
 * bringing it back. After each action the tests read the window's tabs and focus, or the state and
 * calls kept by the harness. They rely on the order of the tabs, reaching General, Models,
 * Dictionary and History by the indexes 0, 1, 2 and 4. The last test never shows the window and
 * only reads its labels.
 */
#include "app/windows/SettingsWindow.h"

#include "app/windows/DictionarySettings.h"
#include "app/windows/GeneralSettings.h"
#include "tests/support/KeyPress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SettingsHarness.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace lark {
namespace {

class SettingsWindowTest : public ::testing::Test {
protected:
    // The default locale belongs to the whole process, so TearDown puts the system's back for the
    // tests that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    static QStringList titles(const QTabWidget& tabs) {
        QStringList list;
        for (int i = 0; i < tabs.count(); ++i)
            list << tabs.tabText(i);
        return list;
    }

    test::SettingsHarness harness;
};

TEST_F(SettingsWindowTest, AFixedWindowOfFiveTabsOpeningOnGeneral) {
    SettingsWindow window(harness.settings());
    window.bringToFront();
    EXPECT_EQ(window.windowTitle(), "Wordlark Settings");
    EXPECT_EQ(window.size(), QSize(720, 460));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
    EXPECT_EQ(titles(*window.tabs()), (QStringList{"General", "Models", "Dictionary", "Apps", "History"}));
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_TRUE(qobject_cast<QScrollArea*>(window.tabs()->widget(0))) << "the General tab scrolls";

    // Indexed by the tab's position, so it needs one name per tab, in the order of the tabs.
    const char* names[] = {"settings-window-general", "settings-window-models", "settings-window-dictionary",
                           "settings-window-apps", "settings-window-history"};
    for (int i = 0; i < window.tabs()->count(); ++i) {
        window.tabs()->setCurrentIndex(i);
        // Lets the newly chosen page be laid out and painted before its picture is taken.
        QCoreApplication::processEvents();
        test::saveScreenshot(window, names[i]);
    }
}

TEST_F(SettingsWindowTest, ASecondShowingFindsTheWindowWhereTheUserLeftIt) {
    SettingsWindow window(harness.settings());
    window.bringToFront();
    window.tabs()->setCurrentIndex(4);
    window.move(40, 30);
    // Read back instead of assuming (40, 30), since the window system may place the window
    // elsewhere.
    const QPoint placed = window.pos();
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), placed) << "centred only the first time";
    EXPECT_EQ(window.tabs()->currentIndex(), 4) << "the tab the user chose";
}

TEST_F(SettingsWindowTest, ReturningToTheGeneralTabRefreshesItsState) {
    SettingsWindow window(harness.settings());
    window.bringToFront();
    // A baseline, because only the difference counts. Leaving the tab must add 0 and returning
    // exactly 1: a count of 3, say, stays at 3 and then becomes 4.
    const qint64 shown = harness.state->keychainGeneration();
    window.tabs()->setCurrentIndex(1);
    EXPECT_EQ(harness.state->keychainGeneration(), shown);
    harness.accessibility.trusted = false;
    window.tabs()->setCurrentIndex(0);
    EXPECT_EQ(harness.state->keychainGeneration(), shown + 1);
    EXPECT_FALSE(harness.state->accessibilityTrusted());
}

TEST_F(SettingsWindowTest, ReturnOnTheDictionaryTabOpensTheDictionaryEditor) {
    SettingsWindow window(harness.settings());
    window.bringToFront();
    window.tabs()->setCurrentIndex(2);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // Sent straight to the page, so the result does not depend on which widget has the focus.
    // sendEvent() delivers at once and does not take ownership, so an event on the stack will do.
    QApplication::sendEvent(window.dictionary(), &enter);
    EXPECT_EQ(harness.windows.calls, QStringList{"main dictionary"});
    EXPECT_TRUE(window.isVisible()) << "the settings stay open behind the main window";
}

// The arrows walk the tabs from one end to the other: no page takes the focus as it is shown.
TEST_F(SettingsWindowTest, ArrowingThroughTheTabsKeepsTheFocusOnTheTabs) {
    SettingsWindow window(harness.settings());
    window.bringToFront();
    QApplication::setActiveWindow(&window);
    QWidget* tabBar = window.tabs()->tabBar();
    ASSERT_EQ(window.focusWidget(), tabBar);
    // Starts at 1 because General is already showing: five tabs take four presses, each moving one
    // to the right.
    for (int tab = 1; tab < window.tabs()->count(); ++tab) {
        test::pressKey(window, QKeyCombination(Qt::Key_Right));
        // Events posted while the page is shown could still move the focus, so they run before the
        // check.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.tabs()->currentIndex(), tab);
        EXPECT_EQ(window.focusWidget(), tabBar) << window.tabs()->tabText(tab).toStdString();
    }
}

TEST_F(SettingsWindowTest, EscapeClosesTheWindowFromAnyTab) {
    SettingsWindow window(harness.settings());
    for (int tab = 0; tab < window.tabs()->count(); ++tab) {
        // Escape closed the window in the round before, so each round shows it again.
        window.bringToFront();
        QApplication::setActiveWindow(&window);
        window.tabs()->setCurrentIndex(tab);
        // Asks for the focus in the page, so that Escape is tried from there and not from the tab
        // bar.
        window.tabs()->currentWidget()->setFocus();
        ASSERT_TRUE(window.isVisible());
        test::pressKey(window, QKeyCombination(Qt::Key_Escape));
        EXPECT_FALSE(window.isVisible()) << window.tabs()->tabText(tab).toStdString();
    }
}

// Say "synced" only where a sync folder carries the settings to other devices; name no iPhone.
TEST_F(SettingsWindowTest, SyncTextsSayWhatIsTrueOnThisComputer) {
    harness.state->vocabulary().add({QUuid::createUuid(), "Kubernetes", {}});
    for (const bool shared : {true, false}) {
        harness.cloudStore.shared = shared;
        SettingsWindow window(harness.settings());
        // findChildren() also returns labels on tabs that are not showing, so one pass gathers the
        // texts of every page.
        QStringList texts;
        for (const QLabel* label : window.findChildren<QLabel*>())
            texts << label->text();
        const QString all = texts.join('\n');
        const char* name = shared ? "sync folder" : "no sync folder";
        // On the list, contains() wants a label's whole text; on the joined string it also finds a
        // sentence inside a longer label.
        EXPECT_EQ(texts.contains("1 vocabulary entry, synced across your devices."), shared) << name;
        EXPECT_EQ(texts.contains("Tone and dictionary sync across your devices."), shared) << name;
        EXPECT_EQ(all.contains("Model and cleanup choices sync across your devices."), shared) << name;
        EXPECT_EQ(texts.contains("1 vocabulary entry, kept on this computer."), !shared) << name;
        EXPECT_EQ(texts.contains("Tone and dictionary are kept on this computer."), !shared) << name;
        EXPECT_EQ(all.contains("Model and cleanup choices are kept on this computer."), !shared) << name;
        EXPECT_FALSE(all.contains("iPhone")) << name;
    }
}

} // namespace
} // namespace lark
