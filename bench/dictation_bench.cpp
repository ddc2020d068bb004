// The dictation road's own pace. Key press to capture running: from a press of Right Ctrl, injected
// through XTest, through the real key tap and the controller to the recorder running on the sound
// server (goal: at most 20 ms). Needs an X display and a sound server: scripts/bench provides both.
#include "app/controller/AppState.h"
#include "app/platform/QtTimers.h"
#include "bench/support/QuietServices.h"
#include "kit/keys/Keychain.h"
#include "kit/platform/MicrophoneAccess.h"
#include "platform/linux/pulse/PulseAudioEngine.h"
#include "platform/linux/x11/X11KeyTap.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace lark::bench;
using Clock = std::chrono::steady_clock;

constexpr unsigned rightControlKeycode = 105;

QByteArray benchDisplay() {
    for (const char* variable : {"WORDLARK_TEST_DISPLAY", "DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return {};
}

// Runs the event loop until `done` holds; false when it did not within 5 s.
bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void BM_KeyPressToCaptureRunning(benchmark::State& state) {
    const QByteArray display = benchDisplay();
    lark::PulseAudioEngineFactory audio;
    try {
        audio.makeEngine();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    QTemporaryDir folder;
    lark::Defaults defaults(folder.filePath("defaults.json"));
    defaults.setBoolean("lark.onboarded", true);
    defaults.setString("lark.hotkey", "rightControl");
    defaults.setBoolean("lark.doubleTap", false); // every tap is discarded alike
    MemoryCloudStore cloud;
    MemorySecretStore secrets;
    lark::Keychain keychain(secrets);
    lark::GrantedMicrophoneAccess microphone;
    NoLoginItem loginItem;
    Trusted accessibility;
    StillWorkspace workspace;
    Online network;
    Taskbar taskbar;
    lark::MainWindowModel mainWindow(defaults);
    NoWindows windows;
    lark::QtTimers timers;
    lark::X11KeyTap keyTap(display, false);
    NoInsertion insertion;
    lark::AppState app(lark::AppState::Services{
        .defaults = defaults,
        .cloud = cloud,
        .keychain = keychain,
        .audioEngines = audio,
        .microphone = microphone,
        .loginItem = loginItem,
        .accessibility = accessibility,
        .workspace = workspace,
        .network = network,
        .taskbar = taskbar,
        .mainWindow = mainWindow,
        .windows = windows,
        .timers = timers,
        .keyTap = keyTap,
        .insertion = insertion,
        .editWatch = insertion,
        .libraryFolder = folder.filePath("library"),
        .log = [](const QString&) {},
    });
    app.start();
    if (!app.hotkey().isTapActive()) {
        state.SkipWithError("the key tap cannot watch Right Ctrl on this display");
        return;
    }
    Display* injector = XOpenDisplay(display.constData());
    if (!injector) {
        state.SkipWithError("cannot open the X display");
        return;
    }

    std::optional<Clock::time_point> recording, firstBlock;
    QObject::connect(&app, &lark::AppState::dictationChanged, [&] {
        if (app.dictation().isRecording()) recording = Clock::now();
    });
    QObject::connect(&app.recorder(), &lark::AudioRecorder::levelsChanged, [&] {
        if (!firstBlock) firstBlock = Clock::now();
    });
    double firstBlockSeconds = 0;
    for (auto _ : state) {
        recording.reset();
        firstBlock.reset();
        const Clock::time_point sent = Clock::now();
        XTestFakeKeyEvent(injector, rightControlKeycode, True, 0);
        XFlush(injector);
        if (!waitUntil([&] { return recording.has_value(); })) {
            state.SkipWithError("the press did not start a recording");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*recording - sent).count());
        waitUntil([&] { return firstBlock.has_value(); });
        if (firstBlock) firstBlockSeconds += std::chrono::duration<double>(*firstBlock - sent).count();
        XTestFakeKeyEvent(injector, rightControlKeycode, False, 0);
        XFlush(injector);
        waitUntil([&] { return app.dictation() == lark::DictationState::idle(); });
    }
    // For the record: when the first block of sound reached the recorder (the sound server delivers
    // in blocks of about 43 ms).
    state.counters["first_block_ms"] =
        benchmark::Counter(firstBlockSeconds * 1000, benchmark::Counter::kAvgIterations);
    XCloseDisplay(injector);
}
BENCHMARK(BM_KeyPressToCaptureRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
