/*
 * Checks where the pill and its card stand, when the card shows, and that neither takes the
 * keyboard focus. The first fixture runs a PillController in the test process with a fake desktop,
 * and changes the state or the desktop before reading widget geometry and masks. The second starts
 * a host program on an X display and sends it commands as lines of text; the host answers and
 * reports events the same way. There an X probe reads size, stacking and focus from the server, so
 * the tests wait for the server to catch up instead of reading once.
 */
#include "app/pill/PillController.h"

#include "app/controller/AppState.h"
#include "app/pill/PillCardView.h"
#include "app/pill/PillView.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/FakeDesktopStacking.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/X11Fixture.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace lark {
namespace {

// The pill on the offscreen platform's one screen, refreshed by the state as the application wires it.
class PillControllerTest : public ::testing::Test {
protected:
    // Wires the two seams, builds the state and then creates the pill. refreshPill is how a state
    // change reaches the controller, so tests need to call update() only after changes that do not
    // refresh by themselves, such as setDictation().
    PillControllerTest() {
        harness.seams.createPill = [this](AppState& state) {
            PillActions actions;
            actions.startHandsFree = [this] { ++starts; };
            controller = std::make_unique<PillController>(state, actions, harness.windows, desktop);
            controller->update();
            controller->show();
        };
        harness.seams.refreshPill = [this] {
            // There is no controller before createPill has run or after a test has reset it.
            if (controller) controller->update();
        };
        harness.make();
        // state().start() would call this seam itself, as the start-up test shows; the other tests
        // do without a start and create the pill here.
        harness.seams.createPill(state());
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The middle of the screen is clear of the pill, which stands at the top or bottom edge,
        // so the real pointer does not hover it.
        QCursor::setPos(screen.center());
    }
    // The controller is destroyed while the state, the windows and the desktop it was given still
    // exist.
    ~PillControllerTest() override { controller.reset(); }

    AppState& state() { return *harness.state; }
    PillView& pill() { return controller->pill(); }
    // The card is null until it is first opened and is afterwards hidden, not deleted, so both
    // checks are needed.
    bool cardShown() { return controller->card() && controller->card()->isVisible(); }

