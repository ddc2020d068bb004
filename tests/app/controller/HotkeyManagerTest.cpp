/*
 * Drives a HotkeyManager through a fake key tap and checks which presses reach its callbacks,
 * which events are kept from the applications, and how it recovers when the tap can't be created.
 * The fixture records each callback with its event time, each log line and the number of times the
 * manager asked whether to ignore a press. Tests set the key, start the manager, then send press,
 * repeat and release events with made-up times. The answer the tap gets back says whether the
 * event was swallowed.
 */
#include "app/controller/HotkeyManager.h"

#include "tests/support/FakeKeyTap.h"
#include "tests/support/QtPrinters.h"

#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

namespace lark {
namespace {

struct Call {
    const char* what; // "down" or "up"
    quint32 milliseconds;
    bool afterAnswer; // the tap had already given the event's answer when the callback ran

    friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& call, std::ostream* out) {
    *out << call.what << '@' << call.milliseconds << (call.afterAnswer ? "" : " (before the answer)");
}

// The callbacks capture this and read the members when they run, so a test can flip ignore in the
// middle of a hold and see whether the manager asks again.
class HotkeyManagerTest : public ::testing::Test {
protected:
    HotkeyManagerTest() {
        manager.onKeyDown = [this](KeyEventTime time) {
            calls.push_back({"down", time.milliseconds, tap.answered});
        };
        manager.onKeyUp = [this](KeyEventTime time) {
            calls.push_back({"up", time.milliseconds, tap.answered});
        };
        manager.shouldIgnorePress = [this] {
            ++ignoreQuestions;
            return ignore;
        };
    }

    // Clears the log so that a test sees only the lines written after the start. Loops may call it
    // again with another key: the tap is then already running and the new key moves it.
    void startWatching(HotkeyChoice key) {
        manager.setWatchedKey(key);
        manager.start();
        ASSERT_TRUE(manager.isTapActive());
        log.clear();
    }

    // Finds the timer as a child object of the manager, so the retry tests depend on the manager
    // owning it that way.
    QTimer* retryTimer() { return manager.findChild<QTimer*>(); }
    // Fires the signal by name, so a retry runs at once and no test waits the two seconds.
    void retryTick() { QMetaObject::invokeMethod(retryTimer(), "timeout"); }

