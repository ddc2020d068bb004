/*
 * Checks how AppState reads, stores and shares its settings, and how it drives the status line,
 * the login item, the key tap and the keyring. A test first prepares the fakes and defaults held
 * by its harness, then calls make() to build an AppState on top of them. It then acts on that
 * state, or on a fake standing for the outside world, and reads the result back from the state,
 * the defaults or the shared cloud. A fake clock's timers are advanced by hand, but defaults reach
 * the disk on a writer thread and keyring answers arrive through the event loop. So file checks
 * flush first, and key checks serve events while they wait.
 */
#include "app/controller/AppState.h"

#include "app/controller/AppSettings.h"
#include "kit/models/ModelNotices.h"
#include "kit/net/TransportError.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/CatalogFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitingSecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace lark {
namespace {

// What an AppState with empty defaults gives for its two models. The small catalog further down
// names the same two defaults, so tests that swap it in can compare with these as well.
const QString speechDefault = QStringLiteral("groq/whisper-large-v3-turbo");
const QString cleanupDefault = QStringLiteral("groq/llama-3.1-8b-instant");
// An id whose successor is speechDefault: reading it must give speechDefault, while the stored
// text may still hold this one.
const QString retiredSpeech = QStringLiteral("groq/distil-whisper-large-v3-en");

// A value in the defaults with its own type.
void store(Defaults& defaults, const QString& key, const QVariant& value) {
    // The type decides the setter, because the tests store values of the wrong type on purpose:
    // the text "false" must go in as a string and not become a Boolean. String literals in the
    // case tables arrive here as QString.
    switch (value.typeId()) {
    case QMetaType::Bool:
        defaults.setBoolean(key, value.toBool());
        break;
    case QMetaType::QString:
        defaults.setString(key, value.toString());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        defaults.setInteger(key, value.toLongLong());
        break;
    default:
        defaults.setData(key, value.toByteArray());
    }
}

// The stored value with its type; invalid when missing.
QVariant stored(const Defaults& defaults, const QString& key) {
    // The test is for presence, not for truth: a stored false is an optional that holds false, so
    // it is returned and not passed over. Raw data is not looked for and comes back as invalid.
    if (auto value = defaults.boolean(key)) return *value;
    if (auto value = defaults.string(key)) return *value;
    if (auto value = defaults.integer(key)) return *value;
    return {};
}

// Puts the type name before the value, since QVariant's own comparison can treat numbers of
// different types as equal. A Boolean false becomes "bool false" and the text casual becomes
// "QString casual"; a missing value becomes "(none)", so absence can be compared too.
QString typed(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("(none)");
    return QString::fromUtf8(value.metaType().name()) + QLatin1Char(' ') + value.toString();
}

// The keys in the file once the writes handed to the disk so far are done.
QStringList storedKeys(Defaults& defaults) {
    // Without the flush the file could still lack a write that is waiting for the writer thread.
    defaults.flush();
    QFile file(defaults.filePath());
    // No file means nothing was stored, so it counts as an empty list and not as an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().keys();
}

// Tells whether a file was replaced: a writer that puts a new file in the old one's place changes
// the inode even when the content is the same. Writing into the existing file would keep the inode
// and go unnoticed.
ino_t inode(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

// A cleanup section with a retired model and its successor.
const QByteArray catalogWithRetiredCleanup = R"({
  "schema": 1, "updated": "2025-06-01",
  "transcription": {"default": "groq/whisper-large-v3-turbo", "models": [
    {"provider": "groq", "id": "whisper-large-v3-turbo", "name": "Whisper Large v3 Turbo", "pricePerHour": 0.04},
    {"provider": "groq", "id": "distil-whisper-large-v3-en", "name": "Distil-Whisper English", "status": "retired",
     "successor": "groq/whisper-large-v3-turbo"}]},
  "cleanup": {"default": "groq/llama-3.1-8b-instant", "models": [
    {"provider": "groq", "id": "llama-3.1-8b-instant", "name": "Llama 3.1 8B Instant"},
    {"provider": "anthropic", "id": "claude-haiku-4-5", "name": "Claude Haiku 4.5"},
    {"provider": "anthropic", "id": "claude-3-haiku", "name": "Claude 3 Haiku", "status": "retired",
     "successor": "anthropic/claude-haiku-4-5"}]}
})";

class AppStateTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so nothing carries over between tests. Within
    // one test, repeated make() calls share the same defaults and fakes, which is how a restart is
    // played.
    test::AppStateHarness h;
};

