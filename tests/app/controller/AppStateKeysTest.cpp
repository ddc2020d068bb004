#include "app/controller/AppState.h"

#include "platform/linux/x11/X11KeyTap.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ProviderServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitingSecretStore.h"
#include "tests/support/X11Fixture.h"

#include <QList>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace lark {
namespace {

using namespace std::chrono_literals;

// One thing that happens to the state, at a time of the key events' clock.
struct Step {
    enum class Kind {
        press,           // the dictation key, through the tap
        release,         //
        menuStart,       // "Start Hands-Free Dictation"
        menuStop,        // "Stop & Transcribe"
        menuCancel,      // "Cancel Dictation"
        transcribed,     // the take's road ends
        disabledInFront, // an application on the disabled list comes to the front
        editorInFront,   // an application not on it
        clockJumps,      // the wall clock is set back an hour
        boundPasses,     // the recorder's bound for an answer of the sound server passes
        serverAnswers,   // a sound server that held its answers gives them
    };
    Kind kind;
    quint32 milliseconds = 0;
};

Step press(quint32 ms) {
    return {Step::Kind::press, ms};
}
Step release(quint32 ms) {
    return {Step::Kind::release, ms};
}
constexpr Step menuStart{Step::Kind::menuStart};
constexpr Step menuStop{Step::Kind::menuStop};
constexpr Step menuCancel{Step::Kind::menuCancel};
constexpr Step transcribed{Step::Kind::transcribed};
constexpr Step disabledInFront{Step::Kind::disabledInFront};
constexpr Step editorInFront{Step::Kind::editorInFront};
constexpr Step clockJumps{Step::Kind::clockJumps};
constexpr Step boundPasses{Step::Kind::boundPasses};
constexpr Step serverAnswers{Step::Kind::serverAnswers};

const QString recordingHeld = QStringLiteral("recording(handsFree: false)");
const QString recordingFree = QStringLiteral("recording(handsFree: true)");
const QString idle = QStringLiteral("idle");
const QString transcribing = QStringLiteral("transcribing");
// A take with audio in it; its size and levels are the recorder's business.
const QString takeEnded = QStringLiteral("take ended (audio)");

const FrontmostApp disabledApp{"org.example.Terminal", "Term", "org.example.Terminal", "Terminal", 10};
const FrontmostApp editorApp{"gedit", "Gedit", {}, "Text Editor", 11};

// Runs the steps on a fresh state and answers the debug-log lines after start-up and the state after
// each step. A recording gets a block of sound after each step, unless the case is silent.
struct Timeline {
    QStringList log;
    QStringList states;
    std::optional<QString> status;
};

struct Conditions {
    bool doubleTap = true;
    int failingStarts = 0;   // the recorder's first attempts that fail
    bool silent = false;     // the microphone delivers nothing
    bool slowStart = false;  // each failed attempt takes its time, while the wall clock runs
    bool startsHeld = false; // the sound server does not answer starts until serverAnswers
    bool stopsHeld = false;  // nor stops
};

// Lets the recorder's answers that the sound server gives reach the state; a held start or stop
// stays unanswered.
void settleRecorder(test::AppStateHarness& h) {
    AudioRecorder& recorder = h.state->recorder();
    test::runEventLoopUntil([&] { return !recorder.isWaiting() || h.engines.held() > 0; }, 5s);
}

Timeline run(const std::vector<Step>& steps, const Conditions& setup) {
    // A finished take goes all the way: to the provider and into the (fake) focused field.
    test::ProviderServer provider(STTProvider::groq);
    // The key read begun with a recording answers when the take is to come through: until then a
    // finished take stays transcribing, however quickly the rest of its road would go.
    test::WaitingSecretStore keyring;
    Keychain keychain(keyring, QStringLiteral("lark"));
    test::AppStateHarness h;
    h.keychainOverride = &keychain;
    h.defaults.setBoolean("lark.onboarded", true);
    h.defaults.setBoolean("lark.doubleTap", setup.doubleTap);
    h.engines.startFailures = setup.failingStarts;
    h.engines.holdStarts = setup.startsHeld;
    h.engines.holdStops = setup.stopsHeld;
    if (setup.slowStart)
        h.recorderPause = [&h](double seconds) { h.clock.advance(qint64(std::ceil(seconds))); };
    h.workspace.setFrontmost(editorApp);
    AppState& state = h.make();
    state.disabledApps().setApps({{disabledApp.bundleID, disabledApp.name}});
    state.start();
    h.log.clear();

    Timeline timeline;
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Kind::press:
            h.keyTap.press(step.milliseconds);
            break;
        case Step::Kind::release:
            h.keyTap.release(step.milliseconds);
            break;
        case Step::Kind::menuStart:
            state.beginDictation(true);
            break;
        case Step::Kind::menuStop:
            state.finishTake();
            break;
        case Step::Kind::menuCancel:
            state.discardTake();
            break;
        case Step::Kind::transcribed:
            keyring.release();
            h.timers.runDue();
            test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 5s);
            break;
        case Step::Kind::disabledInFront:
            h.workspace.setFrontmost(disabledApp);
            break;
        case Step::Kind::editorInFront:
            h.workspace.setFrontmost(editorApp);
            break;
        case Step::Kind::clockJumps:
            h.clock.advance(-3600);
            break;
        case Step::Kind::boundPasses:
            h.timers.advance(AudioRecorder::answerBound);
            break;
        case Step::Kind::serverAnswers:
            h.engines.answerHeld();
            state.recorder().waitForCapture();
            break;
        }
        settleRecorder(h);
        if (state.dictation().isRecording() && !setup.silent)
            h.engines.deliver({std::vector<float>(4800, 0.25f)});
        timeline.states << state.dictation().description();
    }
    for (QString line : h.log) {
        if (line.startsWith("take ended: audio=") && line != "take ended: audio=0B levels=[none]")
            line = takeEnded;
        // Start-up and the take's own road write lines of their own.
        if (line.startsWith("key ") || line.startsWith("take ended") || line.startsWith("press ignored") ||
            line.startsWith("recorder."))
            timeline.log << line;
    }
    timeline.status = state.statusMessage();
    keyring.release();
    h.engines.answerHeld();
    // A take still on its road ends before the harness goes.
    if (state.dictation() == DictationState::transcribing()) {
        h.timers.runDue();
        test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 5s);
    }
    return timeline;
}