    test::FakeKeyTap tap;
    QStringList log;
    // Declared after the tap and the log it uses, so it is built after them and destroyed before
    // them.
    HotkeyManager manager{tap, [this](const QString& line) { log << line; }};
    std::vector<Call> calls;
    bool ignore = false;
    int ignoreQuestions = 0;
};

// The second start finds a running tap and must neither ask for it again nor log again.
TEST_F(HotkeyManagerTest, StartCreatesTheTapOnceForTheDefaultKey) {
    EXPECT_EQ(manager.watchedKey(), HotkeyChoice::rightCommand);
    manager.start();
    manager.start();
    EXPECT_EQ(tap.watchRequests, std::vector{HotkeyChoice::rightCommand});
    EXPECT_EQ(log, QStringList{"tap created (key=rightCommand)"});
    EXPECT_FALSE(manager.isRetrying());
}

TEST_F(HotkeyManagerTest, FailedCreationLogsOnceAndRetriesEveryTwoSecondsUntilItWorks) {
    tap.failure = QStringLiteral("cannot open the X display");
    int refreshes = 0;
    manager.beforeRetry = [&] { ++refreshes; };
    manager.setWatchedKey(HotkeyChoice::f13);
    manager.start();
    EXPECT_FALSE(manager.isTapActive());
    ASSERT_TRUE(manager.isRetrying());
    EXPECT_EQ(retryTimer()->interval(), 2000);
    EXPECT_FALSE(retryTimer()->isSingleShot());

    retryTick();
    retryTick();
    manager.start();
    EXPECT_EQ(refreshes, 2);
    // One request from the first start, two from the ticks and one from the second start. Only the
    // ticks ran beforeRetry, hence two refreshes, and the four failures in a row share one log
    // line.
    EXPECT_EQ(tap.watchRequests.size(), 4u);
    EXPECT_EQ(log, QStringList{"tap create failed (cannot open the X display) — retrying every 2 s"});

    tap.failure.reset();
    retryTick();
    EXPECT_TRUE(manager.isTapActive());
    EXPECT_FALSE(manager.isRetrying());
    EXPECT_EQ(tap.watchedKey, HotkeyChoice::f13);
    EXPECT_EQ(log.last(), "tap created (key=f13)");

    // A later run of failures writes its own line.
    tap.failure = QStringLiteral("F16 is taken by another program");
    // Moving a running tap can fail too: the manager then has no active tap and goes back to
    // retrying. The success in between ended the first run of failures, which makes this the third
    // line: failed, created, failed.
    manager.setWatchedKey(HotkeyChoice::f16);
    EXPECT_FALSE(manager.isTapActive());
    EXPECT_TRUE(manager.isRetrying());
    EXPECT_EQ(log.last(), "tap create failed (F16 is taken by another program) — retrying every 2 s");
    EXPECT_EQ(log.size(), 3);
}

TEST_F(HotkeyManagerTest, ChangingTheKeyMovesTheRunningTapOnly) {
    manager.setWatchedKey(HotkeyChoice::f16);
    EXPECT_TRUE(tap.watchRequests.empty()) << "no tap yet: nothing to move";
    startWatching(HotkeyChoice::f13);
    manager.setWatchedKey(HotkeyChoice::rightOption);
    EXPECT_EQ(tap.watchedKey, HotkeyChoice::rightOption);
    EXPECT_TRUE(log.isEmpty());
}

// Repeats get the same answer as the press but cause no callback. If they were answered
// differently, a held plain key would start typing into the application.
TEST_F(HotkeyManagerTest, AHoldIsOnePressAndOneReleaseWithTheEventsTimes) {
    struct Case {
        HotkeyChoice key;
        bool swallowed; // plain keys are kept from the applications, modifier keys never
    };
    const Case cases[] = {
        {HotkeyChoice::fn, true},           {HotkeyChoice::rightCommand, false},
        {HotkeyChoice::rightOption, false}, {HotkeyChoice::rightControl, false},
        {HotkeyChoice::f13, true},          {HotkeyChoice::f16, true},
    };
    for (const Case& c : cases) {
        const std::string name = rawValue(c.key).toStdString();
        startWatching(c.key);
        calls.clear();
        EXPECT_EQ(tap.press(1000), c.swallowed) << name;
        EXPECT_EQ(tap.repeat(1500), c.swallowed) << name;
        EXPECT_EQ(tap.repeat(1530), c.swallowed) << name;
        EXPECT_EQ(tap.release(1700), c.swallowed) << name;
        EXPECT_EQ(calls, (std::vector<Call>{{"down", 1000, true}, {"up", 1700, true}})) << name;
        EXPECT_TRUE(log.isEmpty()) << name;
    }
}

// The press at 20 comes while the key counts as down, and the release at 40 while it counts as up.
// Both are dropped, and the ignore question is asked for the first press alone.
TEST_F(HotkeyManagerTest, AModifierPressIsCountedOnceUntilItsRelease) {
    startWatching(HotkeyChoice::rightControl);
    tap.press(10);
    tap.press(20);
    tap.release(30);
    tap.release(40);
    EXPECT_EQ(calls, (std::vector<Call>{{"down", 10, true}, {"up", 30, true}}));
    EXPECT_EQ(ignoreQuestions, 1);
}

// The decision made at the press holds until the release. Asking again on a repeat or release
// could send an "up" for which no "down" was sent.
TEST_F(HotkeyManagerTest, AnIgnoredPressIsIgnoredWithItsRepeatsAndItsRelease) {
    for (const HotkeyChoice key : {HotkeyChoice::rightCommand, HotkeyChoice::f13}) {
        const std::string name = rawValue(key).toStdString();
        startWatching(key);
        calls.clear();
        ignore = true;
        EXPECT_FALSE(tap.press(100)) << name << ": the press reaches the application";
        EXPECT_EQ(log, QStringList{"press ignored (frontmost app on disable list)"}) << name;
        // The application stops being disabled while the key is held: the press stays ignored.
        ignore = false;
        EXPECT_FALSE(tap.repeat(600)) << name;
        EXPECT_FALSE(tap.release(800)) << name;
        EXPECT_TRUE(calls.empty()) << name << ": never a release without its press";
        EXPECT_EQ(log.size(), 1) << name;

        // The next press is asked afresh.
        EXPECT_EQ(tap.press(2000), !isModifierKey(key)) << name;
        tap.release(2400);
        EXPECT_EQ(calls, (std::vector<Call>{{"down", 2000, true}, {"up", 2400, true}})) << name;
    }
}

// The reverse case: a press already reported must get its release, or the listener would believe
// the key is still held.
TEST_F(HotkeyManagerTest, AHandledPressKeepsItsReleaseWhenTheApplicationBecomesDisabled) {
    startWatching(HotkeyChoice::f16);
    EXPECT_TRUE(tap.press(100));
    ignore = true;
    EXPECT_TRUE(tap.repeat(700));
    EXPECT_TRUE(tap.release(900));
    EXPECT_EQ(calls, (std::vector<Call>{{"down", 100, true}, {"up", 900, true}}));
    EXPECT_EQ(ignoreQuestions, 1);
}

TEST_F(HotkeyManagerTest, WithoutCallbacksPressesAreHandledAndNothingBreaks) {
    test::FakeKeyTap bareTap;
    HotkeyManager bare(bareTap, {});
    bare.setWatchedKey(HotkeyChoice::f13);
    bare.start();
    EXPECT_TRUE(bareTap.press(1));
    EXPECT_TRUE(bareTap.release(2));
}

// The tap outlives the manager here. A handler left in place could call into a destroyed object.
TEST_F(HotkeyManagerTest, ADestroyedManagerLeavesTheTapWithoutHandler) {
    test::FakeKeyTap ownTap;
    {
        HotkeyManager shortLived(ownTap, {});
        EXPECT_TRUE(ownTap.handler);
    }
    EXPECT_FALSE(ownTap.handler);
}

} // namespace
} // namespace lark