TEST_F(AppStateTest, EmptyDefaultsGiveEveryDefaultAndWriteNothing) {
    // Launch at login is taken from the login item and not from a stored key, so this is what
    // makes launchAtLogin() true below.
    h.loginItem.enabled = true;
    AppState& state = h.make();

    EXPECT_EQ(state.tone(), Tone::formal);
    EXPECT_EQ(state.selectedModelID(), speechDefault);
    EXPECT_EQ(state.pillPosition(), PillPosition::top);
    EXPECT_EQ(state.hotkeyChoice(), HotkeyChoice::rightCommand);
    EXPECT_TRUE(state.doubleTapEnabled());
    EXPECT_TRUE(state.stripFiller());
    EXPECT_EQ(state.falseStartMode(), FalseStartMode::basic);
    EXPECT_EQ(state.cleanupModelID(), cleanupDefault);
    EXPECT_TRUE(state.showDockIcon());
    EXPECT_TRUE(state.launchAtLogin());
    EXPECT_TRUE(state.autoLearnEnabled());
    EXPECT_EQ(state.dictation(), DictationState::idle());
    EXPECT_FALSE(state.pillExpanded());
    EXPECT_FALSE(state.pillHovered());
    EXPECT_FALSE(state.statusMessage());
    EXPECT_FALSE(state.accessibilityTrusted());
    EXPECT_EQ(state.keychainGeneration(), 0);
    EXPECT_EQ(state.catalogGeneration(), 0);

    h.defaults.flush(); // the settings reach the disk on their writer thread
    // A missing file is the strongest proof: had even one default been written back, the file
    // would exist.
    EXPECT_FALSE(QFile::exists(h.defaults.filePath()));
    EXPECT_EQ(settingWrites(h.cloud), 0);
}

// The rules in the table: words match by exact case, a value of the wrong type counts as missing,
// and an unknown model id is kept as it is, while a retired one reads as its successor. So
// "Casual" gives formal, but "groq/not-a-model" stays.
TEST_F(AppStateTest, StoredValuesReadByTheirRules) {
    struct Case {
        const char* name;
        QString key;
        QVariant value;
        // Turns the setting under test into text, so that rows for enums, flags and model ids fit
        // one table and one comparison.
        std::function<QString(const AppState&)> read;
        QString expected;
    };
    auto tone = [](const AppState& s) { return rawValue(s.tone()); };
    auto model = [](const AppState& s) { return s.selectedModelID(); };
    auto pill = [](const AppState& s) { return rawValue(s.pillPosition()); };
    auto hotkey = [](const AppState& s) { return rawValue(s.hotkeyChoice()); };
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    auto doubleTap = [flag](const AppState& s) { return flag(s.doubleTapEnabled()); };
    auto strip = [flag](const AppState& s) { return flag(s.stripFiller()); };
    auto mode = [](const AppState& s) { return rawValue(s.falseStartMode()); };
    auto cleanup = [](const AppState& s) { return s.cleanupModelID(); };
    auto dock = [flag](const AppState& s) { return flag(s.showDockIcon()); };
    auto learn = [flag](const AppState& s) { return flag(s.autoLearnEnabled()); };
    const Case cases[] = {
        {"tone casual", "lark.tone", "casual", tone, "casual"},
        {"tone illiterate", "lark.tone", "illiterate", tone, "illiterate"},
        {"tone capitalised", "lark.tone", "Casual", tone, "formal"},
        {"tone as Boolean", "lark.tone", true, tone, "formal"},
        {"model stored", "lark.model", "openai/gpt-4o-transcribe", model, "openai/gpt-4o-transcribe"},
        {"model retired", "lark.model", retiredSpeech, model, speechDefault},
        {"model unknown", "lark.model", "groq/not-a-model", model, "groq/not-a-model"},
        {"model as number", "lark.model", 7, model, speechDefault},
        {"pill bottom", "lark.pillPosition", "bottom", pill, "bottom"},
        {"pill capitalised", "lark.pillPosition", "Bottom", pill, "top"},
        {"hotkey f13", "lark.hotkey", "f13", hotkey, "f13"},
        {"hotkey fn", "lark.hotkey", "fn", hotkey, "fn"},
        {"hotkey unknown", "lark.hotkey", "F13", hotkey, "rightCommand"},
        {"double tap off", "lark.doubleTap", false, doubleTap, "false"},
        {"double tap as text", "lark.doubleTap", "false", doubleTap, "true"},
        {"double tap as number", "lark.doubleTap", 0, doubleTap, "true"},
        {"filler off", "lark.stripFiller", false, strip, "false"},
        {"filler as text", "lark.stripFiller", "no", strip, "true"},
        {"false starts off", "lark.falseStartMode", "off", mode, "off"},
        {"false starts ai", "lark.falseStartMode", "ai", mode, "ai"},
        {"false starts other word", "lark.falseStartMode", "aggressive", mode, "basic"},
        {"false starts capitalised", "lark.falseStartMode", "Off", mode, "basic"},
        {"cleanup stored", "lark.cleanupModel", "openai/gpt-4.1-mini", cleanup, "openai/gpt-4.1-mini"},
        {"cleanup unknown", "lark.cleanupModel", "anthropic/gone", cleanup, "anthropic/gone"},
        {"taskbar off", "lark.showDockIcon", false, dock, "false"},
        {"taskbar as text", "lark.showDockIcon", "false", dock, "true"},
        {"learning off", "lark.autoLearn", false, learn, "false"},
        {"learning as text", "lark.autoLearn", "off", learn, "true"},
    };
    for (const Case& c : cases) {
        // Starts and ends each row without the key, so a row can't see a value left by the one
        // before.
        h.defaults.remove(c.key);
        store(h.defaults, c.key, c.value);
        const AppState& state = h.make();
        EXPECT_EQ(c.read(state), c.expected) << c.name;
        // Reading must leave even an unusable or retired value in place. Numbers compare by value
        // here, so the 7 that went in as an int equals the wider integer that comes back.
        EXPECT_EQ(stored(h.defaults, c.key), c.value) << c.name << ": reading wrote the value back";
        h.defaults.remove(c.key);
    }
}

