// The key tap on the virtual display that scripts/test starts, with keys pressed through XTest and a
// fixture window standing for the application in front.
#include "platform/linux/x11/X11KeyTap.h"

#include "app/controller/HotkeyManager.h"
#include "platform/linux/x11/X11Workspace.h"

#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/X11Fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace lark {
namespace {

using namespace std::chrono_literals;
namespace Keycodes = test::Keycodes;
using Kind = KeyEvent::Kind;

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::press:
        return "press";
    case Kind::repeat:
        return "repeat";
    case Kind::release:
        return "release";
    }
    // Reached only by a value outside the enum. The switch has no default case, so a compiler can
    // warn when a kind is added.
    return "?";
}

// The whole sequence as one string, such as "press release", and an empty string for no events, so
// a test can compare it in one step and print it on failure.
std::string kindsOf(const std::vector<KeyEvent>& events) {
    std::string kinds;
    for (const KeyEvent& event : events)
        kinds += std::string(kinds.empty() ? "" : " ") + nameOf(event.kind);
    return kinds;
}

// An X server of the test's own, for conditions the shared display does not have.
class PrivateXServer {
public:
    // Waits until the server has reported its display number or closed the pipe. Xvfb inherits the
    // writing end under the same descriptor number, which is passed as the argument of -displayfd.
    explicit PrivateXServer(const QStringList& arguments) {
        int pipeEnds[2];
        // Leaves `display` empty, as a server that does not start does.
        if (::pipe(pipeEnds) != 0) return;
        process_.start(QStringLiteral("Xvfb"),
                       QStringList{"-displayfd", QString::number(pipeEnds[1]), "-nolisten", "tcp", "-noreset",
                                   "-screen", "0", "320x240x24"} +
                           arguments);
        ::close(pipeEnds[1]);
        // The server writes its display number once it listens; end of file means it did not start.
        char digit = 0;
        // This process has closed its own copy of the writing end above. Were it still open, the
        // read below would wait forever for a server that died without writing.
        QByteArray number;
        while (::read(pipeEnds[0], &digit, 1) == 1 && digit != '\n')
            number += digit;
        ::close(pipeEnds[0]);
        // A server that writes "7" and a newline gives ":7".
        if (!number.isEmpty()) display = ':' + number;
    }
    ~PrivateXServer() {
        process_.terminate();
        process_.waitForFinished(5000);
    }

    QByteArray display; // empty when the server did not start

private:
    QProcess process_;
};

// Destroys the tap as the main thread reaches the first work the tap queued for it (a press's question
// to the handler), before that work runs.
class DestroyedOnItsFirstQuestion : public QObject {
public:
    // The filter sits on the application object, and Qt drops it when this object is destroyed.
    explicit DestroyedOnItsFirstQuestion(std::optional<X11KeyTap>& tap)
        : tap_(tap) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers queued calls as MetaCall events. Only the first one finds a tap to destroy;
        // resetting an empty optional does nothing.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) tap_.reset();
        // The event goes on to its target, so the queued question is still delivered, with the tap
        // already gone.
        return false;
    }

private:
    // Refers to the test's own optional, so the test sees the destruction as an empty `tap`.
    std::optional<X11KeyTap>& tap_;
};