TEST(AppStateKeyTimelinesTest, EachTimelineWritesItsLinesAndMovesTheState) {
    struct Case {
        const char* name;
        Conditions conditions;
        std::vector<Step> steps;
        QStringList log;
        QStringList states;
        std::optional<QString> status = std::nullopt;
    };
    const Case cases[] = {
        {"a hold of exactly 0.35 s finishes the take",
         {},
         {press(1000), release(1350), transcribed},
         {"key down → begin", "key up held 0.35s → finish", takeEnded},
         {recordingHeld, transcribing, idle}},
        {"a hold of 0.349 s is a short tap (printed as printf rounds)",
         {},
         {press(1000), release(1349)},
         {"key down → begin", "key up held 0.35s → short tap discarded (double-tap window armed)"},
         {recordingHeld, idle}},
        {"a second press exactly 0.45 s after the discarded tap is a double tap; the next press ends it",
         {},
         {press(1000), release(1100), press(1550), release(1650), press(4000), release(4100), transcribed},
         {"key down → begin", "key up held 0.10s → short tap discarded (double-tap window armed)",
          "key down → begin", "key up held 0.10s → double-tap, hands-free", "key down → finish hands-free",
          takeEnded, "key up (no-op, state=transcribing)"},
         {recordingHeld, idle, recordingHeld, recordingFree, transcribing, transcribing, idle}},
        {"0.451 s after the discarded tap is a second short tap, which arms the window again",
         {},
         {press(1000), release(1100), press(1551), release(1651), press(2000), release(2050)},
         {"key down → begin", "key up held 0.10s → short tap discarded (double-tap window armed)",
          "key down → begin", "key up held 0.10s → short tap discarded (double-tap window armed)",
          "key down → begin", "key up held 0.05s → double-tap, hands-free"},
         {recordingHeld, idle, recordingHeld, idle, recordingHeld, recordingFree}},
        {"with double tap off two quick taps are both discarded",
         {.doubleTap = false},
         {press(1000), release(1100), press(1300), release(1400)},
         {"key down → begin", "key up held 0.10s → short tap discarded (double-tap window armed)",
          "key down → begin", "key up held 0.10s → short tap discarded (double-tap window armed)"},
         {recordingHeld, idle, recordingHeld, idle}},
        {"a tap then a hold: the hold finishes its take",
         {},
         {press(1000), release(1100), press(1300), release(1700)},
         {"key down → begin", "key up held 0.10s → short tap discarded (double-tap window armed)",
          "key down → begin", "key up held 0.40s → finish", takeEnded},
         {recordingHeld, idle, recordingHeld, transcribing}},
        {"hands-free from the menu ends with the next press; its release finds the take transcribing",
         {},
         {menuStart, press(5000), release(5100), transcribed},
         {"key down → finish hands-free", takeEnded, "key up (no-op, state=transcribing)"},
         {recordingFree, transcribing, transcribing, idle}},
        {"the menu's stop and cancel",
         {},
         {press(1000), menuCancel, release(1500), menuStart, menuStop, transcribed},
         {"key down → begin", "key up (no-op, state=idle)", takeEnded},
         {recordingHeld, idle, idle, recordingFree, transcribing, idle}},
        {"a press and a release while transcribing change nothing",
         {},
         {press(1000), release(1500), press(1600), release(1700), transcribed},
         {"key down → begin", "key up held 0.50s → finish", takeEnded,
          "key down ignored (still transcribing)", "key up (no-op, state=transcribing)"},
         {recordingHeld, transcribing, transcribing, transcribing, idle}},
        {"in a disabled application a press and its release are both ignored",
         {},
         {disabledInFront, press(1000), release(1500)},
         {"press ignored (frontmost app on disable list)"},
         {idle, idle, idle}},
        {"a press ignored in a disabled application stays ignored with its release elsewhere",
         {},
         {disabledInFront, press(1000), editorInFront, release(1500)},
         {"press ignored (frontmost app on disable list)"},
         {idle, idle, idle, idle}},
        {"a press taken elsewhere keeps its release in a disabled application",
         {},
         {press(1000), disabledInFront, release(1500)},
         {"key down → begin", "key up held 0.50s → finish", takeEnded},
         {recordingHeld, recordingHeld, transcribing}},
        {"hands-free recording ends with the key even in a disabled application",
         {},
         {disabledInFront, menuStart, press(2000), release(2100)},
         {"key down → finish hands-free", takeEnded, "key up (no-op, state=transcribing)"},
         {idle, recordingFree, transcribing, transcribing}},
        {"a recorder that fails to start leaves the state idle and says why",
         {.failingStarts = AudioRecorder::activationAttempts},
         {press(1000), release(1400)},
         {"key down → begin", "recorder.start failed: The audio device is busy.",
          "key up (no-op, state=idle)"},
         {idle, idle},
         QStringLiteral("Mic error: The audio device is busy.")},
        {"after a failed start the menu's hands-free take has the press's release as a no-op",
         {.failingStarts = AudioRecorder::activationAttempts},
         {press(1000), menuStart, release(1200), press(2000), release(2100)},
         {"key down → begin", "recorder.start failed: The audio device is busy.",
          "key up (no-op, state=recording(handsFree: true))", "key down → finish hands-free", takeEnded,
          "key up (no-op, state=transcribing)"},
         {idle, recordingFree, recordingFree, transcribing, transcribing}},
        {"a slow recorder start and a wall-clock step do not turn a tap into a hold",
         {.failingStarts = 3, .slowStart = true},
         {press(1000), clockJumps, release(1200)},
         {"key down → begin", "key up held 0.20s → short tap discarded (double-tap window armed)"},
         {recordingHeld, recordingHeld, idle}},
        {"a hold across the wrap of the key clock",
         {},
         {press(0xFFFFFF00u), release(0xA0u)},
         {"key down → begin", "key up held 0.42s → finish", takeEnded},
         {recordingHeld, transcribing}},
        {"a start the sound server never answers fails at the bound; the release finds the state idle",
         {.startsHeld = true},
         {press(1000), boundPasses, release(3000)},
         {"key down → begin", "recorder.start failed: The microphone is not answering.",
          "key up (no-op, state=idle)"},
         {recordingHeld, idle, idle},
         QStringLiteral("Mic error: The microphone is not answering.")},
        {"a hold released before the start answered ends without a take when the start fails",
         {.startsHeld = true},
         {press(1000), release(1500), boundPasses, press(5000)},
         {"key down → begin", "key up held 0.50s → finish",
          "recorder.start failed: The microphone is not answering.", "take ended: audio=0B levels=[none]",
          "key down → begin"},
         {recordingHeld, transcribing, idle, recordingHeld}},
        {"a hold released before a slow start answered keeps the take once the server answers",
         {.startsHeld = true},
         {press(1000), serverAnswers, release(2000), transcribed},
         {"key down → begin", "key up held 1.00s → finish", takeEnded},
         {recordingHeld, recordingHeld, transcribing, idle}},
        {"a short tap before the start answered, then a hold: one take, nothing twice",
         {.startsHeld = true},
         {press(1000), release(1100), serverAnswers, press(2000), release(3000), transcribed},
         {"key down → begin", "key up held 0.10s → short tap discarded (double-tap window armed)",
          "key down → begin", "key up held 1.00s → finish", takeEnded},
         {recordingHeld, idle, idle, recordingHeld, transcribing, idle}},
        {"a double tap whose starts answer late records hands-free until the next press",
         {.startsHeld = true},
         {press(1000), release(1100), press(1300), release(1400), serverAnswers, press(3000), transcribed},
         {"key down → begin", "key up held 0.10s → short tap discarded (double-tap window armed)",
          "key down → begin", "key up held 0.10s → double-tap, hands-free", "key down → finish hands-free",
          takeEnded},
         {recordingHeld, idle, recordingHeld, recordingFree, recordingFree, transcribing, idle}},
        {"a stop the sound server never answers gives the take captured up to the release",
         {.stopsHeld = true},
         {press(1000), release(2000), boundPasses, transcribed},
         {"key down → begin", "key up held 1.00s → finish", takeEnded},
         {recordingHeld, transcribing, transcribing, idle}},
        {"a hold that captured nothing ends silently",
         {.silent = true},
         {press(1000), release(2000)},
         {"key down → begin", "key up held 1.00s → finish", "take ended: audio=0B levels=[none]"},
         {recordingHeld, idle}},
    };
    for (const Case& c : cases) {
        const Timeline timeline = run(c.steps, c.conditions);
        EXPECT_EQ(timeline.log, c.log) << c.name;
        EXPECT_EQ(timeline.states, c.states) << c.name;
        EXPECT_EQ(timeline.status, c.status) << c.name;
    }
}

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