// A setter writes even when the value equals the default: setting formal on empty defaults still
// stores "formal" and mirrors it. The choice is then explicit and no longer depends on the
// default.
TEST_F(AppStateTest, EverySetWritesItsKeyWithItsTypeAndMirrorsTheSyncedOnes) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> set;
        QString key;
        QVariant expected;
        QVariant expectedInCloud; // invalid: not mirrored
    };
    const Case cases[] = {
        {"tone", [](AppState& s) { s.setTone(Tone::casual); }, "lark.tone", "casual", "casual"},
        {"tone unchanged", [](AppState& s) { s.setTone(Tone::formal); }, "lark.tone", "formal", "formal"},
        {"model", [](AppState& s) { s.setSelectedModelID("deepgram/nova-3"); }, "lark.model",
         "deepgram/nova-3", "deepgram/nova-3"},
        {"pill",
         [](AppState& s) { s.setPillPosition(PillPosition::bottom); },
         "lark.pillPosition",
         "bottom",
         {}},
        {"hotkey", [](AppState& s) { s.setHotkeyChoice(HotkeyChoice::f16); }, "lark.hotkey", "f16", {}},
        {"double tap", [](AppState& s) { s.setDoubleTapEnabled(false); }, "lark.doubleTap", false, {}},
        {"filler", [](AppState& s) { s.setStripFiller(false); }, "lark.stripFiller", false, false},
        {"filler unchanged", [](AppState& s) { s.setStripFiller(true); }, "lark.stripFiller", true, true},
        {"false starts", [](AppState& s) { s.setFalseStartMode(FalseStartMode::ai); }, "lark.falseStartMode",
         "ai", "ai"},
        {"cleanup", [](AppState& s) { s.setCleanupModelID("openai/gpt-5-nano"); }, "lark.cleanupModel",
         "openai/gpt-5-nano", "openai/gpt-5-nano"},
        {"taskbar", [](AppState& s) { s.setShowDockIcon(false); }, "lark.showDockIcon", false, {}},
        {"learning", [](AppState& s) { s.setAutoLearnEnabled(false); }, "lark.autoLearn", false, {}},
    };
    for (const Case& c : cases) {
        // A harness of its own for each row, because the last check expects the file to hold this
        // row's key and no other.
        test::AppStateHarness fresh;
        AppState& state = fresh.make();
        c.set(state);
        EXPECT_EQ(typed(stored(fresh.defaults, c.key)), typed(c.expected)) << c.name;
        // A key missing from the cloud gives an invalid value, which typed() turns into "(none)",
        // the same as the empty entry of a setting that stays on this device.
        EXPECT_EQ(typed(fresh.cloud.values.value(c.key)), typed(c.expectedInCloud)) << c.name;
        EXPECT_EQ(storedKeys(fresh.defaults), QStringList{c.key}) << c.name;
    }
}

