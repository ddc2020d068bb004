/*
 * Checks what AppState does from start() on: the order of its start-up steps, how settings move
 * between the local defaults and the cloud store, and how it reacts to a changed model catalog, a
 * wake from sleep, a scheduled retry and an edited dictionary. A test puts settings, cloud values
 * and pending takes into the harness, builds the state with make() and then calls start(), so what
 * start() finds was there before it ran. Timers move only when a test advances them, while work on
 * other threads reports back through the event loop, which is why results are awaited with
 * settle() or runEventLoopUntil().
 */
#include "app/controller/AppState.h"

#include "kit/cleanup/VocabularyCorrector.h"
#include "kit/models/ModelCatalog.h"
#include "kit/models/ModelsFile.h"
#include "kit/net/HttpClient.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QString speechDefault = QStringLiteral("groq/whisper-large-v3-turbo");
// An id that the catalog has retired in favour of speechDefault; the tests store it to see it
// replaced.
const QString retiredSpeech = QStringLiteral("groq/distil-whisper-large-v3-en");

// Any bytes will do: without a key a pass only says so, and with one it throws away what is no WAV.
void leavePendingTake(test::AppStateHarness& h) {
    PendingTakes pending(h.folder.file("library"), h.clock);
    // Dated a minute back, as a take left by an earlier run would be.
    ASSERT_TRUE(pending.save(QByteArray(44, '\0'), h.clock.now().addSecs(-60)));
}

QStringList pendingTakes(test::AppStateHarness& h) {
    return PendingTakes(h.folder.file("library"), h.clock).all();
}

// A pass without a key ends with this banner.
bool passSaidNoKey(test::AppStateHarness& h) {
    // The pass ends on the event loop some time after its timer fired, so the banner is polled for
    // up to 5 real seconds. Matching a part of the message is enough to tell this ending from the
    // others.
    return test::runEventLoopUntil(
        [&] {
            const auto banner = h.mainWindow.retryBanner();
            return banner && banner->message.contains("there's no Groq API key");
        },
        std::chrono::seconds(5));
}

// Two catalogs that differ in one entry: with retireHaiku the Haiku model is marked retired and
// names Sonnet as its successor. Both list Sonnet, so the successor can be found in either.
QByteArray cleanupCatalog(bool retireHaiku) {
    const QByteArray haiku =
        retireHaiku ? R"({"provider": "anthropic", "id": "claude-haiku-4-5", "name": "Claude Haiku 4.5",
                          "status": "retired", "successor": "anthropic/claude-sonnet-4-5"})"
                    : R"({"provider": "anthropic", "id": "claude-haiku-4-5", "name": "Claude Haiku 4.5"})";
    return R"({"schema": 1, "updated": "2025-07-01",
      "transcription": {"default": "groq/whisper-large-v3-turbo", "models": [
        {"provider": "groq", "id": "whisper-large-v3-turbo", "name": "Whisper Large v3 Turbo", "pricePerHour": 0.04}]},
      "cleanup": {"default": "groq/llama-3.1-8b-instant", "models": [
        {"provider": "groq", "id": "llama-3.1-8b-instant", "name": "Llama 3.1 8B Instant"},
        {"provider": "anthropic", "id": "claude-sonnet-4-5", "name": "Claude Sonnet 4.5"},
        )" +
           haiku + "]}}";
}

// Begins without an API key and with onboarding not done; a test that needs one of them sets it
// itself.
class AppStateStartTest : public ::testing::Test {
protected:
    test::AppStateHarness h;
};

