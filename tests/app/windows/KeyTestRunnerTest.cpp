/*
 * Tries provider keys against the harness's test server, or a dead port, and checks the outcome
 * and the stored key. Two tests call the runner directly and collect its finished signals; the
 * other two start from the model step's button and then take away the window or the whole
 * onboarding. Answers come in later than the call that asked for them, so a test has to wait
 * before it looks at an outcome.
 */
#include "app/windows/KeyTestRunner.h"

#include "kit/net/ServiceAddresses.h"
#include "tests/support/OnboardingHarness.h"
#include "tests/support/QtPrinters.h"

#include <QPointer>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

const STTModel groq{STTProvider::groq, "whisper-large-v3-turbo", "Turbo", 0.04};

class KeyTestRunnerTest : public ::testing::Test {
protected:
    test::OnboardingHarness harness;
};

TEST_F(KeyTestRunnerTest, OneTestAtATimeWithItsOutcome) {
    KeyTestRunner& runner = harness.onboarding->keyTests();
    std::vector<KeyTestOutcome> outcomes;
    QObject::connect(&runner, &KeyTestRunner::finished,
                     [&](const KeyTestOutcome& o) { outcomes.push_back(o); });

    // One scripted reply: the first request gets the 401, and the later one gets the server's
    // answer without a script, which counts as accepting the key.
    harness.server(STTProvider::groq).script({test::ProviderReply::with(401, "no")});
    ASSERT_TRUE(runner.start(groq, "gsk_first"));
    EXPECT_FALSE(runner.start(groq, "gsk_second")) << "refused while a test runs";
    ASSERT_TRUE(harness.waitForKeyTest());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, KeyTestOutcome::Kind::refused);
    EXPECT_EQ(outcomes[0].message, "Groq refused this key — check that you copied all of it");

    ASSERT_TRUE(runner.start(groq, "gsk_second"));
    ASSERT_TRUE(harness.waitForKeyTest());
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].kind, KeyTestOutcome::Kind::stored);
    EXPECT_EQ(outcomes[1].provider, STTProvider::groq);
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::optional<QString>("gsk_second"));
    // Three calls to start() but two requests: the refused call sent nothing.
    EXPECT_EQ(harness.server(STTProvider::groq).requests().size(), 2u);
}

// A provider that cannot be reached is named in a sentence, never with libcurl's words; nothing is stored.
TEST_F(KeyTestRunnerTest, AProviderThatCannotBeReachedIsToldInASentence) {
    KeyTestRunner& runner = harness.onboarding->keyTests();
    std::vector<KeyTestOutcome> outcomes;
    QObject::connect(&runner, &KeyTestRunner::finished,
                     [&](const KeyTestOutcome& o) { outcomes.push_back(o); });
    // A loopback port where nothing listens: the connection is refused at once.
    qputenv(ServiceAddresses::environmentVariable(Service::groq).constData(), "http://127.0.0.1:1");
    ASSERT_TRUE(runner.start(groq, "gsk_unreachable"));
    ASSERT_TRUE(harness.waitForKeyTest());
    // The environment belongs to the whole process, so the test server's address goes back before
    // the checks below, where a failed ASSERT would leave the function early.
    qputenv(ServiceAddresses::environmentVariable(Service::groq).constData(),
            harness.server(STTProvider::groq).baseURL().toUtf8());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, KeyTestOutcome::Kind::refused);
    EXPECT_EQ(outcomes[0].message, "Can't reach Groq — check your connection");
    EXPECT_FALSE(harness.storedKey(STTProvider::groq));
}

// A key the provider takes is stored even when onboarding's window went away during the test.
TEST_F(KeyTestRunnerTest, TheWindowClosedDuringATest) {
    harness.server(STTProvider::groq).script({test::ProviderReply::silence()});
    ModelStep& step = harness.showModelStep();
    step.keyField()->setText("gsk_during");
    step.testButton()->click();
    ASSERT_TRUE(harness.onboarding->keyTests().running());

    // A QPointer turns null when the view is deleted, so it can still be asked once the window is
    // gone.
    QPointer<OnboardingView> window = harness.onboarding->window();
    window->skipButton()->click();
    // Carries out pending deleteLater() calls and no other posted events, so the window is gone
    // before the wait below takes in the answer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());

    // Taken before the wait: storing the key has to raise it, by however much.
    const qint64 generation = harness.state().keychainGeneration();
    ASSERT_TRUE(harness.waitForKeyTest());
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::optional<QString>("gsk_during"));
    EXPECT_GT(harness.state().keychainGeneration(), generation);

    // A new window knows the key at once.
    harness.onboarding->show();
    harness.onboarding->window()->goOn();
    harness.onboarding->window()->goOn();
    ModelStep& fresh = *harness.onboarding->window()->modelStep();
    // The new step loads its keys asynchronously, so the finish button is looked at after this
    // wait.
    test::runEventLoopUntil([&] { return fresh.keysLoaded(); }, 10s);
    EXPECT_TRUE(fresh.finishButton()->isEnabled());
}

// Onboarding itself gone while the request is in flight: the answer finds nobody, and nothing breaks.
TEST_F(KeyTestRunnerTest, OnboardingGoneDuringATest) {
    harness.server(STTProvider::groq).script({test::ProviderReply::silence()});
    ModelStep& step = harness.showModelStep();
    step.keyField()->setText("gsk_orphan");
    step.testButton()->click();
    harness.onboarding.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // With onboarding reset there is no runner left to ask, so the test waits for the global
    // thread pool instead, then handles the events left for the main thread.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.storedKey(STTProvider::groq), std::optional<QString>("gsk_orphan"));
}

} // namespace
} // namespace lark