TEST_F(AppStateTest, SettingsComeBackFromTheDefaults) {
    {
        // The block keeps this reference from being used once the second make() below has built
        // another state.
        AppState& state = h.make();
        state.setTone(Tone::illiterate);
        state.setSelectedModelID("openai/gpt-4o-mini-transcribe");
        state.setPillPosition(PillPosition::bottom);
        state.setHotkeyChoice(HotkeyChoice::rightOption);
        state.setDoubleTapEnabled(false);
        state.setStripFiller(false);
        state.setFalseStartMode(FalseStartMode::off);
        state.setCleanupModelID("anthropic/claude-haiku-4-5");
        state.setShowDockIcon(false);
        state.setAutoLearnEnabled(false);
    }
    // Each value set above differs from its default, so a setting that was not stored or not read
    // back shows up here.
    const AppState& state = h.make();
    EXPECT_EQ(state.tone(), Tone::illiterate);
    EXPECT_EQ(state.selectedModelID(), "openai/gpt-4o-mini-transcribe");
    EXPECT_EQ(state.pillPosition(), PillPosition::bottom);
    EXPECT_EQ(state.hotkeyChoice(), HotkeyChoice::rightOption);
    EXPECT_FALSE(state.doubleTapEnabled());
    EXPECT_FALSE(state.stripFiller());
    EXPECT_EQ(state.falseStartMode(), FalseStartMode::off);
    EXPECT_EQ(state.cleanupModelID(), "anthropic/claude-haiku-4-5");
    EXPECT_FALSE(state.showDockIcon());
    EXPECT_FALSE(state.autoLearnEnabled());
}

TEST_F(AppStateTest, SetsReachTheTaskbarTheKeyTapAndThePill) {
    int refreshes = 0;
    // The seams are filled in before make(), like the other parts of the harness that the state is
    // built from.
    h.seams.refreshPill = [&refreshes] { ++refreshes; };
    h.defaults.setBoolean("lark.onboarded", true);
    AppState& state = h.make();

    state.setShowDockIcon(false);
    state.setShowDockIcon(false);
    // Both calls arrive though the second changes nothing, and building the state adds no call of
    // its own.
    EXPECT_EQ(h.taskbar.calls, std::vector<bool>({false, false}));

    state.setHotkeyChoice(HotkeyChoice::rightOption);
    EXPECT_TRUE(h.keyTap.watchRequests.empty()) << "before start-up the key is only remembered";
    state.start();
    EXPECT_EQ(h.keyTap.watchedKey, HotkeyChoice::rightOption);
    // After start() a new choice goes to the key tap at once, so the list below holds the key from
    // start-up and then this one.
    state.setHotkeyChoice(HotkeyChoice::f13);
    EXPECT_EQ(state.hotkey().watchedKey(), HotkeyChoice::f13);
    EXPECT_EQ(h.keyTap.watchRequests,
              std::vector<HotkeyChoice>({HotkeyChoice::rightOption, HotkeyChoice::f13}));

    state.setPillPosition(PillPosition::top); // unchanged, still refreshed
    // The count of one also shows that the taskbar setting, the hotkey and start() did not refresh
    // the pill.
    EXPECT_EQ(refreshes, 1);
    state.setPillHovered(false); // unchanged: no refresh
    EXPECT_EQ(refreshes, 1);
    state.setPillHovered(true);
    EXPECT_EQ(refreshes, 2);
}

// An unknown id has no successor to move to, and the cleanup id is already the current one, so
// reconciling must leave both alone.
TEST_F(AppStateTest, ReconcilingAnUnknownOrCanonicalIdWritesNothing) {
    h.defaults.setString("lark.model", "groq/not-a-model");
    h.defaults.setString("lark.cleanupModel", cleanupDefault);
    AppState& state = h.make();
    // The two values stored above must be on disk before the inode is taken; a late write of
    // theirs would look like one made by reconciling.
    h.defaults.flush(); // the settings reach the disk on their writer thread
    const ino_t before = inode(h.defaults.filePath());

    state.reconcileStoredModelIDs();

    h.defaults.flush(); // the settings reach the disk on their writer thread
    EXPECT_EQ(inode(h.defaults.filePath()), before);
    EXPECT_EQ(h.defaults.string("lark.model"), "groq/not-a-model");
    EXPECT_EQ(settingWrites(h.cloud), 0);
}

// Reading maps the id without touching the stored text, and reconciling then replaces that text.
// The replacement stays local: the cloud count remains zero, unlike with a normal set.
TEST_F(AppStateTest, ARetiredStoredIdReadsAsItsSuccessorAndIsWrittenOnlyByReconciling) {
    h.defaults.setString("lark.model", retiredSpeech);
    AppState& state = h.make();
    EXPECT_EQ(state.selectedModelID(), speechDefault);
    EXPECT_EQ(h.defaults.string("lark.model"), retiredSpeech);

    state.reconcileStoredModelIDs();
    EXPECT_EQ(h.defaults.string("lark.model"), speechDefault);
    EXPECT_EQ(settingWrites(h.cloud), 0);
}

