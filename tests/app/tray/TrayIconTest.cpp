#include "app/tray/TrayIcon.h"

#include "tests/support/AppStateHarness.h"

#include <QImage>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(TrayIconTest, ThePictureFollowsTheDictationState) {
    test::AppStateHarness harness;
    AppState& state = harness.make();
    QMenu menu;
    TrayIcon tray(state, &menu, {});
    EXPECT_EQ(tray.image(), TrayImage::idle);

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
    TrayIcon tray(state, &menu, [&activations] { ++activations; });
    emit tray.icon().activated(QSystemTrayIcon::Context);
    emit tray.icon().activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(activations, 0);
    emit tray.icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(activations, 1);
}

} // namespace
} // namespace lark
