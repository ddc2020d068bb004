#include "platform/linux/atspi/AtspiAccessibility.h"
#include "tests/support/PrivateXServer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

// Desktop benchmarks run as a GUI application on an X display of their own, so the clipboard is the
// display's; without Xvfb they run on the offscreen platform and skip what needs the display.
int main(int argc, char** argv) {
    // The display outlives the benchmarks' shared fixtures, which end after main. It is the first free one
    // of :90 to :99, so a run's display is known before it starts (to watch it, or to find what a stopped
    // run left behind) and stays clear of the session's and the tests' displays, which take the lowest
    // free numbers.
    static lark::test::PrivateXServer server({90, 99});
    if (server.isRunning()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Whatever session the benchmarks were started from, their desktop is that display's.
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", "x11");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    lark::AtspiAccessibility::keepGlibOffTheMainThread();
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