TEST_F(AppStateTest, ARetiredModelIdFromTheCloudIsCanonicalisedHereAndNotPushedBack) {
    // Gives the cleanup section a retired model too, so that both model keys can be followed to a
    // successor.
    test::ScopedCatalog catalog(catalogWithRetiredCleanup);
    // A second store on the same cloud plays another device: what it sets waits for h.cloudStore,
    // and what this state pushes waits for it.
    test::FakeCloudStore otherDevice(h.cloud);
    AppState& state = h.make();
    // Moves away from the default first. The successor is the default itself, so without this step
    // the check of selectedModelID() would pass even if the pull did nothing.
    state.setSelectedModelID("openai/whisper-1");
    // Takes in the change just pushed, so that anything waiting at the end can only be an echo.
    otherDevice.deliver();

    otherDevice.setValue("lark.model", retiredSpeech);
    otherDevice.setValue("lark.cleanupModel", "anthropic/claude-3-haiku");
    // Taken after the other device's own writes, so a difference later can only come from this
    // state.
    const QMap<QString, int> writesBefore = h.cloud.writes;
    // If nothing was delivered, the checks below would say nothing about the pull, so the test
    // stops here.
    ASSERT_TRUE(h.cloudStore.deliver());

    EXPECT_EQ(state.selectedModelID(), speechDefault);
    EXPECT_EQ(state.cleanupModelID(), "anthropic/claude-haiku-4-5");
    EXPECT_EQ(h.defaults.string("lark.model"), speechDefault);
    EXPECT_EQ(h.defaults.string("lark.cleanupModel"), "anthropic/claude-haiku-4-5");
    // The cloud keeps the retired id while the local defaults hold the successor. Writing the
    // successor back would send the other device a change that no user made.
    EXPECT_EQ(h.cloud.values.value("lark.model"), QVariant(retiredSpeech));
    EXPECT_EQ(h.cloud.values.value("lark.cleanupModel"), QVariant("anthropic/claude-3-haiku"));
    EXPECT_EQ(h.cloud.writes, writesBefore);
    EXPECT_FALSE(otherDevice.hasWaitingChanges());
}

TEST_F(AppStateTest, LocalChangesGoToTheCloudAndOtherDevicesChangesComeBackWithoutAnEcho) {
    test::FakeCloudStore otherDevice(h.cloud);
    AppState& state = h.make();

    state.setSelectedModelID("deepgram/nova-3");
    state.setTone(Tone::casual);
    EXPECT_EQ(h.cloud.values.value("lark.model"), QVariant("deepgram/nova-3"));
    EXPECT_EQ(h.cloud.values.value("lark.tone"), QVariant("casual"));
    // Clears the two pushes above from the other device's queue; otherwise the last check would
    // mistake them for an echo.
    otherDevice.deliver();

    otherDevice.setValue("lark.tone", "illiterate");
    otherDevice.setValue("lark.stripFiller", false);
    otherDevice.setValue("lark.falseStartMode", "ai");
    otherDevice.setValue("lark.model", "openai/gpt-4o-transcribe");
    h.cloudStore.deliver();

    EXPECT_EQ(state.tone(), Tone::illiterate);
    EXPECT_FALSE(state.stripFiller());
    EXPECT_EQ(state.falseStartMode(), FalseStartMode::ai);
    EXPECT_EQ(state.selectedModelID(), "openai/gpt-4o-transcribe");
    EXPECT_EQ(h.defaults.string("lark.tone"), "illiterate");
    EXPECT_EQ(h.defaults.boolean("lark.stripFiller"), false);
    EXPECT_EQ(h.defaults.string("lark.falseStartMode"), "ai");
    EXPECT_EQ(h.defaults.string("lark.model"), "openai/gpt-4o-transcribe");
    EXPECT_FALSE(otherDevice.hasWaitingChanges()) << "a pulled value was pushed back";
}