// Sets up the tap, an active window that receives what the tap lets through, and a keyboard that
// types on the same display. Tests choose the key with watch and read what the handler saw from
// `seen`.
class X11KeyTapTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto display = test::testDisplay();
        if (!display) GTEST_SKIP() << "scripts/test provides the virtual display";
        displayName = *display;
        ASSERT_TRUE(test::canOpenDisplay(displayName))
            << "no X server answers on " << displayName.toStdString();
        // Answers come from the main thread, however loaded the machine running the tests is.
        tap.emplace(displayName, false, 10s);
        // `swallow` is read at each event, so a test can change the answer after SetUp.
        tap->setHandler([this](const KeyEvent& event) {
            seen.push_back(event);
            return KeyResponse{swallow, {}};
        });
        fixture.emplace(displayName, "Wordlark-fixture");
        fixture->activate();
        keyboard.emplace(displayName);
    }

    // Looks at the last event only. `seen` must be cleared before another hold, or the release of
    // the previous one ends the wait at once.
    bool waitForRelease() {
        return test::runEventLoopUntil([&] { return !seen.empty() && seen.back().kind == Kind::release; },
                                       5s);
    }

    // The keys `window` received up to a marker key typed now; the marker arriving also shows that the
    // keyboard is not left frozen.
    std::vector<test::X11FixtureWindow::Key> keysUntilMarker(test::X11FixtureWindow& window) {
        // Typed after the keys under test. Keys arrive in order, so once the marker is there,
        // nothing sent before it is still on its way.
        keyboard->tap(Keycodes::letterA);
        std::vector<test::X11FixtureWindow::Key> keys;
        const test::X11FixtureWindow::Key markerRelease{Keycodes::letterA, false};
        const bool arrived = test::runEventLoopUntil(
            [&] {
                // The keys can come in several batches, so they are gathered across the polls.
                for (const auto& key : window.takeKeys())
                    keys.push_back(key);
                return !keys.empty() && keys.back() == markerRelease;
            },
            5s);
        EXPECT_TRUE(arrived) << "the marker key never reached the application";
        // Drops the marker's own press and release: of F13 down, F13 up, A down, A up, the first
        // two remain.
        if (arrived) keys.resize(keys.size() - 2);
        return keys;
    }

    // Only the presses (true) and releases (false) of one key.
    static std::vector<bool> pressesOf(const std::vector<test::X11FixtureWindow::Key>& keys, int keycode) {
        // For F13 down, A down, F13 up, the answer for F13 is {true, false}.
        std::vector<bool> presses;
        for (const auto& key : keys)
            if (key.keycode == keycode) presses.push_back(key.press);
        return presses;
    }

    QByteArray displayName;
    // Some tests replace it with a tap that waits differently; emplace destroys the old one first,
    // so two never run side by side.
    std::optional<X11KeyTap> tap;
    std::optional<test::X11FixtureWindow> fixture;
    std::optional<test::X11TestKeyboard> keyboard;
    // The handler's answer: true asks the tap to keep the key from the application. Modifiers
    // reach it either way.
    bool swallow = true;
    std::vector<KeyEvent> seen;
};

TEST_F(X11KeyTapTest, AModifierHoldIsOnePressAndOneReleaseThatTheApplicationSeesToo) {
    struct Case {
        HotkeyChoice key;
        int keycode;
        int leftKeycode;
    };
    const Case cases[] = {
        {HotkeyChoice::rightControl, Keycodes::rightControl, Keycodes::leftControl},
        {HotkeyChoice::rightOption, Keycodes::rightAlt, Keycodes::leftAlt},
        {HotkeyChoice::rightCommand, Keycodes::rightSuper, Keycodes::leftSuper},
    };
    for (const Case& c : cases) {
        const std::string name = rawValue(c.key).toStdString();
        ASSERT_EQ(tap->watch(c.key), std::nullopt) << name;
        seen.clear();
        // The left key is not the watched one.
        keyboard->tap(c.leftKeycode);
        // The right key held half a second while the left one is held: its release still comes.
        keyboard->press(c.leftKeycode);
        keyboard->press(c.keycode);
        // The second argument is the delay before the release in milliseconds, and so the length
        // of the hold.
        keyboard->release(c.keycode, 500);
        keyboard->release(c.leftKeycode);
        ASSERT_TRUE(waitForRelease()) << name;

        const auto keys = keysUntilMarker(*fixture);
        // Compared as a whole: an event from the left key, which was tapped alone and then held
        // around the right one, would show up as an extra word.
        ASSERT_EQ(kindsOf(seen), "press release") << name;
        EXPECT_NEAR(double(seen[1].time.millisecondsSince(seen[0].time)), 500, 100) << name;
        EXPECT_EQ(pressesOf(keys, c.keycode), (std::vector{true, false}))
            << name << ": modifiers are never kept back";
    }
}

