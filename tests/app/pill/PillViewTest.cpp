/*
 * Drives a real pill widget with synthetic events and checks what it shows, what it calls and what
 * it repaints. The fixture builds an AppState from the harness and gives the view two actions that
 * only count, as does the refresh hook. A test sets the state through show(), sends mouse, enter
 * or leave events, and reads the counters and the state back. Levels reach the waveform through
 * the recorder, which must have been started first and needs the event loop to run.
 */
#include "app/pill/PillView.h"

#include "app/controller/AppState.h"
#include "app/pill/WaveformView.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace lark {
namespace {

using namespace std::chrono_literals;

// sendEvent() delivers at once, so the effects can be checked as soon as this returns. The button
// state is left while pressing and none on release, as it describes the buttons after the event.
void click(QWidget& widget, QPoint at) {
    const QPointF global = widget.mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

// The paint regions a widget receives.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // The type is tested first, which makes the static_cast valid.
        if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the event go on to the widget, so watching does not stop the
        // painting.
        return false;
    }
    QList<QRegion> regions;
};

class PillViewTest : public ::testing::Test {
protected:
    // The hook is set before make() builds the state, and the view comes last because it needs
    // that state.
    PillViewTest() {
        harness.seams.refreshPill = [this] { ++refreshes; };
        harness.make();
        view = std::make_unique<PillView>(state(), PillActions{[this] { ++starts; }, [this] { ++finishes; }});
    }
    // Members end in reverse order, which would end the counters before the view whose actions
    // write to them. Resetting here ends the view while the counters and the state still exist.
    ~PillViewTest() override { view.reset(); }

    AppState& state() { return *harness.state; }

    // The state as the pill shows it, the pill at its size for it (as the controller sizes it).
    void show(DictationState dictation, bool status, bool hovered) {
        state().setDictation(dictation);
        state().setStatusMessage(status ? std::optional<QString>(QStringLiteral("Heard nothing"))
                                        : std::nullopt);
        state().setPillHovered(hovered);
        // The size comes last, as content() follows from the state set above. The gear strip is
        // computed from the view's size, so clicks would miss with an old one.
        view->resize(PillGeometry::pillSize(view->content()));
    }

    // Levels of one block per value: a constant signal of that loudness, as the recorder measures it.
    void deliverLevels(const QList<float>& levels) {
        // A level of 0.5 is sent as 2048 samples of about 0.083.
        for (float level : levels)
            harness.engines.deliver({std::vector<float>(2048, level / 6)});
        // The levels arrive through the event loop. A failed ASSERT leaves only this helper, and
        // the calling test goes on.
        ASSERT_TRUE(
            test::runEventLoopUntil([&] { return state().recorder().levels().size() >= levels.size(); }, 5s));
    }

    // The fake microphone runs once the recorder's start has been answered.
    void startRecorder() {
        state().recorder().start();
        ASSERT_TRUE(test::runEventLoopUntil([&] { return state().recorder().isRecording(); }, 5s));
    }

    test::AppStateHarness harness;
    std::unique_ptr<PillView> view;
    int refreshes = 0;
    int starts = 0;
    int finishes = 0;
};

TEST_F(PillViewTest, ShowsAndActsByState) {
    const DictationState idle = DictationState::idle();
    struct Case {
        const char* name;
        DictationState dictation;
        bool status;
        bool hovered;
        // Where the click goes: the middle of the gear strip, or else the middle of the pill. The
        // status row clicks the strip too and expects nothing, since a status shows in its place.
        bool onGear;
        PillContent content;
        int starts;
        int finishes;
        bool expanded;
    };
    const Case cases[] = {
        {"idle starts hands-free", idle, false, false, false, PillContent::idle, 1, 0, false},
        {"hovered starts hands-free", idle, false, true, false, PillContent::idleHovered, 1, 0, false},
        {"gear opens the card and starts nothing", idle, false, true, true, PillContent::idleHovered, 0, 0,
         true},
        {"transcribing does nothing", DictationState::transcribing(), false, true, false,
         PillContent::transcribing, 0, 0, false},
        {"held recording finishes", DictationState::recording(false), false, false, false,
         PillContent::recording, 0, 1, false},
        {"hands-free recording finishes", DictationState::recording(true), false, true, false,
         PillContent::recording, 0, 1, false},
        {"status does nothing", idle, true, true, true, PillContent::status, 0, 0, false},
        {"status over a recording does nothing", DictationState::recording(true), true, false, false,
         PillContent::status, 0, 0, false},
    };
    for (const Case& c : cases) {
        // All rows share one fixture, so the counters and the opened card of an earlier row are
        // cleared first.
        starts = finishes = 0;
        state().setPillExpanded(false);
        show(c.dictation, c.status, c.hovered);
        EXPECT_EQ(view->content(), c.content) << c.name;
        // The view itself is not shown in this test, so isVisible() would be false for the
        // waveform in every state; isHidden() tells whether it was hidden itself.
        EXPECT_EQ(!view->waveform().isHidden(), c.content == PillContent::recording) << c.name;
        const QPoint at = c.onGear ? PillView::gearStrip(view->size()).center() : view->rect().center();
        click(*view, at);
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(finishes, c.finishes) << c.name;
        EXPECT_EQ(state().pillExpanded(), c.expanded) << c.name;
    }
}

