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

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned f13Keycode = 191;
constexpr unsigned letterAKeycode = 38;

QByteArray benchDisplay() {
    for (const char* variable : {"WORDLARK_TEST_DISPLAY", "DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

void waitUntil(const bool& done) {
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// From the press to the handler's follow-up on an idle main thread.
void BM_KeyPressToAllowEvents(benchmark::State& state) {
    const QByteArray display = benchDisplay();
    lark::X11KeyTap tap(display, false);
    if (const auto failure = tap.watch(lark::HotkeyChoice::f13)) {
        state.SkipWithError(failure->toStdString().c_str());
        return;
    }
    Display* injector = XOpenDisplay(display.constData());
    if (!injector) {
        state.SkipWithError("cannot open the X display");
        return;
    }
    std::optional<Clock::time_point> answered;
    bool pressed = false, released = false;
    tap.setHandler([&](const lark::KeyEvent& event) {
        // The follow-up runs right after XAllowEvents and the flush.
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
        XTestFakeKeyEvent(injector, f13Keycode, True, 0);
        XFlush(injector);
        waitUntil(pressed);
        state.SetIterationTime(std::chrono::duration<double>(*answered - sent).count());
        XTestFakeKeyEvent(injector, f13Keycode, False, 0);
        XFlush(injector);
        waitUntil(released);
    }
    XCloseDisplay(injector);
}
BENCHMARK(BM_KeyPressToAllowEvents)->UseManualTime()->Unit(benchmark::kMicrosecond);

// While the main thread is busy for a second: from a tap of the key to a key typed right after it
// reaching the application in front, which the server holds back until the tap has answered the grab.
// The application reads its keys on a thread of its own.
void BM_GrabAnsweredWhileTheMainThreadIsBusy(benchmark::State& state) {
    const QByteArray display = benchDisplay();
    lark::X11KeyTap tap(display, false);
    if (const auto failure = tap.watch(lark::HotkeyChoice::f13)) {
        state.SkipWithError(failure->toStdString().c_str());
        return;
    }
    Display* injector = XOpenDisplay(display.constData());
    if (!injector) {
        state.SkipWithError("cannot open the X display");
        return;
    }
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
        XTestFakeKeyEvent(injector, f13Keycode, True, 0);
        XTestFakeKeyEvent(injector, f13Keycode, False, 0);
        XTestFakeKeyEvent(injector, letterAKeycode, True, 0);
        XTestFakeKeyEvent(injector, letterAKeycode, False, 0);
        XFlush(injector);
        std::optional<Clock::time_point> arrived;
        std::thread reader([&] {
            const Clock::time_point deadline = sent + std::chrono::seconds(1);
            while (!arrived && Clock::now() < deadline)
                for (const auto& key : application.takeKeys())
                    if (key.keycode == int(letterAKeycode) && key.press) arrived = Clock::now();
        });
        const Clock::time_point busyUntil = sent + std::chrono::seconds(1);
        while (Clock::now() < busyUntil) {
        }
        reader.join();
        if (!arrived) {
            state.SkipWithError("the keyboard stayed frozen for a second");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*arrived - sent).count());
        waitUntil(released);
    }
    XCloseDisplay(injector);
}
BENCHMARK(BM_GrabAnsweredWhileTheMainThreadIsBusy)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);

} // namespace