TEST_F(X11KeyTapTest, APlainKeyIsKeptFromTheApplicationAndTheKeyboardGoesOn) {
    struct Case {
        HotkeyChoice key;
        int keycode;
    };
    // The fn choice is exercised through the Menu key.
    const Case cases[] = {
        {HotkeyChoice::f13, Keycodes::f13},
        {HotkeyChoice::f16, Keycodes::f16},
        {HotkeyChoice::fn, Keycodes::menu},
    };
    for (const Case& c : cases) {
        const std::string name = rawValue(c.key).toStdString();
        ASSERT_EQ(tap->watch(c.key), std::nullopt) << name;
        seen.clear();
        keyboard->press(c.keycode);
        // Short enough to end before the key repeats, since a repeat would add to the "press
        // release" expected below.
        keyboard->release(c.keycode, 200);
        ASSERT_TRUE(waitForRelease()) << name;

        const auto keys = keysUntilMarker(*fixture);
        ASSERT_EQ(kindsOf(seen), "press release") << name;
        EXPECT_NEAR(double(seen[1].time.millisecondsSince(seen[0].time)), 200, 100) << name;
        // The handler swallows here, so the application must see neither the press nor the
        // release.
        EXPECT_TRUE(pressesOf(keys, c.keycode).empty()) << name;
    }
}

TEST_F(X11KeyTapTest, F13HeldWhileTheKeyRepeatsIsOnePressAndOneRelease) {
    // A hold of many seconds, shortened: the server repeats the key after 100 ms and then every 20 ms,
    // so 1.5 s show some seventy repeats.
    keyboard->setAutoRepeat(100, 20);
    ASSERT_EQ(tap->watch(HotkeyChoice::f13), std::nullopt);
    keyboard->press(Keycodes::f13);
    keyboard->release(Keycodes::f13, 1500);
    ASSERT_TRUE(waitForRelease());

    const auto keys = keysUntilMarker(*fixture);
    // 40 events are the press, the release and 38 repeats, about half of what the rate allows,
    // which leaves room for a loaded machine.
    ASSERT_GE(seen.size(), 40u) << kindsOf(seen);
    EXPECT_EQ(seen.front().kind, Kind::press);
    EXPECT_EQ(seen.back().kind, Kind::release);
    // The first and last events are checked above. Writing i + 1 < size() avoids size() - 1, which
    // would wrap around for an empty vector.
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i].kind, Kind::repeat) << "event " << i;
    EXPECT_NEAR(double(seen.back().time.millisecondsSince(seen.front().time)), 1500, 150);
    EXPECT_TRUE(pressesOf(keys, Keycodes::f13).empty());
}

TEST_F(X11KeyTapTest, APressPassedOnReachesTheApplicationAndItsReleaseStillComes) {
    swallow = false;
    keyboard->setAutoRepeat(100, 20);
    ASSERT_EQ(tap->watch(HotkeyChoice::f13), std::nullopt);
    struct Case {
        const char* name;
        unsigned long holdMilliseconds; // 0: released before the tap answered the press
    };
    // Held for 600 ms, the key repeats about 25 times: (600 - 100) / 20. With 0 it is already up
    // when the answer arrives, and the release must still be reported.
    for (const Case& c : {Case{"held", 600}, Case{"tapped", 0}}) {
        seen.clear();
        keyboard->press(Keycodes::f13);
        keyboard->release(Keycodes::f13, c.holdMilliseconds);
        ASSERT_TRUE(waitForRelease()) << c.name;

        const auto keys = keysUntilMarker(*fixture);
        ASSERT_GE(seen.size(), 2u) << c.name;
        EXPECT_EQ(seen.front().kind, Kind::press) << c.name;
        for (size_t i = 1; i + 1 < seen.size(); ++i)
            EXPECT_EQ(seen[i].kind, Kind::repeat) << c.name << " event " << i;
        EXPECT_NEAR(double(seen.back().time.millisecondsSince(seen.front().time)), double(c.holdMilliseconds),
                    100)
            << c.name;
        // Auto-repeat can give the application more than one press, so only the ends are compared:
        // the key starts pressed and finishes released, not stuck down.
        const std::vector<bool> presses = pressesOf(keys, Keycodes::f13);
        ASSERT_FALSE(presses.empty()) << c.name;
        EXPECT_TRUE(presses.front()) << c.name;
        EXPECT_FALSE(presses.back()) << c.name;
    }
}