// The two seams are called from inside start(), so the checks in them see the state halfway
// through: the first near the beginning, the second once settings, keys and key tap are ready.
TEST_F(AppStateStartTest, StartRunsItsStepsInOrder) {
    HttpClient http;
    // Without a server address the updater fetches nothing and logs one line, which marks its
    // place in the order.
    ModelCatalogUpdater updater(h.defaults, http, std::nullopt, h.clock,
                                [this](const QString& line) { h.log << line; });
    h.defaults.setString("lark.model", retiredSpeech);
    h.defaults.setBoolean("lark.showDockIcon", false);
    h.defaults.setString("lark.hotkey", "f13");
    h.cloudStore.preset("lark.tone", "casual");
    // Not trusted at first, but granted as soon as start() asks; the key tap can then be created
    // in the same run.
    h.accessibility.trusted = false;
    h.accessibility.grantOnRequest = true;
    // An earlier version left two keys behind.
    h.legacy = LegacyMigration::Legacy{"com.example.old", h.folder.file("old/defaults.json"), nullptr};
    h.secrets.items.insert({"com.example.old.mac", "groq-api-key"}, "gsk_old");
    h.secrets.items.insert({"com.example.old.mac", "openai-api-key"}, "sk-old");

    QStringList steps;
    h.seams.connectEditWatcher = [&](AppState& state) {
        steps << "edit watcher";
        EXPECT_EQ(h.log, QStringList{"launch"});
        // The taskbar setting is applied before the edit watcher is connected, and it already
        // follows the stored false.
        EXPECT_EQ(h.taskbar.calls, std::vector<bool>{false});
        EXPECT_EQ(state.tone(), Tone::formal); // not pulled yet
    };
    h.seams.createPill = [&](AppState& state) {
        steps << "pill";
        EXPECT_EQ(state.tone(), Tone::casual);
        // Reconciled before seeding: the cloud got the canonical id, not the retired one.
        EXPECT_EQ(h.defaults.string("lark.model"), speechDefault);
        // With the steps the other way round the retired id would have been copied to the cloud
        // and from there to the user's other devices.
        EXPECT_EQ(h.cloud.values.value("lark.model"), QVariant(speechDefault));
        // The catalog updater, then the keys, then the key tap on the chosen key.
        EXPECT_EQ(h.log,
                  QStringList({"launch", "model catalog: no catalog server configured; updates are off",
                               "legacy migration: copied 2 API keys from com.example.old.mac",
                               "tap created (key=f13)"}));
        // Two keys were copied, but the generation goes up once for the whole migration.
        EXPECT_EQ(state.keychainGeneration(), 1);
        EXPECT_EQ(h.accessibility.requests, 1);
        EXPECT_TRUE(state.accessibilityTrusted());
        EXPECT_EQ(h.keyTap.watchedKey, HotkeyChoice::f13);
        // The onboarding window comes after the pill: nothing is open yet here, and it is the one
        // call seen once start() has returned.
        EXPECT_TRUE(h.windows.calls.isEmpty());
    };
    h.catalogUpdater = &updater;
    leavePendingTake(h);
    AppState& state = h.make();
    state.start();
    // Also proves that both seams were called; if one were skipped, the checks inside it would not
    // run and nothing else would notice.
    EXPECT_EQ(steps, QStringList({"edit watcher", "pill"}));
    EXPECT_EQ(h.windows.calls, QStringList{"onboarding"});
    EXPECT_FALSE(state.isRetryRunning());
    // The pass over the earlier run's take comes right after start-up, with the migrated key.
    h.settle();
    h.timers.runDue();
    EXPECT_TRUE(state.isRetryRunning());
    // The bytes are no WAV, so a pass that has a key throws the take away. Had the migrated key
    // not been found, the take would have stayed and this would time out.
    EXPECT_TRUE(test::runEventLoopUntil([&] { return pendingTakes(h).isEmpty(); }, std::chrono::seconds(5)));
}

