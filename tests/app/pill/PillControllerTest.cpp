#include "app/pill/PillController.h"

#include "app/controller/AppState.h"
#include "app/pill/PillCardView.h"
#include "app/pill/PillView.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/FakeDesktopStacking.h"
#include "tests/support/QtPrinters.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace lark {
namespace {

// The pill on the offscreen platform's one screen, refreshed by the state as the application wires it.
class PillControllerTest : public ::testing::Test {
protected:
    PillControllerTest() {
        harness.seams.createPill = [this](AppState& state) {
            PillActions actions;
            actions.startHandsFree = [this] { ++starts; };
            controller = std::make_unique<PillController>(state, actions, harness.windows, desktop);
            controller->update();
            controller->show();
        };
        harness.seams.refreshPill = [this] {
            if (controller) controller->update();
        };
        harness.make();
        harness.seams.createPill(state());
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCursor::setPos(screen.center());
    }
    ~PillControllerTest() override { controller.reset(); }

    AppState& state() { return *harness.state; }
    PillView& pill() { return controller->pill(); }
    bool cardShown() { return controller->card() && controller->card()->isVisible(); }

    // Where the pill of `size` stands: centred, 6 below the top or 16 above the bottom.
    QRect expectedPill(QSize size, PillPosition position) const {
        const int x = screen.x() + (screen.width() - size.width()) / 2;
        const int y = position == PillPosition::top ? screen.y() + 6
                                                    : screen.y() + screen.height() - 16 - size.height();
        return {QPoint(x, y), size};
    }

    test::AppStateHarness harness;
    test::FakeDesktopStacking desktop;
    std::unique_ptr<PillController> controller;
    QRect screen;
    int starts = 0;
};

TEST_F(PillControllerTest, StartUpShowsTheIdlePill) {
    controller.reset();
    state().start();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(pill().isVisible());
    EXPECT_EQ(pill().geometry(), expectedPill({64, 12}, PillPosition::top));
    EXPECT_EQ(controller->card(), nullptr);
}

TEST_F(PillControllerTest, EachRefreshSizesAndPlacesThePill) {
    struct Case {
        const char* name;
        DictationState dictation;
        bool status;
        PillPosition position;
        QSize size;
    };
    const Case cases[] = {
        {"idle", DictationState::idle(), false, PillPosition::top, {64, 12}},
        {"recording", DictationState::recording(false), false, PillPosition::top, {200, 40}},
        {"recording at the bottom", DictationState::recording(true), false, PillPosition::bottom, {200, 40}},
        {"transcribing", DictationState::transcribing(), false, PillPosition::bottom, {150, 32}},
        {"status", DictationState::transcribing(), true, PillPosition::top, {340, 40}},
    };
    for (const Case& c : cases) {
        state().setDictation(c.dictation);
        if (c.status)
            state().showStatus(QStringLiteral("Heard nothing"));
        else
            state().setStatusMessage(std::nullopt);
        // Setting the position refreshes the pill.
        state().setPillPosition(c.position);
        EXPECT_EQ(pill().geometry(), expectedPill(c.size, c.position)) << c.name;
    }
}

TEST_F(PillControllerTest, HoverGrowsTheIdlePill) {
    state().setPillHovered(true);
    EXPECT_EQ(pill().geometry(), expectedPill({96, 20}, PillPosition::top));
    state().setPillHovered(false);
    EXPECT_EQ(pill().geometry(), expectedPill({64, 12}, PillPosition::top));
}

TEST_F(PillControllerTest, TheCardStandsBesideTheIdlePillWhileOpen) {
    state().setPillHovered(true);
    state().setPillExpanded(true);
    ASSERT_TRUE(cardShown());
    const QRect pillFrame = pill().geometry();
    EXPECT_EQ(controller->card()->geometry(), QRect(pillFrame.right() + 1 + 8, pillFrame.top(), 260, 150));

    state().setPillExpanded(false);
    EXPECT_FALSE(cardShown());
    // The card is kept for the next time.
    EXPECT_NE(controller->card(), nullptr);
}

TEST_F(PillControllerTest, ARecordingHidesTheCardAndItsEndBringsItBack) {
    state().setPillExpanded(true);
    ASSERT_TRUE(cardShown());
    state().setDictation(DictationState::recording(true));
    controller->update();
    EXPECT_FALSE(cardShown());
    state().setDictation(DictationState::idle());
    controller->update();
    EXPECT_TRUE(cardShown());
}

TEST_F(PillControllerTest, CopiedHidesTheCardForFourSeconds) {
    state().history().add({QUuid::createUuid(), QStringLiteral("Hello"), harness.clock.now()});
    state().setPillExpanded(true);
    ASSERT_TRUE(cardShown());
    controller->card()->copyButton().click();
    EXPECT_FALSE(cardShown());
    EXPECT_EQ(pill().geometry().size(), QSize(340, 40));
    harness.timers.advance(3.9);
    EXPECT_FALSE(cardShown());
    harness.timers.advance(0.1);
    EXPECT_EQ(state().statusMessage(), std::nullopt);
    EXPECT_TRUE(cardShown());
    EXPECT_EQ(pill().geometry().size(), QSize(64, 12));
}

TEST_F(PillControllerTest, ASwitchOfDesktopPlacesThePillAgain) {
    state().setDictation(DictationState::recording(false)); // without a refresh
    EXPECT_EQ(pill().geometry().size(), QSize(64, 12));
    emit desktop.currentDesktopChanged();
    EXPECT_EQ(pill().geometry(), expectedPill({200, 40}, PillPosition::top));
}

TEST_F(PillControllerTest, WithoutACompositorThePillIsCutToItsOutline) {
    state().setPillExpanded(true);
    EXPECT_TRUE(pill().mask().isEmpty());
    desktop.setCompositing(false);
    EXPECT_FALSE(pill().mask().isEmpty());
    // The corners of the capsule are cut away, its middle is kept.
    EXPECT_FALSE(pill().mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(pill().mask().contains(pill().rect().center()));
    EXPECT_FALSE(controller->card()->mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(controller->card()->mask().contains(QPoint(130, 75)));
    // The cut follows the pill's size.
    state().setPillHovered(true);
    EXPECT_EQ(pill().mask().boundingRect(), pill().rect());
    desktop.setCompositing(true);
    EXPECT_TRUE(pill().mask().isEmpty());
    EXPECT_TRUE(controller->card()->mask().isEmpty());
}

} // namespace
} // namespace lark