TEST_F(X11KeyTapTest, WhileTheMainThreadIsBlockedTheKeyboardGoesOnAndTheEventsComeLaterInOrder) {
    // The tap as the application makes it: a press waits only a moment for the main thread.
    tap.emplace(displayName, false);
    // The new tap knows nothing of the handler set in SetUp, so it gets one before it watches a
    // key.
    tap->setHandler([this](const KeyEvent& event) {
        seen.push_back(event);
        return KeyResponse{true, {}};
    });
    keyboard->setAutoRepeat(100, 20);
    ASSERT_EQ(tap->watch(HotkeyChoice::f13), std::nullopt);

    // F13 held 400 ms, then the marker. The application sees the marker only if the keyboard is not
    // left frozen by the grab, while the main thread waits for the application's thread to see it.
    keyboard->press(Keycodes::f13);
    keyboard->release(Keycodes::f13, 400);
    // Typed by hand, because keysUntilMarker runs the event loop, which would let the main thread
    // answer the tap.
    keyboard->tap(Keycodes::letterA);
    std::vector<test::X11FixtureWindow::Key> keys;
    bool markerArrived = false;
    // Until the join, `keys` and `markerArrived` belong to this thread alone.
    std::thread application([&] {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!markerArrived && std::chrono::steady_clock::now() < deadline) {
            for (const auto& key : fixture->takeKeys())
                keys.push_back(key);
            markerArrived =
                !keys.empty() && keys.back() == test::X11FixtureWindow::Key{Keycodes::letterA, false};
            std::this_thread::sleep_for(10ms);
        }
    });
    // The main thread blocks here without an event loop, so the tap's questions stay unanswered
    // during the whole hold.
    application.join();
    ASSERT_TRUE(markerArrived) << "the keyboard stayed frozen while the main thread was blocked";
    EXPECT_TRUE(pressesOf(keys, Keycodes::f13).empty()) << "the press was swallowed";
    EXPECT_TRUE(seen.empty()) << "events reach the handler on the main thread only";

    // Only now does the event loop run and hand over the events that were queued.
    ASSERT_TRUE(waitForRelease());
    // At least one repeat between press and release; 400 ms leave room for about 15: (400 - 100) /
    // 20.
    ASSERT_GE(seen.size(), 3u) << kindsOf(seen);
    EXPECT_EQ(seen.front().kind, Kind::press);
    EXPECT_EQ(seen.back().kind, Kind::release);
    for (size_t i = 1; i < seen.size(); ++i) {
        if (i + 1 < seen.size()) {
            EXPECT_EQ(seen[i].kind, Kind::repeat) << "event " << i;
        }
        // Zero is allowed, since two events can fall in the same millisecond.
        EXPECT_GE(seen[i].time.millisecondsSince(seen[i - 1].time), 0) << "event " << i;
    }
    // The handler ran only after the hold was over, so this distance has to come from times noted
    // when the key moved, not when the events were handled.
    EXPECT_NEAR(double(seen.back().time.millisecondsSince(seen.front().time)), 400, 100);
}

TEST_F(X11KeyTapTest, ATapDestroyedWhileAPressWaitsForItsAnswerLetsTheKeyboardGo) {
    // An answer that would never come in the life of the test.
    tap.emplace(displayName, false, std::chrono::hours(1));
    tap->setHandler([this](const KeyEvent& event) {
        seen.push_back(event);
        return KeyResponse{true, {}};
    });
    ASSERT_EQ(tap->watch(HotkeyChoice::f13), std::nullopt);
    // Stays down for now. With an hour to wait for the answer, only the end of the tap can let the
    // keyboard go in time.
    keyboard->press(Keycodes::f13);
    // The main thread, busy while the press waits, comes to its question only after the tap is gone.
    {
        // Lives for this block only, so the filter is gone before the marker check runs the event
        // loop again.
        const DestroyedOnItsFirstQuestion busy(tap);
        ASSERT_TRUE(test::runEventLoopUntil([&] { return !tap; }, 10s)) << "the press asked nothing";
    }
    keyboard->release(Keycodes::f13);

    // The events queued for the tap are dropped with it; the keyboard goes on. The press was kept
    // back; its release, with no grab left, reaches the application.
    const auto keys = keysUntilMarker(*fixture);
    EXPECT_EQ(pressesOf(keys, Keycodes::f13), std::vector<bool>{false});
    EXPECT_TRUE(seen.empty()) << kindsOf(seen);
}