// The main window's empty list names the dictation key, and the provider whose key is missing until it
// is stored.
TEST_F(AppStateStartTest, TheMainWindowKnowsTheDictationKeyAndAMissingProviderKey) {
    h.defaults.setString("lark.hotkey", "f13");
    AppState& state = h.make();
    state.start();
    using Hint = MainWindowModel::DictationHint;
    // The hint arrives through the event loop after start() has returned, so it is polled and not
    // read once.
    EXPECT_TRUE(test::runEventLoopUntil(
        [&] {
            return h.mainWindow.dictationHint() == Hint{"F13", "Groq"};
        },
        std::chrono::seconds(5)))
        << h.mainWindow.dictationHint().key.toStdString();

    ASSERT_EQ(h.keychain.set("gsk_now", "groq-api-key"), Keychain::WriteResult::stored);
    // The key went straight into the keychain, behind the state's back. Raising the generation is
    // what makes the state look again and drop the provider from the hint.
    state.raiseKeychainGeneration();
    EXPECT_TRUE(test::runEventLoopUntil(
        [&] {
            return h.mainWindow.dictationHint() == Hint{"F13", std::nullopt};
        },
        std::chrono::seconds(5)));

    state.setHotkeyChoice(HotkeyChoice::rightOption);
    EXPECT_TRUE(test::runEventLoopUntil(
        [&] {
            return h.mainWindow.dictationHint() == Hint{"Right Alt", std::nullopt};
        },
        std::chrono::seconds(5)));
}

TEST_F(AppStateStartTest, AFreshInstallOpensOnboardingAndWritesNothing) {
    AppState& state = h.make();
    state.start();

    EXPECT_EQ(h.log, QStringList({"launch", "tap created (key=rightCommand)"}));
    EXPECT_EQ(h.taskbar.calls, std::vector<bool>{true});
    EXPECT_EQ(h.windows.calls, QStringList{"onboarding"});
    EXPECT_EQ(settingWrites(h.cloud), 0);
    h.defaults.flush(); // the settings reach the disk on their writer thread
    // Flushed first, so a missing file means that nothing was written and not that a write is
    // still on its way.
    EXPECT_FALSE(QFile::exists(h.defaults.filePath()));
    EXPECT_EQ(state.tone(), Tone::formal);
    EXPECT_EQ(state.selectedModelID(), speechDefault);
    EXPECT_TRUE(h.timers.waiting().empty()); // no pending take: no pass
    // Goes well past the start, so a pass that had been scheduled by mistake would show itself.
    h.timers.advance(60);
    EXPECT_FALSE(state.isRetryRunning());
    EXPECT_EQ(h.mainWindow.retryBanner(), std::nullopt);
}

TEST_F(AppStateStartTest, OnceOnboardedNoWindowOpens) {
    h.defaults.setBoolean("lark.onboarded", true);
    h.make().start();
    EXPECT_TRUE(h.windows.calls.isEmpty());
}

// Three settings cover three situations: stripFiller is only local and goes up, tone is only in
// the cloud and comes down, falseStartMode is in both and the cloud's "ai" wins over the local
// "off".
TEST_F(AppStateStartTest, SeedingCopiesWhatTheCloudLacksAndPullsTheRest) {
    h.defaults.setBoolean("lark.stripFiller", false);
    h.defaults.setString("lark.falseStartMode", "off");
    h.cloudStore.preset("lark.falseStartMode", "ai");
    h.cloudStore.preset("lark.tone", "illiterate");
    AppState& state = h.make();
    state.start();

    EXPECT_EQ(h.cloud.values.value("lark.stripFiller"), QVariant(false));
    EXPECT_EQ(state.falseStartMode(), FalseStartMode::ai);
    EXPECT_EQ(h.defaults.string("lark.falseStartMode"), "ai");
    EXPECT_EQ(state.tone(), Tone::illiterate);
    EXPECT_EQ(h.defaults.string("lark.tone"), "illiterate");
    // Values that were pulled must not be written back, or devices would keep answering each
    // other's changes.
    EXPECT_EQ(h.cloud.writes.value("lark.falseStartMode"), 0);
    EXPECT_EQ(h.cloud.writes.value("lark.tone"), 0);
}