// Cloud values pass the same kind of checks as stored ones: exact case for words, a Boolean for
// flags, text for model ids. A value that fails is dropped whole, so neither it nor a default in
// its place reaches the local file.
TEST_F(AppStateTest, CloudValuesOfTheWrongShapeAreSkipped) {
    test::FakeCloudStore otherDevice(h.cloud);
    AppState& state = h.make();
    otherDevice.setValue("lark.tone", "Casual");
    otherDevice.setValue("lark.stripFiller", "no");
    otherDevice.setValue("lark.falseStartMode", "Off");
    otherDevice.setValue("lark.model", 42);
    otherDevice.setValue("lark.cleanupModel", true);
    h.cloudStore.deliver();

    EXPECT_EQ(state.tone(), Tone::formal);
    EXPECT_TRUE(state.stripFiller());
    EXPECT_EQ(state.falseStartMode(), FalseStartMode::basic);
    EXPECT_EQ(state.selectedModelID(), speechDefault);
    EXPECT_EQ(state.cleanupModelID(), cleanupDefault);
    h.defaults.flush(); // the settings reach the disk on their writer thread
    EXPECT_FALSE(QFile::exists(h.defaults.filePath()));
}

// The second show, at 3 seconds, starts the wait again. The first clear would be due at 4, the
// line still stands at 6.999, and it goes at 7.
TEST_F(AppStateTest, TheStatusLineClearsFourSecondsAfterTheLastShow) {
    int refreshes = 0;
    h.seams.refreshPill = [&refreshes] { ++refreshes; };
    AppState& state = h.make();

    state.showStatus("first");
    EXPECT_EQ(state.statusMessage(), "first");
    h.timers.advance(3);
    state.showStatus("second");
    h.timers.advance(1); // the first one's clear would fire now
    EXPECT_EQ(state.statusMessage(), "second");
    h.timers.advance(2.999);
    EXPECT_EQ(state.statusMessage(), "second");
    h.timers.advance(0.001);
    EXPECT_FALSE(state.statusMessage());
    EXPECT_EQ(refreshes, 3); // two shows and one clear
    // The replaced clear must not stay behind either, or it could cut a later message short.
    EXPECT_TRUE(h.timers.waiting().empty());
}

// Setting the message directly neither stops nor restarts the clear that showStatus() began, so
// that clear removes the newer text.
TEST_F(AppStateTest, TheClearTakesWhateverTheLineHoldsThen) {
    AppState& state = h.make();
    state.showStatus("Heard nothing");
    state.setStatusMessage(QStringLiteral("set directly"));
    h.timers.advance(4);
    EXPECT_FALSE(state.statusMessage());
}

TEST_F(AppStateTest, LaunchAtLoginFollowsTheLoginItem) {
    AppState& state = h.make();
    h.loginItem.failWith = "The autostart folder is read-only.";
    // A failed registration still counts as a call, but the state shows what the login item really
    // is and not what was asked for.
    state.setLaunchAtLogin(true);
    EXPECT_FALSE(state.launchAtLogin());
    EXPECT_EQ(h.loginItem.registerCalls, 1);

    h.loginItem.failWith.clear();
    state.setLaunchAtLogin(true);
    EXPECT_TRUE(state.launchAtLogin());
    EXPECT_TRUE(h.loginItem.enabled);

    state.setLaunchAtLogin(true); // already registered: nothing to change
    // Still two: the failed attempt and the one that worked.
    EXPECT_EQ(h.loginItem.registerCalls, 2);

    h.loginItem.enabled = false; // removed behind the application's back
    state.refreshLaunchAtLogin();
    EXPECT_FALSE(state.launchAtLogin());
    // Refreshing only reads the login item; it must not answer the outside change with a call of
    // its own.
    EXPECT_EQ(h.loginItem.unregisterCalls, 0);
}

TEST_F(AppStateTest, AccessibilityPromptsOnlyWhenAsked) {
    h.accessibility.trusted = false;
    // Makes the fake grant trust as soon as it is asked, so the second refresh can see the new
    // answer at once.
    h.accessibility.grantOnRequest = true;
    AppState& state = h.make();
    state.refreshAccessibility(false);
    EXPECT_FALSE(state.accessibilityTrusted());
    EXPECT_EQ(h.accessibility.requests, 0);
    state.refreshAccessibility(true);
    EXPECT_TRUE(state.accessibilityTrusted());
    EXPECT_EQ(h.accessibility.requests, 1);
}

TEST_F(AppStateTest, TheDesktopsChangeOfTrustShowsWithoutAsking) {
    h.accessibility.trusted = false;
    AppState& state = h.make();
    state.refreshAccessibility(false);
    // The fake announces this change, and the state follows without another refresh. The plain
    // assignment above came before make(), when there was no state to tell.
    h.accessibility.setTrusted(true);
    EXPECT_TRUE(state.accessibilityTrusted());
    h.accessibility.setTrusted(false);
    EXPECT_FALSE(state.accessibilityTrusted());
    EXPECT_EQ(h.accessibility.requests, 0);
}