TEST_F(X11KeyTapTest, WatchingAnotherKeyMovesTheGrab) {
    ASSERT_EQ(tap->watch(HotkeyChoice::f13), std::nullopt);
    // Watching F16 gives up F13; one tap watches one key at a time.
    ASSERT_EQ(tap->watch(HotkeyChoice::f16), std::nullopt);
    keyboard->tap(Keycodes::f13);
    keyboard->tap(Keycodes::f16);
    // The tap's thread hands the events on; the marker may reach the application before they arrive.
    ASSERT_TRUE(waitForRelease());
    auto keys = keysUntilMarker(*fixture);
    // The handler would swallow a watched key, so F13 arriving whole shows that its grab is gone.
    EXPECT_EQ(pressesOf(keys, Keycodes::f13), (std::vector{true, false}));
    EXPECT_TRUE(pressesOf(keys, Keycodes::f16).empty());
    // One pair, from F16; an F13 still being watched would add a second.
    EXPECT_EQ(kindsOf(seen), "press release");

    // Modifiers are not kept back, but moving to one must still free the plain key watched before.
    ASSERT_EQ(tap->watch(HotkeyChoice::rightControl), std::nullopt);
    seen.clear();
    keyboard->tap(Keycodes::f16);
    keys = keysUntilMarker(*fixture);
    EXPECT_EQ(pressesOf(keys, Keycodes::f16), (std::vector{true, false}));
    EXPECT_EQ(kindsOf(seen), "");
}

TEST_F(X11KeyTapTest, AKeyGrabbedByAnotherProgramIsRefusedUntilItIsFree) {
    // Held in an optional so that reset() can end the grab in the middle of the test.
    auto otherProgram = std::make_optional<test::X11KeyGrab>(displayName, Keycodes::f13);
    EXPECT_EQ(tap->watch(HotkeyChoice::f13), QStringLiteral("the F13 key is taken by another program"));
    EXPECT_EQ(tap->watch(HotkeyChoice::rightControl), std::nullopt) << "other keys are free";
    otherProgram.reset();
    // The refusal does not last, but the caller has to ask again; HotkeyManager does so from a
    // timer.
    EXPECT_EQ(tap->watch(HotkeyChoice::f13), std::nullopt);
    keyboard->tap(Keycodes::f13);
    ASSERT_TRUE(waitForRelease());
    EXPECT_EQ(kindsOf(seen), "press release");
}

TEST_F(X11KeyTapTest, WithTheManagerF13StartsDictationButReachesADisabledApplication) {
    X11Workspace workspace(displayName);
    QStringList log;
    HotkeyManager manager(*tap, [&](const QString& line) { log << line; });
    const QSet<QString> disabledApps{QStringLiteral("Wordlark-fixture")};
    // Decides the fate of a press: when this is true, the press goes on to the application and
    // onKeyDown is not called. Without a known application in front, the press is not ignored.
    manager.shouldIgnorePress = [&] {
        const auto app = workspace.frontmostApplication();
        return app && disabledApps.contains(app->bundleID);
    };
    std::vector<std::pair<const char*, KeyEventTime>> calls;
    manager.onKeyDown = [&](KeyEventTime time) { calls.emplace_back("down", time); };
    manager.onKeyUp = [&](KeyEventTime time) { calls.emplace_back("up", time); };
    manager.setWatchedKey(HotkeyChoice::f13);
    // Started once the key and the callbacks are set, so the log line below already names f13.
    manager.start();
    EXPECT_EQ(log, QStringList{"tap created (key=f13)"});

    // The ignore check asks the workspace, so the press has to wait until the workspace has
    // noticed the fixture window.
    ASSERT_TRUE(test::runEventLoopUntil(
        [&] {
            return workspace.frontmostApplication() &&
                   workspace.frontmostApplication()->name == "Wordlark-fixture";
        },
        5s));
    keyboard->press(Keycodes::f13);
    keyboard->release(Keycodes::f13, 300);
    // The second line, after "tap created", is the ignored press.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return log.size() == 2; }, 5s)) << log.join('\n').toStdString();
    const auto keys = keysUntilMarker(*fixture);
    EXPECT_EQ(pressesOf(keys, Keycodes::f13), (std::vector{true, false}));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.sliced(1), QStringList{"press ignored (frontmost app on disable list)"});

    test::X11FixtureWindow editor(displayName, "Editor");
    editor.activate();
    ASSERT_TRUE(test::runEventLoopUntil(
        [&] {
            return workspace.frontmostApplication() && workspace.frontmostApplication()->name == "Editor";
        },
        5s));
    keyboard->press(Keycodes::f13);
    keyboard->release(Keycodes::f13, 400);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return calls.size() == 2; }, 5s));
    // The marker is looked for in the editor, which is now in front and receives the keys.
    EXPECT_TRUE(pressesOf(keysUntilMarker(editor), Keycodes::f13).empty());
    EXPECT_STREQ(calls[0].first, "down");
    EXPECT_STREQ(calls[1].first, "up");
    EXPECT_NEAR(double(calls[1].second.millisecondsSince(calls[0].second)), 400, 100);
    // Still two lines: a press that starts dictation writes nothing to the log.
    EXPECT_EQ(log.size(), 2);
}