    // Where the pill of `size` stands: centred, 6 below the top or 16 above the bottom.
    QRect expectedPill(QSize size, PillPosition position) const {
        // On a screen at 0,0 of 800 by 600, a 200 by 40 pill has x = (800 - 200) / 2 = 300, and y
        // = 6 at the top or 600 - 16 - 40 = 544 at the bottom.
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
    // Drops the controller made by the fixture, so the one found below can only come from start().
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
    // Both kinds of recording have the same size. The last row keeps the transcribing state and
    // adds a message, which shows that a status line decides the size over the dictation: 340 by
    // 40 instead of 150 by 32.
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
    // QRect::right() is the last column inside the pill, so 1 leads to the first column outside
    // and 8 is the gap. A pill at x = 352 that is 96 wide has right() = 447, which puts the card
    // at 456.
    EXPECT_EQ(controller->card()->geometry(), QRect(pillFrame.right() + 1 + 8, pillFrame.top(), 260, 150));

    state().setPillExpanded(false);
    EXPECT_FALSE(cardShown());
    // The card is kept for the next time.
    EXPECT_NE(controller->card(), nullptr);
}

TEST_F(PillControllerTest, ARecordingHidesTheCardAndItsEndBringsItBack) {
    state().setPillExpanded(true);
    ASSERT_TRUE(cardShown());
    // The expanded flag stays set during the recording; only the visibility changes. That is why
    // the card returns below without being opened again.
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
    // The click sets the "Copied" status, which widens the pill and hides the card with no
    // update() from the test.
    controller->card()->copyButton().click();
    EXPECT_FALSE(cardShown());
    EXPECT_EQ(pill().geometry().size(), QSize(340, 40));
    // 3.9 and then 0.1 seconds close in on the limit from both sides: the message still stands
    // just before 4 seconds and is gone at 4.
    harness.timers.advance(3.9);
    EXPECT_FALSE(cardShown());
    harness.timers.advance(0.1);
    EXPECT_EQ(state().statusMessage(), std::nullopt);
    EXPECT_TRUE(cardShown());
    EXPECT_EQ(pill().geometry().size(), QSize(64, 12));
}

TEST_F(PillControllerTest, ASwitchOfDesktopPlacesThePillAgain) {
    state().setDictation(DictationState::recording(false)); // without a refresh
    // The old size proves that the change has not reached the pill yet, so the new geometry below
    // is the work of the desktop signal.
    EXPECT_EQ(pill().geometry().size(), QSize(64, 12));
    emit desktop.currentDesktopChanged();
    EXPECT_EQ(pill().geometry(), expectedPill({200, 40}, PillPosition::top));
}

TEST_F(PillControllerTest, WithoutACompositorThePillIsCutToItsOutline) {
    // The card is opened first so that the loss of the compositor has to cut both windows. An
    // empty mask means that a widget is not cut at all.
    state().setPillExpanded(true);
    EXPECT_TRUE(pill().mask().isEmpty());
    desktop.setCompositing(false);
    EXPECT_FALSE(pill().mask().isEmpty());
    // The corners of the capsule are cut away, its middle is kept.
    EXPECT_FALSE(pill().mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(pill().mask().contains(pill().rect().center()));
    EXPECT_FALSE(controller->card()->mask().contains(QPoint(1, 1)));
    // The middle of the 260 by 150 card.
    EXPECT_TRUE(controller->card()->mask().contains(QPoint(130, 75)));
    // The cut follows the pill's size.
    state().setPillHovered(true);
    // A mask left from the smaller pill would cut off the part gained by hovering.
    EXPECT_EQ(pill().mask().boundingRect(), pill().rect());
    desktop.setCompositing(true);
    EXPECT_TRUE(pill().mask().isEmpty());
    EXPECT_TRUE(controller->card()->mask().isEmpty());
}

// The pill of another process on the test's X display, where no window manager runs: the test plays
// it, naming the active window and giving it the focus as one would.
class X11PillControllerTest : public ::testing::Test {
protected:
    // The fixture window is active before the host starts, so the first showing of the pill
    // already has a focus it could steal. The pointer waits in the corner, where it does not hover
    // the pill and change its idle size.
    void SetUp() override {
        const auto name = test::testDisplay();
        if (!name) GTEST_SKIP() << "scripts/test provides the virtual display";
        display = *name;
        ASSERT_TRUE(test::canOpenDisplay(display)) << "no X server answers on " << display.toStdString();
        probe.emplace(display);
        probe->movePointer({0, 0});
        fixture.emplace(display, "Fixture");
        fixture->activate();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the host gets these values; the test process keeps its own environment and
        // platform.
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(LARK_PILL_HOST), {});
        ASSERT_TRUE(host.waitForStarted(10000));
        // The line is "ready" and the pill's window id, hence two words. It can arrive before the
        // server has mapped the window, so the fixture also waits for the pill to be viewable.
        const QStringList ready = waitForLine("ready ");
        ASSERT_EQ(ready.size(), 2) << "the pill host did not start";
        pill = ready[1].toULong();
        ASSERT_TRUE(waitUntil([&] { return viewable(pill); })) << "the pill never showed";
    }

    // Runs even when SetUp skipped or failed, so the probe may be empty and the host may never
    // have started. The pointer and the current desktop belong to the X server and outlast the
    // test, so they are put back for the next one.
    void TearDown() override {
        if (probe) {
            probe->movePointer({0, 0});
            probe->publishCurrentDesktop(0);
        }
        if (host.state() != QProcess::NotRunning) {
            // The end of its input ends the host, which must leave cleanly.
            host.closeWriteChannel();
            const bool ended = host.waitForFinished(10000);
            if (!ended) host.kill();
            // Waits for a killed host to be gone before its exit status is read; after a normal
            // end it returns at once.
            host.waitForFinished(10000);
            EXPECT_TRUE(ended);
            EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(host.exitCode(), 0);
        }
    }

    // The words of the host's next line that starts with `prefix` (earlier lines are passed over);
    // empty when none came in time.
    QStringList waitForLine(const QByteArray& prefix) {
        // One deadline covers the whole search, however many other lines arrive. Lines passed over
        // are lost, so callers must wait for lines in the order the host writes them. Buffered
        // lines are read before the check for an ended host, so its last words still count.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            while (host.canReadLine()) {
                const QByteArray line = host.readLine().trimmed();
                if (line.startsWith(prefix)) return QString::fromUtf8(line).split(QLatin1Char(' '));
            }
            if (host.state() == QProcess::NotRunning) break;
            host.waitForReadyRead(50);
        }
        return {};
    }

    // Sends a command; the card's window, 0 while it is not shown.
    unsigned long send(const QByteArray& command) {
        host.write(command + '\n');
        const QStringList ok = waitForLine("ok ");
        EXPECT_EQ(ok.size(), 3) << "no answer to " << command.toStdString();
        return ok.size() == 3 ? ok[2].toULong() : 0;
    }

    // Waits for the X server to show what the host has done.
    bool waitUntil(const std::function<bool()>& done) {
        // Waiting on the host's output serves as the pause between checks. It only buffers what
        // arrives, so those lines are still there for waitForLine().
        const QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            host.waitForReadyRead(10);
        }
        return true;
    }

    // A window the probe has no state for counts as not viewable, and frame() gives an empty
    // rectangle for it.
    bool viewable(unsigned long window) {
        const auto state = probe->windowState(window);
        return state && state->viewable;
    }
    QRect frame(unsigned long window) {
        const auto state = probe->windowState(window);
        return state ? state->frame : QRect();
    }
    // The fixture still has the focus and is still the active window.
    void expectFocusKept(const char* after) {
        // The input focus and the active window are separate facts in X, so taking either one has
        // to fail.
        EXPECT_EQ(probe->focusedWindow(), fixture->window()) << after;
        EXPECT_EQ(probe->activeWindow(), fixture->window()) << after;
    }

    QByteArray display;
    std::optional<test::X11DesktopProbe> probe;
    std::optional<test::X11FixtureWindow> fixture;
    QProcess host;
    // The pill's X window id, 0 until the host's ready line has been read.
    unsigned long pill = 0;
};