// The gear toggles: the same click that opens a closed card closes an open one, and no dictation
// starts either way.
TEST_F(PillViewTest, TheGearClosesAnOpenCard) {
    show(DictationState::idle(), false, true);
    state().setPillExpanded(true);
    click(*view, PillView::gearStrip(view->size()).center());
    EXPECT_FALSE(state().pillExpanded());
    EXPECT_EQ(starts, 0);
}

// The idle pill is 64 by 12, so (5, 5) is inside and (5, 80) well below it. The release still goes
// to the view, which has to check its position.
TEST_F(PillViewTest, APressThatEndsOutsideThePillIsNoClick) {
    show(DictationState::idle(), false, false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 80), QPointF(5, 80), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &release);
    EXPECT_EQ(starts, 0);
}

TEST_F(PillViewTest, ThePointerOverThePillIsHoverAndRefreshesIt) {
    show(DictationState::idle(), false, false);
    // Counting starts here, so that refreshes caused by the setup do not matter.
    refreshes = 0;
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(state().pillHovered());
    // The enter event sets the hover flag in the state, and content() changes with it.
    EXPECT_EQ(view->content(), PillContent::idleHovered);
    EXPECT_EQ(refreshes, 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(state().pillHovered());
    EXPECT_EQ(refreshes, 2);
}

TEST_F(PillViewTest, ANewLevelRepaintsOnlyTheWaveform) {
    startRecorder();
    show(DictationState::recording(false), false, false);
    view->show();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return view->isVisible(); }, 5s));
    // The first paints cover the whole pill; they are worked off before the logs are attached, or
    // they would count as repaints beyond the waveform.
    QCoreApplication::processEvents();
    PaintLog pill(*view);
    PaintLog waveform(view->waveform());

    deliverLevels({0.5f});
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !waveform.regions.isEmpty(); }, 5s));
    // Geometry is in the pill's coordinates, the same as the regions logged for the pill.
    const QRect waveformArea = view->waveform().geometry();
    // The pill may get paint events for the area under the waveform, or none at all; what fails is
    // a region reaching outside it.
    for (const QRegion& region : pill.regions)
        EXPECT_TRUE(QRegion(waveformArea).contains(region.boundingRect()))
            << "pill repainted beyond the waveform";
    state().recorder().stop();
}

TEST_F(PillViewTest, ScreenshotsOfEveryState) {
    startRecorder();
    QList<float> levels;
    // The levels swing between 0.05 and 0.95, and 30 of them are more than the 24 bars, so the
    // recording pictures show a full waveform.
    for (int i = 0; i < 30; ++i)
        levels << float(0.5 + 0.45 * std::sin(i * 0.7));
    deliverLevels(levels);

    struct Shot {
        const char* name;
        DictationState dictation;
        bool status;
        bool hovered;
    };
    const Shot shots[] = {
        {"pill-idle", DictationState::idle(), false, false},
        {"pill-idle-hovered", DictationState::idle(), false, true},
        {"pill-transcribing", DictationState::transcribing(), false, false},
        {"pill-recording", DictationState::recording(false), false, false},
        {"pill-recording-hands-free", DictationState::recording(true), false, false},
        {"pill-status", DictationState::idle(), true, false},
    };
    for (const Shot& shot : shots) {
        show(shot.dictation, shot.status, shot.hovered);
        EXPECT_TRUE(test::saveScreenshot(*view, QString::fromUtf8(shot.name))) << shot.name;
    }
    // A long line from a provider is cut to the pill, whatever it holds.
    show(DictationState::idle(), false, false);
    // The text has markup, a line break and joined emoji, which must all come out as one plain
    // line.
    state().setStatusMessage(QStringLiteral(
        "Groq said: <b>rate limit</b>\nexceeded for model whisper-large-v3 in "
        "organization org_123 on tokens per minute 👩‍👩‍👧‍👦👩‍👩‍👧‍👦"));
    // The message turned the content from idle to status after show() had sized the view, so it is
    // sized again.
    view->resize(PillGeometry::pillSize(view->content()));
    EXPECT_TRUE(test::saveScreenshot(*view, QStringLiteral("pill-status-long")));
    state().recorder().stop();
}

} // namespace
} // namespace lark
