// How long the keyboard waits on Wordlark: from a press of the grabbed dictation key, injected through
// XTest, to the tap's answer that lets the keyboard go on (XAllowEvents, flushed). Needs an X display:
// WORDLARK_TEST_DISPLAY (scripts/bench starts a virtual one) or DISPLAY.
#include "platform/linux/x11/X11KeyTap.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned f13Keycode = 191;

QByteArray benchDisplay() {
    for (const char* variable : {"WORDLARK_TEST_DISPLAY", "DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

void waitUntil(const bool& done) {
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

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

} // namespace