TEST_F(AppStateKeysTest, BeginningClearsTheLineFoldsThePillAndOpensTheFrontApplicationsFields) {
    int refreshes = 0;
    h.seams.refreshPill = [&refreshes] { ++refreshes; };
    AppState& state = started();
    state.showStatus("Heard nothing");
    state.setPillExpanded(true);
    refreshes = 0;

    h.keyTap.press(1000);
    EXPECT_EQ(state.dictation(), DictationState::recording(false));
    EXPECT_EQ(state.statusMessage(), std::nullopt);
    EXPECT_FALSE(state.pillExpanded());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(h.insertion.enableCalls, 1);

    // A second start while recording does nothing; a press that arrives without its release being
    // seen (the tap was off meanwhile) is ignored.
    state.beginDictation(true);
    state.keyDown(KeyEventTime{1200});
    state.recorder().waitForCapture();
    EXPECT_EQ(state.dictation(), DictationState::recording(false));
    EXPECT_EQ(h.log, QStringList({"key down → begin", "key down ignored (already recording)"}));
    EXPECT_EQ(h.engines.startAttempts, 1);
    state.discardTake();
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

// The real key tap on the virtual display that scripts/test starts, with the fake microphone.
TEST(X11AppStateKeysTest, AHoldOfRightCtrlRecordsAndFinishesATake) {
    const auto display = test::testDisplay();
    if (!display) GTEST_SKIP() << "scripts/test provides the virtual display";
    ASSERT_TRUE(test::canOpenDisplay(*display)) << "no X server answers on " << display->toStdString();
    X11KeyTap tap(*display, false);
    test::AppStateHarness h;
    h.keyTapOverride = &tap;
    h.defaults.setBoolean("lark.onboarded", true);
    h.defaults.setString("lark.hotkey", "rightControl");
    AppState& state = h.make();
    QList<DictationState> states;
    QObject::connect(&state, &AppState::dictationChanged, [&] {
        states << state.dictation();
        if (!state.dictation().isRecording()) return;
        // Once the press has asked the recorder to start and the microphone runs.
        QTimer::singleShot(0, &state, [&] {
            state.recorder().waitForCapture();
            h.engines.deliver({std::vector<float>(48000, 0.25f)});
        });
    });
    state.start();
    ASSERT_TRUE(state.hotkey().isTapActive()) << h.log.join('\n').toStdString();

    test::X11TestKeyboard keyboard(*display);
    keyboard.press(test::Keycodes::rightControl);
    keyboard.release(test::Keycodes::rightControl, 500);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return h.log.filter("take ended").size() == 1; }, 10s))
        << h.log.join('\n').toStdString();

    const QStringList keys = h.log.filter(QRegularExpression("^(key|take)"));
    ASSERT_EQ(keys.size(), 3) << h.log.join('\n').toStdString();
    EXPECT_EQ(keys[0], "key down → begin");
    // The events' own times, as the X server stamped them: never shorter than the hold, and later on
    // a loaded server.
    EXPECT_TRUE(
        QRegularExpression(R"(^key up held (0\.[5-9]|[1-9]\d*\.\d)\ds → finish$)").match(keys[1]).hasMatch())
        << keys[1].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^take ended: audio=\d{5,}B levels=\[.+\]$)").match(keys[2]).hasMatch())
        << keys[2].toStdString();
    // The take went on to transcription (which may already be over: the keyring is read in the background).
    EXPECT_TRUE(states.contains(DictationState::transcribing()));
    h.timers.runDue();
    test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 5s);
}

} // namespace
} // namespace lark
