#include "app/windows/OnboardingWindow.h"

#include "app/windows/ModelStep.h"
#include "app/windows/PermissionsStep.h"
#include "app/windows/WelcomeStep.h"
#include "kit/storage/PendingTakes.h"
#include "tests/support/KeyPress.h"
#include "tests/support/OnboardingHarness.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <gtest/gtest.h>

namespace lark {
namespace {

// Return as the user presses it: delivered to the widget with the focus (the window when none has
// it), and passed on to its parents when that widget leaves it.
void pressReturn(QWidget& window) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &window) target = &window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
}

// Which of the navigation buttons show, and the counter.
std::string navigation(OnboardingView& view) {
    QStringList shown;
    if (!view.backButton()->isHidden()) shown << "Back";
    if (!view.continueButton()->isHidden()) shown << "Continue";
    if (!view.skipButton()->isHidden()) shown << "Skip for now";
    shown << view.counter()->text();
    return shown.join(" | ").toStdString();
}

void deliverDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class OnboardingWindowTest : public ::testing::Test {
protected:
    test::OnboardingHarness harness;
};

TEST_F(OnboardingWindowTest, TheFlowThroughTheThreeSteps) {
    ASSERT_EQ(harness.onboarding->window(), nullptr) << "no window before the first show";
    harness.onboarding->show();
    OnboardingView* view = harness.onboarding->window();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), "Welcome to Wordlark");
    EXPECT_EQ(view->minimumSize(), QSize(560, 640));
    EXPECT_EQ(view->maximumSize(), QSize(560, 640));
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(view->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_LE((view->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center())
                  .manhattanLength(),
              2);

    EXPECT_EQ(view->step(), 0);
    EXPECT_NE(qobject_cast<WelcomeStep*>(view->stepView()), nullptr);
    EXPECT_EQ(navigation(*view), "Continue | Step 1 of 3");
    test::saveScreenshot(*view, QStringLiteral("onboarding-1-welcome"));

    pressReturn(*view);
    EXPECT_EQ(view->step(), 1) << "Return continues on the Welcome step";
    EXPECT_NE(qobject_cast<PermissionsStep*>(view->stepView()), nullptr);
    EXPECT_EQ(navigation(*view), "Back | Continue | Step 2 of 3");
    test::saveScreenshot(*view, QStringLiteral("onboarding-2-permissions"));

    view->continueButton()->click();
    EXPECT_EQ(view->step(), 2);
    ASSERT_NE(view->modelStep(), nullptr);
    EXPECT_EQ(navigation(*view), "Back | Skip for now | Step 3 of 3");

    view->backButton()->click();
    EXPECT_EQ(view->step(), 1);
    pressReturn(*view);
    EXPECT_EQ(view->step(), 2) << "Return continues on the Permissions step";
    view->backButton()->click();
    view->backButton()->click();
    EXPECT_EQ(view->step(), 0);
    view->backButton()->click();
    EXPECT_EQ(view->step(), 0) << "no step before the first";

    view->goOn();
    view->goOn();
    view->goOn();
    EXPECT_EQ(view->step(), 2) << "no step after the last";
    EXPECT_FALSE(isOnboarded(harness.app.defaults)) << "moving between steps finishes nothing";
}

