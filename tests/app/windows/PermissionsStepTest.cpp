/*
 * Checks the microphone and accessibility cards of the onboarding step against faked services. A
 * test sets the fakes, builds a step from the fixture's services, clicks a card's button or
 * refreshes the step, then reads the card back as one line of text and looks at what the fakes
 * recorded. The fakes belong to the harness, so a change made there reaches a step that already
 * exists. The last test walks the onboarding window itself and follows the step's timer to its
 * end.
 */
#include "app/windows/PermissionsStep.h"

#include "tests/support/OnboardingHarness.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace lark {
namespace {

using Status = MicrophoneAccess::Status;

// A card as one line: "granted" or the button's title, then its note when it shows one.
std::string describe(PermissionCard& card) {
    QString line = card.granted() ? QStringLiteral("granted") : card.button()->text();
    // isHidden() tells whether the widget itself was hidden, so it works in a step that was never
    // shown, where isVisible() would be false for every child. Equal values are the mismatch:
    // granted with the label hidden, or not granted with the label showing.
    if (card.grantedLabel()->isHidden() == card.granted()) line += " (the Granted label disagrees)";
    if (card.button()->isHidden() != card.granted()) line += " (the button disagrees)";
    if (card.description()->text().contains("button") && card.button()->isHidden())
        line += " (the description names a button the card does not show)";
    if (!card.note()->isHidden()) line += " | " + card.note()->text();
    return line.toStdString();
}

class PermissionsStepTest : public ::testing::Test {
protected:
    OnboardingServices services() {
        return OnboardingServices{harness.state(),    harness.app.defaults,          harness.app.keychain,
                                  harness.microphone, harness.app.accessibility,     harness.desktopSettings,
                                  harness.opener,     harness.onboarding->keyTests()};
    }

    test::OnboardingHarness harness;
    // The initialiser reads harness, so this has to stay declared after it.
    OnboardingServices parts = services();
};

TEST_F(PermissionsStepTest, TheMicrophoneCardByStatus) {
    const struct {
        const char* name;
        Status status;
        std::string shown;
        bool longText;
        int requests;      // after a click on the button
        QStringList pages; // opened by that click
    } cases[] = {
        {"authorized", Status::authorized, "granted", false, 0, {}},
        {"not asked yet", Status::notDetermined, "Grant\u2026", false, 1, {}},
        {"denied", Status::denied, "Open Sound Settings\u2026", true, 0, {"sound"}},
        {"restricted", Status::restricted, "Grant\u2026", false, 0, {"sound"}},
    };
    for (const auto& c : cases) {
        // The fakes outlive each round of the loop: without the resets, the request made for "not
        // asked yet" would still be counted under "denied".
        harness.microphone.current = c.status;
        harness.microphone.requests = 0;
        harness.desktopSettings.opened.clear();
        // Built after the status is set, so the card shows it without a refresh.
        PermissionsStep step(parts);
        PermissionCard& microphone = *step.microphoneCard();
        EXPECT_EQ(describe(microphone), c.shown) << c.name;
        EXPECT_EQ(
            microphone.description()->text().startsWith("This computer has microphone access switched off"),
            c.longText)
            << c.name;
        EXPECT_EQ(microphone.description()->text().contains("sound settings"), true) << c.name;
        // A granted card hides its button, so nothing is clicked and the "authorized" row expects
        // 0 requests and no page.
        if (!microphone.granted()) microphone.button()->click();
        // "restricted" has the same button title as "not asked yet", yet its click opens the sound
        // page and makes no request.
        EXPECT_EQ(harness.microphone.requests, c.requests) << c.name;
        EXPECT_EQ(harness.desktopSettings.opened, c.pages) << c.name;
    }
}

TEST_F(PermissionsStepTest, CardsTurnGreenOnTheNextTick) {
    harness.microphone.current = Status::notDetermined;
    harness.app.accessibility.trusted = false;
    harness.app.accessibility.reason = "This is a Wayland session.";
    PermissionsStep step(parts);
    EXPECT_EQ(step.ticker().interval(), 1000);
    EXPECT_TRUE(step.ticker().isActive());
    EXPECT_EQ(describe(*step.microphoneCard()), "Grant\u2026");
    EXPECT_EQ(describe(*step.accessibilityCard()),
              "Open Accessibility Settings\u2026 | This is a Wayland session.");
    step.resize(512, 560);
    test::saveScreenshot(step, QStringLiteral("onboarding-2-permissions-missing"));

    harness.microphone.current = Status::authorized;
    harness.app.accessibility.trusted = true;
    step.refresh(); // the ticker's work
    EXPECT_EQ(describe(*step.microphoneCard()), "granted");
    EXPECT_EQ(describe(*step.accessibilityCard()), "granted");
    EXPECT_FALSE(harness.state().accessibilityTrusted()) << "reading the trust changes nothing in the state";
}

TEST_F(PermissionsStepTest, TheAccessibilityButtonTurnsOnWhatItCanAndOpensTheSettings) {
    harness.app.accessibility.trusted = false;
    // With this set the fake becomes trusted on the request itself, so the card reads "granted"
    // right after the click, with no refresh called by the test.
    harness.app.accessibility.grantOnRequest = true;
    {
        PermissionsStep step(parts);
        step.accessibilityCard()->button()->click();
        EXPECT_EQ(harness.app.accessibility.requests, 1);
        EXPECT_TRUE(harness.state().accessibilityTrusted());
        EXPECT_EQ(harness.desktopSettings.opened, QStringList{"accessibility"});
        EXPECT_EQ(describe(*step.accessibilityCard()), "granted");
    }

    // No settings tool on this desktop: the card says what to do instead.
    harness.app.accessibility.trusted = false;
    // Trust stays off after this click, so the card keeps its button and the note is compared
    // along with the title.
    harness.app.accessibility.grantOnRequest = false;
    harness.desktopSettings.available = false;
    harness.microphone.current = Status::denied;
    PermissionsStep step(parts);
    step.accessibilityCard()->button()->click();
    EXPECT_EQ(
        describe(*step.accessibilityCard()),
        "Open Accessibility Settings\u2026 | Turn on accessibility. No settings tool was found: turn on "
        "assistive technologies in your desktop's accessibility settings yourself.");
    step.microphoneCard()->button()->click();
    EXPECT_EQ(
        describe(*step.microphoneCard()),
        "Open Sound Settings\u2026 | No settings tool was found: open your desktop's sound settings yourself "
        "and choose the microphone there.");
}

TEST_F(PermissionsStepTest, TheTickerRunsOnlyWhileTheStepIsOnScreen) {
    harness.onboarding->show();
    OnboardingView& view = *harness.onboarding->window();
    view.goOn();
    // QPointer turns null when the step is destroyed, which is what the last check looks at; a
    // plain pointer would dangle there.
    QPointer<PermissionsStep> step = qobject_cast<PermissionsStep*>(view.stepView());
    ASSERT_FALSE(step.isNull());
    EXPECT_TRUE(step->ticker().isActive());
    view.goOn();
    // No event loop runs here, so a step released with deleteLater() would stay alive until its
    // deferred deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(step.isNull()) << "leaving the step drops it with its timer";
}

} // namespace
} // namespace lark