TEST_F(X11KeyTapTest, WithTheManagerARefusedGrabIsRetriedUntilTheKeyIsFree) {
    auto otherProgram = std::make_optional<test::X11KeyGrab>(displayName, Keycodes::f13);
    QStringList log;
    HotkeyManager manager(*tap, [&](const QString& line) { log << line; });
    int downs = 0;
    manager.onKeyDown = [&](KeyEventTime) { ++downs; };
    manager.setWatchedKey(HotkeyChoice::f13);
    manager.start();
    ASSERT_TRUE(manager.isRetrying());
    // The retry timer is a child of the manager. Sending its timeout by hand makes a retry happen
    // now instead of after 2 s.
    QTimer* retryTimer = manager.findChild<QTimer*>();
    QMetaObject::invokeMethod(retryTimer, "timeout");
    // The log is compared in full after two failed attempts: the same reason is written once, not
    // at each retry.
    EXPECT_EQ(
        log, QStringList{"tap create failed (the F13 key is taken by another program) — retrying every 2 s"});

    otherProgram.reset();
    QMetaObject::invokeMethod(retryTimer, "timeout");
    EXPECT_EQ(log.last(), "tap created (key=f13)");
    EXPECT_FALSE(manager.isRetrying());

    // The chosen key changes: the grab moves with it.
    manager.setWatchedKey(HotkeyChoice::f16);
    keyboard->tap(Keycodes::f13);
    keyboard->tap(Keycodes::f16);
    ASSERT_TRUE(test::runEventLoopUntil([&] { return downs == 1; }, 5s));
    const auto keys = keysUntilMarker(*fixture);
    EXPECT_EQ(pressesOf(keys, Keycodes::f13), (std::vector{true, false}));
    EXPECT_TRUE(pressesOf(keys, Keycodes::f16).empty());
    // Asked again after the marker, when a late press from F13 would have been counted too.
    EXPECT_EQ(downs, 1);
}

TEST(X11KeyTapFailureTest, WithoutAUsableServerTheTapSaysWhyAndTheManagerRetries) {
    // XInput 2 sends its events as generic events, so a server without this extension runs but
    // cannot serve the tap.
    PrivateXServer withoutGenericEvents({"-extension", "Generic Event Extension"});
    if (withoutGenericEvents.display.isEmpty()) GTEST_SKIP() << "Xvfb did not start";
    struct Case {
        const char* name;
        QByteArray display;
        bool wayland;
        QString reason;
    };
    // The last two cases share one server and differ only in the flag: for a Wayland session that
    // reason comes first, even though the server lacks XInput events too.
    const Case cases[] = {
        {"no display", ":65000", false, "cannot open the X display :65000"},
        {"no XInput2 events", withoutGenericEvents.display, false, "the X server has no XInput 2.1"},
        {"Wayland session", withoutGenericEvents.display, true,
         "Wayland session: the dictation key needs an X11 session"},
    };
    for (const Case& c : cases) {
        X11KeyTap tap(c.display, c.wayland);
        EXPECT_EQ(tap.watch(HotkeyChoice::f13), c.reason) << c.name;

        QStringList log;
        HotkeyManager manager(tap, [&](const QString& line) { log << line; });
        manager.start();
        // A second failed attempt; the single log line expected below shows that it stays silent.
        QMetaObject::invokeMethod(manager.findChild<QTimer*>(), "timeout");
        EXPECT_TRUE(manager.isRetrying()) << c.name;
        EXPECT_EQ(log, QStringList{"tap create failed (" + c.reason + ") — retrying every 2 s"}) << c.name;
    }
}

} // namespace
} // namespace lark
