#include "app/controller/AppState.h"

#include "tests/support/AppStateHarness.h"
#include "tests/support/QtPrinters.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace lark {
namespace {

class AppStateKeysTest : public ::testing::Test {
protected:
    AppState& started() {
        h.defaults.setBoolean("lark.onboarded", true);
        AppState& state = h.make();
        state.start();
        h.log.clear();
        return state;
    }

    test::AppStateHarness h;
};

TEST_F(AppStateKeysTest, APressIsIgnoredOnlyWhileIdleInADisabledApplication) {
    const FrontmostApp terminal{"org.example.Terminal", "Term", "org.example.Terminal", "Terminal", 10};
    const FrontmostApp editor{"gedit", "Gedit", {}, "Text Editor", 11};
    const FrontmostApp byClassOnly{"org.example.Draw", "draw-app", "org.example.Draw", "Draw", 12};
    const FrontmostApp anonymous{{}, {}, {}, {}, 13};
    struct Case {
        const char* name;
        std::optional<FrontmostApp> frontmost;
        DictationState state;
        bool ignored;
    };
    const Case cases[] = {
        {"disabled by its application id", terminal, DictationState::idle(), true},
        {"disabled by its window class", byClassOnly, DictationState::idle(), true},
        {"an application not on the list", editor, DictationState::idle(), false},
        {"no application in front", std::nullopt, DictationState::idle(), false},
        {"an application without identifiers", anonymous, DictationState::idle(), false},
        {"recording hands-free", terminal, DictationState::recording(true), false},
        {"recording", terminal, DictationState::recording(false), false},
        {"transcribing", terminal, DictationState::transcribing(), false},
    };
    AppState& state = h.make();
    // Listed under identifiers the settings window stores: a desktop entry's id, a window class.
    state.disabledApps().setApps({{"org.example.Terminal", "Terminal"}, {"draw-app", "Draw"}, {"", "Blank"}});
    for (const Case& c : cases) {
        h.workspace.setFrontmost(c.frontmost);
        state.setDictation(c.state);
        EXPECT_EQ(state.shouldIgnorePress(), c.ignored) << c.name;
    }
    h.workspace.setFrontmost(FrontmostApp{"org.example.terminal", "term", {}, "terminal", 14});
    state.setDictation(DictationState::idle());
    EXPECT_FALSE(state.shouldIgnorePress()) << "identifiers match exactly";
}

TEST_F(AppStateKeysTest, WhileTheTapCannotStartEachRetryRereadsTheTrustFirst) {
    h.keyTap.failure = QStringLiteral("no X11 display");
    h.accessibility.trusted = false;
    AppState& state = started();
    EXPECT_FALSE(state.accessibilityTrusted());
    ASSERT_TRUE(state.hotkey().isRetrying());

    h.accessibility.trusted = true; // granted without a word from the desktop
    h.keyTap.failure.reset();
    QMetaObject::invokeMethod(state.hotkey().findChild<QTimer*>(), "timeout");
    EXPECT_TRUE(state.accessibilityTrusted());
    EXPECT_TRUE(state.hotkey().isTapActive());
    EXPECT_EQ(h.log, QStringList{"tap created (key=rightCommand)"});
    EXPECT_EQ(h.accessibility.requests, 1) << "only start-up prompts";
}

} // namespace
} // namespace lark