TEST_F(AppStateTest, AnEarlierVersionsSettingsAreCopiedBeforeAnythingReadsThem) {
    const QString oldFile = h.folder.file("old/defaults.json");
    {
        // The old defaults are closed at the end of this block, before make() looks for their
        // file. Their three keys are the 3 in the log line below.
        Defaults old(oldFile);
        old.setString("lark.hotkey", "f16");
        old.setData("lark.disabledApps", encodeDisabledApps({{"org.example.Terminal", "Terminal"}}));
        old.setInteger("lark.history.retentionDays", 7);
    }
    h.legacy = LegacyMigration::Legacy{"com.example.old", oldFile, nullptr};
    AppState& state = h.make();

    EXPECT_EQ(h.log, QStringList{"legacy migration: copied 3 settings from com.example.old.mac"});
    EXPECT_EQ(state.hotkeyChoice(), HotkeyChoice::f16);
    // The stores read their own settings when they are built: after the copy, not before it.
    EXPECT_EQ(state.disabledApps().bundleIDs(), QSet<QString>{"org.example.Terminal"});
    EXPECT_EQ(state.history().retentionDays(), 7);

    h.make(); // once copied, never again
    // The log still has its single line, so the second start copied nothing.
    EXPECT_EQ(h.log.size(), 1);
}

TEST_F(AppStateTest, AModelSwitchFollowsOnlyTheCurrentIdAndAlwaysRaisesTheGeneration) {
    AppState& state = h.make();
    // This switch starts from an id that is not the selected one, so the selection must stay. The
    // generation still rises, because the catalog has changed whichever model is in use.
    const ModelSwitch stale =
        ModelSwitch::make(ModelSwitch::Kind::cleanup, "anthropic/old", "openai/gpt-5-nano", h.clock.now());
    // The status text comes from a recorded notice, so the switch has to be recorded before it is
    // applied.
    ModelNotices::record(h.defaults, stale);
    state.applyModelSwitch(stale);
    EXPECT_EQ(state.cleanupModelID(), cleanupDefault);
    EXPECT_EQ(state.catalogGeneration(), 1);
    EXPECT_EQ(state.statusMessage(), stale.message);

    const ModelSwitch current = ModelSwitch::make(ModelSwitch::Kind::transcription, speechDefault,
                                                  "groq/whisper-large-v3", h.clock.now());
    state.applyModelSwitch(current); // not recorded: no notice to hand out
    EXPECT_EQ(state.selectedModelID(), "groq/whisper-large-v3");
    EXPECT_EQ(h.defaults.string("lark.model"), "groq/whisper-large-v3");
    // A switch that is followed goes to the cloud like a choice made here, unlike reconciling,
    // which stays local.
    EXPECT_EQ(h.cloud.values.value("lark.model"), QVariant("groq/whisper-large-v3"));
    EXPECT_EQ(state.catalogGeneration(), 2);
    // With no notice recorded for the second switch, the line keeps the first one's text; no time
    // has passed that could clear it.
    EXPECT_EQ(state.statusMessage(), stale.message);
}

