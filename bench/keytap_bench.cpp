// How long the keyboard waits on Wordlark after a press of the grabbed dictation key, injected through
// XTest. Needs an X display: WORDLARK_TEST_DISPLAY (scripts/bench starts a virtual one) or DISPLAY.
#include "platform/linux/x11/X11KeyTap.h"

#include "tests/support/X11Fixture.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray benchDisplay() {
    for (const char* variable : {"WORDLARK_TEST_DISPLAY", "DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

void waitUntil(const bool& done) {
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The tap watching F13; false, with the benchmark skipped, when it cannot.
bool watchF13(lark::X11KeyTap& tap, benchmark::State& state) {
    if (const auto failure = tap.watch(lark::HotkeyChoice::f13)) {
        state.SkipWithError(failure->toStdString().c_str());
        return false;
    }
    return true;
}

// From the press to the handler's follow-up on an idle main thread.
void BM_KeyPressToAllowEvents(benchmark::State& state) {
    const QByteArray display = benchDisplay();
    lark::X11KeyTap tap(display, false);
    if (!watchF13(tap, state)) return;
    lark::test::X11TestKeyboard keyboard(display);
    std::optional<Clock::time_point> answered;
    bool pressed = false, released = false;
    tap.setHandler([&](const lark::KeyEvent& event) {
        return lark::KeyResponse{true, [&, kind = event.kind] {
                                     if (kind == lark::KeyEvent::Kind::press) {
                                         answered = Clock::now();
                                         pressed = true;
                                     }
                                     if (kind == lark::KeyEvent::Kind::release) released = true;
                                 }};
    });
    for (auto _ : state) {
        pressed = released = false;
        const Clock::time_point sent = Clock::now();
        keyboard.press(lark::test::Keycodes::f13);
        waitUntil(pressed);
        state.SetIterationTime(std::chrono::duration<double>(*answered - sent).count());
        keyboard.release(lark::test::Keycodes::f13);
        waitUntil(released);
    }
}
BENCHMARK(BM_KeyPressToAllowEvents)->UseManualTime()->Unit(benchmark::kMicrosecond);

// From a tap of the key to a key typed right after it reaching the application in front, which the
// server holds back until the tap has answered the grab; the application reads its keys on a thread of
// its own. Argument 1: the main thread is busy for a second meanwhile; 0: it waits for events.
void BM_GrabAnswered(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    const QByteArray display = benchDisplay();
    lark::X11KeyTap tap(display, false);
    if (!watchF13(tap, state)) return;
    lark::test::X11TestKeyboard keyboard(display);
    lark::test::X11FixtureWindow application(display, "Wordlark-bench");
    application.activate();
    bool released = false;
    tap.setHandler([&](const lark::KeyEvent& event) {
        if (event.kind == lark::KeyEvent::Kind::release) released = true;
        return lark::KeyResponse{true, {}};
    });
    for (auto _ : state) {
        released = false;
        application.takeKeys();
        const Clock::time_point sent = Clock::now();
        keyboard.tap(lark::test::Keycodes::f13);
        keyboard.tap(lark::test::Keycodes::letterA);
        std::optional<Clock::time_point> arrived;
        std::thread reader([&] {
            const Clock::time_point deadline = sent + std::chrono::seconds(1);
            while (!arrived && Clock::now() < deadline)
                for (const auto& key : application.takeKeys())
                    if (key.keycode == lark::test::Keycodes::letterA && key.press) arrived = Clock::now();
        });
        const Clock::time_point busyUntil = sent + std::chrono::seconds(1);
        while (busy && Clock::now() < busyUntil) {
        }
        if (!busy) waitUntil(released);
        reader.join();
        if (!arrived) {
            state.SkipWithError("the keyboard stayed frozen for a second");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*arrived - sent).count());
        waitUntil(released);
    }
}
BENCHMARK(BM_GrabAnswered)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

} // namespace