// A larger font widens the window once, as its largest step needs, rather than cutting a step or
// growing between steps.
TEST_F(OnboardingWindowTest, ALargerDesktopFontWidensTheWindowInsteadOfCuttingItsSteps) {
    const struct {
        const char* name;
        double font;
    } cases[] = {{"default font", 1.0}, {"font one and a half times as large", 1.5}};
    for (const auto& c : cases) {
        const test::ScaledFont font(c.font);
        std::unique_ptr<OnboardingWindow> onboarding = harness.make();
        onboarding->show();
        OnboardingView& view = *onboarding->window();
        QSize before = view.size();
        for (int step = 0; step < OnboardingView::stepCount; ++step) {
            QCoreApplication::processEvents();
            deliverDeletions();
            const std::string where = std::string(c.name) + ", step " + std::to_string(step + 1);
            EXPECT_EQ(test::clippedWidgets(view), QStringList()) << where;
            EXPECT_EQ(view.minimumSize(), view.maximumSize()) << where << ": still not resizable";
            EXPECT_GE(view.width(), 560) << where;
            EXPECT_GE(view.height(), 640) << where;
            EXPECT_EQ(view.size(), before) << where << ": one size for every step";
            if (auto* welcome = view.findChild<WelcomeStep*>(); welcome && welcome->isVisible()) {
                // The welcome, shorter than the page the tallest step sets, stands in its middle.
                QRect content;
                for (QWidget* part : welcome->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (part->isVisible()) content |= part->geometry();
                const int above = content.top();
                const int below = welcome->height() - content.bottom() - 1;
                EXPECT_LE(std::abs(above - below), welcome->height() / 10)
                    << where << ": " << above << " px above the welcome, " << below << " px below";
            }
            before = view.size();
            view.goOn();
        }
        onboarding.reset();
    }
}

TEST_F(OnboardingWindowTest, ShownTwiceStaysOneWindowOnItsStepWithItsText) {
    harness.onboarding->show();
    OnboardingView* view = harness.onboarding->window();
    view->goOn();
    view->goOn();
    test::runEventLoopUntil([&] { return view->modelStep()->keysLoaded(); }, std::chrono::seconds(10));
    view->modelStep()->keyField()->setText("gsk_typed");
    view->move(view->pos() + QPoint(30, 20));
    const QPoint moved = view->pos();

    harness.onboarding->show();
    EXPECT_EQ(harness.onboarding->window(), view) << "no second window";
    EXPECT_EQ(view->pos(), moved);

    // The title bar's close button only hides the window.
    view->close();
    deliverDeletions();
    ASSERT_EQ(harness.onboarding->window(), view);
    EXPECT_FALSE(view->isVisible());
    harness.onboarding->show();
    EXPECT_EQ(harness.onboarding->window(), view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->step(), 2);
    EXPECT_EQ(view->counter()->text(), "Step 3 of 3");
    EXPECT_EQ(view->modelStep()->keyField()->text(), "gsk_typed");
    EXPECT_FALSE(isOnboarded(harness.app.defaults));
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* widget) { return qobject_cast<OnboardingView*>(widget) != nullptr; }),
              1);
}

// A dictation without a key opens the key step beside the user's application; the Setup Assistant
// afterwards activates the same window.
TEST_F(OnboardingWindowTest, TheKeyStepOpensWithoutTakingTheFocus) {
    struct Case {
        const char* name;
        bool openBefore;
    };
    for (const Case c : {Case{"no window yet", false}, Case{"the window on its first step", true}}) {
        harness.onboarding->close();
        deliverDeletions();
        if (c.openBefore) harness.onboarding->show();
        harness.onboarding->showKeyStep();
        OnboardingView* view = harness.onboarding->window();
        ASSERT_TRUE(view) << c.name;
        EXPECT_TRUE(view->isVisible()) << c.name;
        EXPECT_EQ(view->step(), 2) << c.name;
        EXPECT_EQ(view->counter()->text(), "Step 3 of 3") << c.name;
        ASSERT_TRUE(view->modelStep()) << c.name;
        EXPECT_TRUE(view->testAttribute(Qt::WA_ShowWithoutActivating)) << c.name;

        harness.onboarding->show();
        EXPECT_EQ(harness.onboarding->window(), view) << c.name;
        EXPECT_FALSE(view->testAttribute(Qt::WA_ShowWithoutActivating)) << c.name;
        EXPECT_EQ(view->step(), 2) << c.name;
    }
}