TEST_F(AppStateTest, GenerationsGrowByOne) {
    AppState& state = h.make();
    int changes = 0;
    QObject::connect(&state, &AppState::keychainGenerationChanged, [&changes] { ++changes; });
    state.raiseKeychainGeneration();
    state.raiseKeychainGeneration();
    EXPECT_EQ(state.keychainGeneration(), 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(AppStateTest, FailureTextsAskTheDesktopWhetherItIsOffline) {
    AppState& state = h.make();
    const TransportError unreachable(TransportError::Kind::transfer, 6 /* CURLE_COULDNT_RESOLVE_HOST */,
                                     "no host");
    // The same error object gives two texts: the network state is looked up when the text is made,
    // not when the error arose.
    EXPECT_EQ(state.friendlyError(unreachable, STTProvider::groq), "Couldn't reach Groq");
    h.network.state = Connectivity::notConnected;
    EXPECT_EQ(state.friendlyError(unreachable, STTProvider::groq), "No internet connection");
    // Seconds are rounded to two decimals: 1.237 becomes 1.24 and 0.081 becomes 0.08.
    EXPECT_EQ(AppState::timingText(1.237, 0.081), "timing=[stt 1.24s pipeline 0.08s]");
}

TEST(DictationStateTest, PrintsAndComparesAsTheLogShowsIt) {
    EXPECT_EQ(DictationState::idle().description(), "idle");
    EXPECT_EQ(DictationState::transcribing().description(), "transcribing");
    EXPECT_EQ(DictationState::recording(true).description(), "recording(handsFree: true)");
    EXPECT_EQ(DictationState::recording(false).description(), "recording(handsFree: false)");
    EXPECT_NE(DictationState::recording(true), DictationState::recording(false));
    // The second value makes no difference when idle, so two idle states are equal even if one was
    // built with the flag set.
    EXPECT_EQ((DictationState{DictationState::Kind::idle, true}), DictationState::idle());
}

// --- the keyring is read off the main thread

// Waits for the answer of a key check, serving the main thread's events meanwhile.
KeyPresence awaitAnswer(const std::function<void(std::function<void(KeyPresence)>)>& ask) {
    std::optional<KeyPresence> answer;
    QEventLoop loop;
    ask([&](KeyPresence presence) {
        answer = presence;
        loop.quit();
    });
    // A limit of ten seconds, so that an answer that fails to come makes the test fail and not
    // hang.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The answer may already have come during ask(). A quit() before exec() has no effect, so
    // entering the loop then would wait for the full time limit.
    if (!answer) loop.exec();
    EXPECT_TRUE(answer.has_value());
    // The check above has already failed the test when there is no answer; this only gives the
    // caller a value to go on with.
    return answer.value_or(KeyPresence::unavailable);
}

TEST_F(AppStateTest, KeyPresenceIsFoundNoneOrUnavailable) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored; // nothing: no item
        bool unavailable;
        KeyPresence expected;
    };
    const Case cases[] = {
        {"a key", QByteArray("gsk_live"), false, KeyPresence::found},
        {"an empty key", QByteArray(), false, KeyPresence::none},
        {"no item", std::nullopt, false, KeyPresence::none},
        {"a locked keyring", QByteArray("gsk_live"), true, KeyPresence::unavailable},
    };
    AppState& state = h.make();
    // Gives the cleanup model a provider other than the speech model's, so the two checks below
    // depend on different keyring items.
    state.setCleanupModelID("anthropic/claude-haiku-4-5");
    for (const Case& c : cases) {
        // One state serves all rows, so each check has to read the keyring again and not reuse an
        // earlier answer. The locked row does hold a key, which shows that being unavailable
        // outranks it.
        h.secrets.items.clear();
        h.secrets.unavailable = c.unavailable;
        if (c.stored) {
            h.secrets.items.insert({"lark", "groq-api-key"}, *c.stored);
            h.secrets.items.insert({"lark", "anthropic-api-key"}, *c.stored);
        }
        EXPECT_EQ(awaitAnswer([&](auto answer) { state.speechModelHasKey(answer); }), c.expected) << c.name;
        EXPECT_EQ(awaitAnswer([&](auto answer) { state.cleanupModelHasKey(answer); }), c.expected) << c.name;
    }
}

// Only the Deepgram key exists. The default speech model belongs to Groq and finds none, and
// switching the model alone turns the answer to found.
TEST_F(AppStateTest, KeyPresenceAsksTheSelectedModelsProvider) {
    h.secrets.items.insert({"lark", "deepgram-api-key"}, "dg");
    AppState& state = h.make();
    EXPECT_EQ(awaitAnswer([&](auto answer) { state.speechModelHasKey(answer); }), KeyPresence::none);
    state.setSelectedModelID("deepgram/nova-3");
    EXPECT_EQ(awaitAnswer([&](auto answer) { state.speechModelHasKey(answer); }), KeyPresence::found);
}

TEST_F(AppStateTest, AKeyringWaitingForItsUnlockNeverHoldsTheMainThread) {
    test::WaitingSecretStore waiting;
    Keychain keychain(waiting, "lark");
    // Set before make(), so the state is built on the keyring that waits.
    h.keychainOverride = &keychain;
    AppState& state = h.make();

    std::optional<KeyPresence> answer;
    state.speechModelHasKey([&answer](KeyPresence presence) { answer = presence; });
    EXPECT_FALSE(answer); // returned while the read still waits
    // Serving events here shows that no early answer was queued: it is still missing because the
    // read itself has not ended.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer);

    waiting.release();
    EXPECT_EQ(awaitAnswer([&](auto done) { state.speechModelHasKey(done); }), KeyPresence::found);
    EXPECT_NE(waiting.readerThread, QThread::currentThread());
    // The first check's read must be done before its answer can be expected, and the answer is
    // then handed over as an event on this thread. Hence the wait first and the events after it.
    keychain.waitForLane(QDeadlineTimer::Forever);
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, KeyPresence::found);
    // The local keychain and its store go away when this function returns, while the harness lives
    // on in the fixture. A state left in it would outlast the keyring it points to.
    h.state.reset(); // before the keyring it uses
}

} // namespace
} // namespace lark
