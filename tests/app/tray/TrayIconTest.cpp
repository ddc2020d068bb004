#include "app/tray/TrayIcon.h"

#include "tests/support/AppStateHarness.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeTrayHost.h"

#include <QImage>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(TrayIconTest, ThePictureFollowsTheDictationState) {
    test::AppStateHarness harness;
    AppState& state = harness.make();
    QMenu menu;
    test::FakeTrayHost host;
    TrayIcon tray(host, harness.timers);
    EXPECT_EQ(tray.image(), TrayImage::idle);
    tray.attach(state, &menu, {});

    struct Step {
        DictationState state;
        TrayImage image;
    };
    const Step steps[] = {
        {DictationState::recording(false), TrayImage::recording},
        {DictationState::recording(true), TrayImage::recording},
        {DictationState::transcribing(), TrayImage::transcribing},
        {DictationState::idle(), TrayImage::idle},
    };
    for (const Step& step : steps) {
        state.setDictation(step.state);
        EXPECT_EQ(tray.image(), step.image) << step.state.description().toStdString();
        EXPECT_EQ(tray.icon().icon().pixmap(64).toImage(), drawTrayImage(step.image).pixmap(64).toImage())
            << step.state.description().toStdString();
    }
    EXPECT_EQ(tray.icon().contextMenu(), &menu);
}

TEST(TrayIconTest, ThePicturesDiffer) {
    const QImage idle = drawTrayImage(TrayImage::idle).pixmap(64).toImage();
    EXPECT_NE(idle, drawTrayImage(TrayImage::recording).pixmap(64).toImage());
    EXPECT_NE(idle, drawTrayImage(TrayImage::transcribing).pixmap(64).toImage());
    EXPECT_NE(drawTrayImage(TrayImage::recording).pixmap(64).toImage(),
              drawTrayImage(TrayImage::transcribing).pixmap(64).toImage());
}

TEST(TrayIconTest, AClickActivatesButTheMenuButtonDoesNot) {
    test::AppStateHarness harness;
    AppState& state = harness.make();
    QMenu menu;
    int activations = 0;
    test::FakeTrayHost host;
    TrayIcon tray(host, harness.timers);
    tray.attach(state, &menu, [&activations] { ++activations; });
    emit tray.icon().activated(QSystemTrayIcon::Context);
    emit tray.icon().activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(activations, 0);
    emit tray.icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(activations, 1);
}

// The icon is checked a while after it is shown and shown afresh while the tray has not taken it; only
// when no try brought it into a tray is it reported unavailable, once, with the reason. Without any tray,
// a start at login waits for one starting alongside; the user's own start does not.
TEST(TrayIconTest, TheTrayIsAskedAgainBeforeTheIconCountsAsUnavailable) {
    using NoTray = TrayIcon::NoTray;
    struct Case {
        const char* name;
        NoTray noTray;
        bool running;
        int holdsFromTry; // 0: never
        int tried;        // when it is reported unavailable, or taken
        const char* reason;
    };
    const Case cases[] = {
        {"taken at once", NoTray::waitForOneStarting, true, 1, 1, nullptr},
        {"taken after asking again", NoTray::waitForOneStarting, true, 2, 2, nullptr},
        {"taken at the last try", NoTray::waitForOneStarting, true, TrayIcon::tries, TrayIcon::tries,
         nullptr},
        {"a tray that never takes it", NoTray::waitForOneStarting, true, 0, TrayIcon::tries,
         "the system tray did not take the icon after 3 tries"},
        {"no tray", NoTray::waitForOneStarting, false, 0, TrayIcon::tries, "no system tray runs"},
        {"the user's start: taken after asking again", NoTray::giveUpAtOnce, true, 2, 2, nullptr},
        {"the user's start: a tray that never takes it", NoTray::giveUpAtOnce, true, 0, TrayIcon::tries,
         "the system tray did not take the icon after 3 tries"},
        {"the user's start: no tray", NoTray::giveUpAtOnce, false, 0, 1, "no system tray runs"},
    };
    for (const Case& c : cases) {
        test::AppStateHarness harness;
        AppState& state = harness.make();
        QMenu menu;
        test::FakeTrayHost host;
        host.running = c.running;
        TrayIcon tray(host, harness.timers);
        tray.attach(state, &menu, {});
        QStringList unavailable;
        QObject::connect(&tray, &TrayIcon::unavailable,
                         [&unavailable](const QString& reason) { unavailable << reason; });
        tray.show(c.noTray);
        EXPECT_TRUE(tray.icon().isVisible()) << c.name;
        for (int tried = 1; tried <= c.tried; ++tried) {
            host.holds = c.holdsFromTry != 0 && tried >= c.holdsFromTry;
            // A running tray gets longer with each try; without one the tries are evenly spaced, and
            // the user's start has none to wait for.
            const bool noneToWaitFor = c.noTray == NoTray::giveUpAtOnce && !c.running;
            const double wait = noneToWaitFor ? 0.0 : TrayIcon::trySeconds * (c.running ? tried : 1);
            if (wait > 0) {
                harness.timers.advance(wait - 0.001);
                EXPECT_EQ(host.checks, tried - 1) << c.name << ", try " << tried;
                EXPECT_TRUE(unavailable.isEmpty()) << c.name << ", try " << tried;
            }
            harness.timers.advance(wait > 0 ? 0.001 : 0.0);
            EXPECT_EQ(host.checks, tried) << c.name << ", try " << tried;
        }
        // Nothing more is asked or said later.
        harness.timers.advance(60.0);
        EXPECT_EQ(host.checks, c.tried) << c.name;
        ASSERT_EQ(unavailable.size(), c.reason ? 1 : 0) << c.name;
        if (c.reason) {
            EXPECT_EQ(unavailable.front(), QString(c.reason)) << c.name;
        }
        // Shown still: a tray that starts later takes it.
        EXPECT_TRUE(tray.icon().isVisible()) << c.name;
    }
}

} // namespace
} // namespace lark