// A dictation made without a key waits for one: the key step opens beside the user's application and
// says so, and the key saved there sends the dictation, which lands in the history once.
TEST_F(OnboardingWindowTest, ADictationWithoutAKeyIsSentOnceTheKeyStepSavesOne) {
    test::AppStateHarness& app = harness.app;
    app.defaults.setBoolean(onboardedKey, true);
    AppState& state = harness.state();
    state.start();
    app.settle();

    state.beginDictation(true);
    state.recorder().waitForCapture();
    app.engines.deliver({std::vector<float>(48000, 0.25f)});
    state.finishTake();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); },
                                        std::chrono::seconds(10)));
    app.settle();
    const auto pending = [&] { return PendingTakes(app.folder.file("library"), app.clock).all(); };
    EXPECT_EQ(pending().size(), 1) << "the take is kept";
    EXPECT_TRUE(state.history().entries().isEmpty());
    // What the application's windows do when asked for the key step.
    ASSERT_EQ(app.windows.calls.filter("key step").size(), 1);
    harness.onboarding->showKeyStep();
    QCoreApplication::processEvents();
    OnboardingView* view = harness.onboarding->window();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->testAttribute(Qt::WA_ShowWithoutActivating)) << "the keyboard stays where it is";
    ModelStep& step = *view->modelStep();
    test::runEventLoopUntil([&] { return step.keysLoaded(); }, std::chrono::seconds(10));
    EXPECT_TRUE(step.waitingTakeNote()->isVisibleTo(view));
    EXPECT_EQ(step.waitingTakeNote()->text(), ModelStep::waitingTakeText);

    step.keyField()->setText("gsk_new");
    step.testButton()->click();
    ASSERT_TRUE(harness.waitForKeyTest());
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::optional<QString>("gsk_new"));
    app.settle();
    app.timers.runDue();
    ASSERT_TRUE(app.passEnded());
    EXPECT_TRUE(pending().isEmpty());
    ASSERT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(state.history().entries().first().text, "Hello world.");
    EXPECT_FALSE(step.waitingTakeNote()->isVisibleTo(view));
    EXPECT_EQ(harness.server(STTProvider::groq).requests().size(), 2u) << "the key's test and the take";

    // The same key tested and saved again sends nothing more.
    step.testButton()->click();
    ASSERT_TRUE(harness.waitForKeyTest());
    app.settle();
    app.timers.runDue();
    app.settle();
    EXPECT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(harness.server(STTProvider::groq).requests().size(), 3u);
}

// Escape closes as the title bar's button does: hidden, on its step, with what was typed.
TEST_F(OnboardingWindowTest, EscapeClosesTheWindowOnEveryStep) {
    harness.onboarding->show();
    OnboardingView* view = harness.onboarding->window();
    for (int step = 0; step < 3; ++step) {
        harness.onboarding->show();
        QApplication::setActiveWindow(view);
        if (step == 2) {
            test::runEventLoopUntil([&] { return view->modelStep()->keysLoaded(); },
                                    std::chrono::seconds(10));
            view->modelStep()->keyField()->setText("gsk_typed");
            view->modelStep()->keyField()->setFocus();
        } else {
            view->continueButton()->setFocus();
        }
        test::pressKey(*view, QKeyCombination(Qt::Key_Escape));
        EXPECT_FALSE(view->isVisible()) << "step " << step;
        deliverDeletions();
        ASSERT_EQ(harness.onboarding->window(), view) << "step " << step;
        EXPECT_EQ(view->step(), step);
        if (step < 2) {
            harness.onboarding->show();
            view->goOn();
        }
    }
    harness.onboarding->show();
    EXPECT_EQ(view->modelStep()->keyField()->text(), "gsk_typed");
    EXPECT_FALSE(isOnboarded(harness.app.defaults));
}