// The cloud's value wins over the local "deepgram/nova-3" and is then replaced by its successor on
// this device. The cloud keeps the retired id: it is translated on arrival, not corrected at the
// source.
TEST_F(AppStateStartTest, ARetiredIdInTheCloudComesUpAsItsSuccessorHereAndStaysThere) {
    h.defaults.setString("lark.model", "deepgram/nova-3");
    h.cloudStore.preset("lark.model", retiredSpeech);
    AppState& state = h.make();
    state.start();

    EXPECT_EQ(state.selectedModelID(), speechDefault);
    EXPECT_EQ(h.defaults.string("lark.model"), speechDefault);
    EXPECT_EQ(h.cloud.values.value("lark.model"), QVariant(retiredSpeech));
    EXPECT_EQ(h.cloud.writes.value("lark.model"), 0);
}

TEST_F(AppStateStartTest, TheSameToneInTheCloudWritesNothing) {
    h.defaults.setString("lark.tone", "casual");
    h.cloudStore.preset("lark.tone", "casual");
    h.defaults.setBoolean("lark.onboarded", true);
    AppState& state = h.make();
    // The snapshot is taken after the test's own two settings have reached the disk; otherwise
    // their late write would look like one made by start().
    const QByteArray before = [&] {
        h.defaults.flush(); // the settings reach the disk on their writer thread
        QFile file(h.defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    state.start();

    h.defaults.flush(); // the settings reach the disk on their writer thread
    QFile file(h.defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(h.cloud.writes.value("lark.tone"), 0);
}

// Modes are matched by exact case, so "Off" is no known value. It is ignored, the default stays in
// force, and nothing is stored locally.
TEST_F(AppStateStartTest, ACapitalisedModeInTheCloudLeavesTheLocalOne) {
    h.cloudStore.preset("lark.falseStartMode", "Off");
    AppState& state = h.make();
    state.start();
    EXPECT_EQ(state.falseStartMode(), FalseStartMode::basic);
    EXPECT_FALSE(h.defaults.contains("lark.falseStartMode"));
}

TEST_F(AppStateStartTest, ASettingChangedOnAnotherDeviceArrivesWithoutAnEcho) {
    test::FakeCloudStore otherDevice(h.cloud);
    AppState& state = h.make();
    state.start();
    // Takes in whatever start-up put into the cloud, so that a change still waiting at the end can
    // only be an echo of this test's own setting.
    otherDevice.deliver();

    otherDevice.setValue("lark.stripFiller", false);
    h.cloudStore.deliver();
    EXPECT_FALSE(state.stripFiller());
    EXPECT_EQ(h.defaults.boolean("lark.stripFiller"), false);
    EXPECT_FALSE(otherDevice.hasWaitingChanges());
}

TEST_F(AppStateStartTest, ACatalogThatRetiresTheCleanupModelMovesItOnAndTellsOnce) {
    test::ScopedCatalog before(cleanupCatalog(false));
    h.defaults.setString("lark.cleanupModel", "anthropic/claude-haiku-4-5");
    AppState& state = h.make();
    state.start();
    ASSERT_EQ(state.cleanupModelID(), "anthropic/claude-haiku-4-5");
    QCoreApplication::processEvents(); // signals other tests left queued
    const qint64 generation = state.catalogGeneration();

    // Replaces the catalog while the state is running; the state learns of it from the signal
    // posted next.
    test::ScopedCatalog after(cleanupCatalog(true));
    ModelCatalog::postDidChange();
    QCoreApplication::processEvents();

    EXPECT_EQ(state.cleanupModelID(), "anthropic/claude-sonnet-4-5");
    EXPECT_EQ(h.defaults.string("lark.cleanupModel"), "anthropic/claude-sonnet-4-5");
    // One step for the new catalog and one for the moved selection. The second signal below finds
    // nothing to move and adds just one, hence 3 in all.
    EXPECT_EQ(state.catalogGeneration(), generation + 2);
    ASSERT_TRUE(state.statusMessage());
    EXPECT_TRUE(state.statusMessage()->contains("Claude Sonnet 4.5")) << state.statusMessage()->toStdString();

    // Lets the status line clear after its 4 seconds, so a message seen afterwards would have to
    // be a new one.
    h.timers.advance(4);
    ModelCatalog::postDidChange(); // nothing left to heal, nothing more to tell
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.statusMessage());
    EXPECT_EQ(state.catalogGeneration(), generation + 3);
}

TEST_F(AppStateStartTest, SleepAndWakeAreLoggedAndAWakeRetriesTenSecondsLater) {
    h.defaults.setBoolean("lark.onboarded", true);
    AppState& state = h.make();
    state.start();
    // Left after start(), and before the wake whose listing has to find it.
    leavePendingTake(h);

    emit h.workspace.willSleep();
    emit h.workspace.didWake();
    h.settle();
    EXPECT_EQ(h.log,
              QStringList({"launch", "tap created (key=rightCommand)", "system sleep", "system wake"}));
    // 9.9 and 0.1 make up the ten seconds, so the test fails if the pass comes either early or
    // late.
    h.timers.advance(9.9);
    EXPECT_FALSE(state.isRetryRunning());
    h.timers.advance(0.1);
    EXPECT_TRUE(state.isRetryRunning());
    EXPECT_TRUE(passSaidNoKey(h));
}

TEST_F(AppStateStartTest, AScheduledRetryReplacesTheWaitingOne) {
    leavePendingTake(h);
    AppState& state = h.make();

    state.scheduleRetry(5);
    state.scheduleRetry(15); // replaces the waiting one
    h.settle();
    // At 5 seconds the first request would have been due. The pass comes at 5 + 10 = 15, counted
    // from the second request alone.
    h.timers.advance(5);
    EXPECT_FALSE(state.isRetryRunning());
    h.timers.advance(10);
    EXPECT_TRUE(state.isRetryRunning());
    EXPECT_TRUE(passSaidNoKey(h));
}

// The dictionary is made ready in the background once start-up is done (the tray icon is up by
// then), so that the first dictation does not pay for it; and again after every change.
TEST_F(AppStateStartTest, TheDictionaryIsReadyBeforeTheFirstDictationAndAfterEachChange) {
    AppState& state = h.make();
    state.vocabulary().add({QUuid::createUuid(), "kubectl", {"cube cuttle"}});
    state.vocabulary().add({QUuid::createUuid(), "OpenAI", {"open AI"}});
    // readyFor() hands out a corrector only once one has been made for these entries; null means
    // that the first dictation would still have to build it. Adding entries before start() does
    // not set the preparer to work.
    EXPECT_EQ(VocabularyCorrector::readyFor(state.vocabulary().entries()), nullptr)
        << "nothing is made before start-up";
    state.start();
    ASSERT_TRUE(state.vocabularyPreparer().waitForIdle(QDeadlineTimer(std::chrono::seconds(30))));
    EXPECT_NE(VocabularyCorrector::readyFor(state.vocabulary().entries()), nullptr);

    state.vocabulary().add({QUuid::createUuid(), "Kubernetes", {"cooper netties"}});
    ASSERT_TRUE(state.vocabularyPreparer().waitForIdle(QDeadlineTimer(std::chrono::seconds(30))));
    const auto ready = VocabularyCorrector::readyFor(state.vocabulary().entries());
    ASSERT_NE(ready, nullptr);
    // One phrase from before the change and one from after it: the new corrector covers the whole
    // dictionary and not just the added entry.
    EXPECT_EQ(ready->applyPhrases("cube cuttle on cooper netties"), "kubectl on Kubernetes");
    h.settle();
}

} // namespace
} // namespace lark