TEST_F(X11PillControllerTest, NeverTakesTheFocusAndStaysOnTop) {
    // An override-redirect window is left alone by window managers, which therefore neither place
    // it nor hand it the focus.
    EXPECT_TRUE(probe->windowState(pill)->overrideRedirect);
    EXPECT_EQ(frame(pill).size(), QSize(64, 12));
    EXPECT_TRUE(probe->isAbove(pill, fixture->window()));
    expectFocusKept("showing the pill");

    const std::pair<const char*, QSize> states[] = {
        {"recording", {200, 40}},
        {"hands-free", {200, 40}},
        {"transcribing", {150, 32}},
        {"idle", {64, 12}},
    };
    for (const auto& [command, size] : states) {
        send(command);
        // The host's answer may come before the server shows the new size, so the size is waited
        // for.
        EXPECT_TRUE(waitUntil([&] { return frame(pill).size() == size; })) << command;
        expectFocusKept(command);
    }

    const unsigned long card = send("open");
    ASSERT_NE(card, 0u);
    ASSERT_TRUE(waitUntil([&] { return viewable(card); }));
    EXPECT_TRUE(probe->windowState(card)->overrideRedirect);
    EXPECT_TRUE(probe->isAbove(card, fixture->window()));
    expectFocusKept("opening the card");

    // The window manager raises the window it activates; the pill and its card rise above it again.
    fixture->raise();
    // Makes sure the pill really is covered first; otherwise the wait below could pass without the
    // host raising anything.
    ASSERT_TRUE(probe->isAbove(fixture->window(), pill));
    fixture->activate();
    EXPECT_TRUE(waitUntil([&] {
        return probe->isAbove(pill, fixture->window()) && probe->isAbove(card, fixture->window());
    })) << "not raised after an activation";

    // A switch of desktops does the same.
    fixture->raise();
    ASSERT_TRUE(probe->isAbove(fixture->window(), pill));
    // Announces desktop 1; TearDown goes back to 0.
    probe->publishCurrentDesktop(1);
    EXPECT_TRUE(waitUntil([&] {
        return probe->isAbove(pill, fixture->window()) && probe->isAbove(card, fixture->window());
    })) << "not raised after a desktop switch";
    expectFocusKept("raising");

    // A status line hides the card.
    EXPECT_EQ(send("status Heard nothing"), 0u);
    EXPECT_TRUE(waitUntil([&] { return frame(pill).size() == QSize(340, 40) && !viewable(card); }));
    expectFocusKept("a status line");
}

TEST_F(X11PillControllerTest, ClicksOnThePillAndItsCardLeaveTheFocusWhereItWas) {
    // At the bottom, away from another program's pill at the top.
    send("bottom");
    ASSERT_TRUE(waitUntil([&] { return frame(pill).y() > 300; }));
    const QRect idle = frame(pill);

    // The pointer over the pill grows it.
    probe->movePointer(idle.center());
    ASSERT_TRUE(waitUntil([&] { return frame(pill).size() == QSize(96, 20); })) << "no hover";
    const QRect hovered = frame(pill);
    // The hovered pill has two click areas. With its left edge at x = 0 and a width of 96, this
    // click lands at 30 and starts a dictation, while the gear is clicked at 95 - 12 = 83.
    probe->click(QPoint(hovered.x() + 30, hovered.center().y()));
    EXPECT_FALSE(waitForLine("start").isEmpty()) << "the click did not start a dictation";
    expectFocusKept("a click on the pill");

    // The gear opens the card; a tone button takes the click, not the focus.
    probe->click(QPoint(hovered.right() - 12, hovered.center().y()));
    ASSERT_FALSE(waitForLine("expanded 1").isEmpty()) << "the gear did not open the card";
    // The host reports the tone button's place on the screen as "casual x y", after the line about
    // expanding, so the two are awaited in that order.
    const QStringList casual = waitForLine("casual ");
    ASSERT_EQ(casual.size(), 3);
    const QPoint button(casual[1].toInt(), casual[2].toInt());
    const unsigned long card = send("windows");
    ASSERT_NE(card, 0u);
    // Until the card is mapped and covers this point, a click there would go to whatever lies
    // below.
    ASSERT_TRUE(waitUntil([&] { return viewable(card) && frame(card).contains(button); }));
    probe->click(button);
    EXPECT_FALSE(waitForLine("tone casual").isEmpty()) << "the tone button did not take the click";
    expectFocusKept("a click on the card");
}

} // namespace
} // namespace lark