TEST_F(OnboardingWindowTest, SkipMarksOnboardingDoneAndTheNextShowStartsAfresh) {
    harness.onboarding->show();
    QPointer<OnboardingView> view = harness.onboarding->window();
    view->goOn();
    view->goOn();
    view->move(view->pos() + QPoint(40, 40));
    view->skipButton()->click();
    EXPECT_TRUE(isOnboarded(harness.app.defaults));
    EXPECT_EQ(harness.app.defaults.boolean(onboardedKey), std::optional<bool>(true)) << "stored as a Boolean";
    EXPECT_EQ(harness.onboarding->window(), nullptr);
    deliverDeletions();
    EXPECT_TRUE(view.isNull()) << "the finished window is gone";

    harness.onboarding->show();
    OnboardingView* fresh = harness.onboarding->window();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->step(), 0);
    EXPECT_EQ(fresh->counter()->text(), "Step 1 of 3");
    EXPECT_LE((fresh->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center())
                  .manhattanLength(),
              2)
        << "centred anew";
}

// On the Model step Return belongs to the step: in the key field it tests the key, elsewhere it
// finishes, and only when the chosen provider has a stored key.
TEST_F(OnboardingWindowTest, ReturnOnTheModelStep) {
    ModelStep& step = harness.showModelStep();
    OnboardingView& view = *harness.onboarding->window();
    view.activateWindow();

    step.keyField()->setFocus();
    pressReturn(view);
    EXPECT_FALSE(harness.onboarding->keyTests().running()) << "Return in an empty field does nothing";
    step.finishButton()->setFocus();
    pressReturn(view);
    EXPECT_FALSE(isOnboarded(harness.app.defaults)) << "no stored key: Finish is disabled";

    harness.app.keychain.set("gsk_stored", keychainAccount(STTProvider::groq));
    view.backButton()->click();
    view.continueButton()->click();
    ModelStep& again = *view.modelStep();
    test::runEventLoopUntil([&] { return again.keysLoaded(); }, std::chrono::seconds(10));
    EXPECT_TRUE(again.finishButton()->isEnabled());
    EXPECT_EQ(again.keyField()->text(), "gsk_stored");
    EXPECT_EQ(navigation(view), "Back | Step 3 of 3") << "one button finishes: Finish, not Skip for now too";

    view.activateWindow();
    again.keyField()->setFocus();
    ASSERT_TRUE(again.keyField()->hasFocus());
    pressReturn(view);
    EXPECT_TRUE(harness.onboarding->keyTests().running()) << "Return in the key field tests the key";
    EXPECT_FALSE(isOnboarded(harness.app.defaults)) << "and never finishes from the key field";
    ASSERT_TRUE(harness.waitForKeyTest());
    EXPECT_EQ(harness.server(STTProvider::groq).requests().size(), 1u);

    again.finishButton()->setFocus();
    pressReturn(view);
    EXPECT_TRUE(isOnboarded(harness.app.defaults));
    EXPECT_EQ(harness.onboarding->window(), nullptr);
}

TEST_F(OnboardingWindowTest, WelcomeNamesTheConfiguredDictationKey) {
    harness.state().setHotkeyChoice(HotkeyChoice::f13);
    harness.onboarding->show();
    auto* welcome = qobject_cast<WelcomeStep*>(harness.onboarding->window()->stepView());
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(
        welcome->lines(),
        (QStringList{"Hold F13 and talk. Release, and the text is typed wherever your cursor is.",
                     "Double-tap F13 for hands-free mode. Tap once more to finish.",
                     "No text field focused? Your words are kept in History and copied to the clipboard.",
                     "The floating pill shows a live waveform while you speak. Click it any time for "
                     "controls."}));

    harness.state().setHotkeyChoice(HotkeyChoice::rightCommand);
    EXPECT_TRUE(welcome->lines().value(0).startsWith("Hold Right Super and talk."));
    EXPECT_TRUE(welcome->lines().value(1).startsWith("Double-tap Right Super for"));
    EXPECT_TRUE(WelcomeStep::holdLine(HotkeyChoice::rightControl).startsWith("<b>Hold Right Ctrl</b>"));
}

} // namespace
} // namespace lark
