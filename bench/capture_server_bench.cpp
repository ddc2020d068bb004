// The dictation key while the sound server is missing, silent or stopped, on the desktop's real
// services (the sound server through libpulse).
// - Key press with no sound server, and with one that takes the connection and never answers: the
//   main thread's time for the press (goal: at most 5 ms), when the user is told on the status line
//   (goal: within 2 s) and the main thread's longest stall meanwhile.
// - Key release with the sound server stopped (SIGSTOP) in the middle of the take: the main thread's
//   time for the release (goal: at most 5 ms), when the take is handed on, and how much of the audio
//   that reached the recorder is missing from the take (goal: none).
// - A 10 s take from the sound server: the process's processor time while recording, as a share of
//   the wall time (goal: at most 2 %), and how often its threads went to sleep (each a wake-up) per
//   minute, beside the capture's blocks; the label names the threads that woke most.
// A sound server of the benchmark's own, as scripts/test starts one; a display of its own.
#include "app/LinuxServices.h"
#include "bench/support/Heartbeat.h"
#include "bench/support/QuietServices.h"
#include "bench/support/WaitUntil.h"
#include "platform/linux/pulse/PulseAudioEngine.h"
#include "tests/support/CountingAudioEngines.h"
#include "tests/support/PrivateSoundServer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <sys/resource.h>

namespace {

using namespace lark::bench;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

using lark::bench::waitUntil;

using lark::test::ScopedSoundServer;

// The application state on the desktop's services in a folder of its own, with the given sound
// server's engines; its debug-log lines are kept.
struct CaptureApp {
    explicit CaptureApp(lark::AudioEngineFactory* engines = nullptr)
        : services({.defaultsFile = folder.filePath("defaults.json"),
                    .cloudFolder = folder.filePath("cloud"),
                    .libraryFolder = folder.filePath("library"),
                    .secrets = &secrets,
                    .audioEngines = engines})
        , app(withLog(services.services(windows), lines)) {
        waitUntil([&] { return app.history().isLoaded(); });
    }

    static lark::AppState::Services withLog(lark::AppState::Services services, QStringList& lines) {
        services.log = [&lines](const QString& line) { lines << line; };
        return services;
    }

    QTemporaryDir folder;
    MemorySecretStore secrets;
    NoWindows windows;
    lark::LinuxServices services;
    QStringList lines;
    lark::AppState app;
};

// The application state recording from a private sound server of its own through the real engine,
// with the frames the engine delivers counted.
struct ServerCapture {
    lark::test::PrivateSoundServer server;
    ScopedSoundServer scoped{server.address()};
    lark::PulseAudioEngineFactory pulse;
    lark::test::CountingAudioEngines engines{pulse};
    CaptureApp capture{&engines};
};

enum class Server { none, silent };

void BM_KeyPressWithoutAnAnsweringSoundServer(benchmark::State& state) {
    const auto server = Server(state.range(0));
    lark::test::SilentSoundServer silent;
    ScopedSoundServer scoped(server == Server::none ? QStringLiteral("unix:/nonexistent/wordlark/native")
                                                    : silent.address());
    CaptureApp capture;
    lark::AppState& app = capture.app;
    Heartbeat heartbeat;
    double told = 0, longestTold = 0, longestStall = 0, longestPress = 0, busiest = 0;
    quint32 at = 1000;
    for (auto _ : state) {
        heartbeat.start();
        const Clock::time_point pressed = Clock::now();
        app.keyDown(lark::KeyEventTime{at});
        const double press = milliseconds(Clock::now() - pressed);
        const bool answered = waitUntil(
            [&] { return app.statusMessage() && app.statusMessage()->startsWith("Mic error: "); }, 10000);
        const double tell = milliseconds(Clock::now() - pressed);
        heartbeat.stop();
        if (!answered || app.dictation() != lark::DictationState::idle()) {
            state.SkipWithError("the press was not answered with a microphone error");
            break;
        }
        app.keyUp(lark::KeyEventTime{at + 500});
        state.SetIterationTime(press / 1000);
        told += tell;
        longestTold = std::max(longestTold, tell);
        longestPress = std::max(longestPress, press);
        longestStall = std::max(longestStall, std::max(press, heartbeat.longestStallMilliseconds()));
        busiest = std::max(busiest, heartbeat.busiestGapMilliseconds());

        // The capture thread ends its last attempt before the next press.
        app.recorder().waitForCapture();
        QCoreApplication::processEvents();
        app.setStatusMessage(std::nullopt);
        at += 5000;
    }
    state.counters["press_longest_ms"] = longestPress;
    state.counters["told_ms"] = benchmark::Counter(told, benchmark::Counter::kAvgIterations);
    state.counters["told_longest_ms"] = longestTold;
    state.counters["longest_stall_ms"] = longestStall;
    // The main thread's own processor time in its busiest gap between beats: a stall of a loaded
    // machine shows here only when the main thread itself was working.
    state.counters["busiest_cpu_ms"] = busiest;
    state.SetLabel(capture.lines.filter("recorder.start failed").value(0).toStdString());
}
BENCHMARK(BM_KeyPressWithoutAnAnsweringSoundServer)
    ->ArgName("silent")
    ->Arg(int(Server::none))
    ->Arg(int(Server::silent))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_KeyReleaseWithTheSoundServerStopped(benchmark::State& state) {
    ServerCapture live;
    if (!live.server.isReady()) {
        state.SkipWithError("pulseaudio did not start");
        return;
    }
    lark::test::PrivateSoundServer& server = live.server;
    lark::test::CountingAudioEngines& engines = live.engines;
    CaptureApp& capture = live.capture;
    lark::AppState& app = capture.app;
    const QRegularExpression takeEnded(R"(^take ended: audio=(\d+)B)");
    Heartbeat heartbeat;
    double releases = 0, handedOn = 0, lostFrames = 0, longestRelease = 0, longestStall = 0, busiest = 0;
    quint32 at = 1000;
    for (auto _ : state) {
        capture.lines.clear();
        engines.frames = 0;
        app.keyDown(lark::KeyEventTime{at});
        // Half a second of sound reaches the recorder, then the server stops.
        if (!waitUntil([&] { return engines.frames >= 24000; }, 10000)) {
            state.SkipWithError("no sound reached the recorder");
            break;
        }
        server.pause();
        heartbeat.start();
        const Clock::time_point released = Clock::now();
        app.keyUp(lark::KeyEventTime{at + 1000});
        const double release = milliseconds(Clock::now() - released);
        const bool ended = waitUntil([&] { return !capture.lines.filter(takeEnded).isEmpty(); }, 10000);
        const double handed = milliseconds(Clock::now() - released);
        heartbeat.stop();
        if (!ended) {
            state.SkipWithError("the take was not handed on");
            break;
        }
        const qint64 bytes =
            takeEnded.match(capture.lines.filter(takeEnded).first()).captured(1).toLongLong();
        // 48 kHz into the recorder, 16 kHz 16-bit in the take.
        const double takeFrames = double(std::max<qint64>(bytes - 44, 0)) / 2 * 3;
        lostFrames += std::max(0.0, double(engines.frames) - takeFrames);
        state.SetIterationTime(release / 1000);
        releases += release;
        handedOn += handed;
        longestRelease = std::max(longestRelease, release);
        longestStall = std::max(longestStall, std::max(release, heartbeat.longestStallMilliseconds()));
        busiest = std::max(busiest, heartbeat.busiestGapMilliseconds());

        // The take goes on (no key: it is dropped); the server runs again for the next take.
        server.resume();
        waitUntil([&] { return app.dictation() == lark::DictationState::idle(); }, 10000);
        app.recorder().waitForCapture();
        app.storeThread().waitForIdle();
        QCoreApplication::processEvents();
        at += 5000;
    }
    state.counters["release_ms"] = benchmark::Counter(releases, benchmark::Counter::kAvgIterations);
    state.counters["release_longest_ms"] = longestRelease;
    state.counters["handed_on_ms"] = benchmark::Counter(handedOn, benchmark::Counter::kAvgIterations);
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["busiest_cpu_ms"] = busiest;
    // Audio that reached the recorder before the release but is not in the take, in milliseconds.
    state.counters["lost_ms"] = benchmark::Counter(lostFrames / 48, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyReleaseWithTheSoundServerStopped)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The process's own processor time and context switches so far, all threads together.
struct ProcessUsage {
    double cpuSeconds = 0;
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;

    static ProcessUsage now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
    }
};

// Each thread's voluntary context switches so far, by the thread's name.
QMap<QString, long> wakeupsByThread() {
    QMap<QString, long> wakeups;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm"), status("/proc/self/task/" + task + "/status");
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                wakeups[name] += line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return wakeups;
}

void BM_RecordingCPU(benchmark::State& state) {
    ServerCapture live;
    if (!live.server.isReady()) {
        state.SkipWithError("pulseaudio did not start");
        return;
    }
    lark::test::CountingAudioEngines& engines = live.engines;
    CaptureApp& capture = live.capture;
    lark::AppState& app = capture.app;
    constexpr int takeMilliseconds = 10'000;
    const QRegularExpression takeEnded(R"(^take ended: )");
    double cpuPercent = 0, busiestPercent = 0, voluntaryPerMinute = 0, switchesPerMinute = 0,
           blocksPerMinute = 0, handedOn = 0;
    quint32 at = 1000;
    for (auto _ : state) {
        engines.frames = 0;
        app.keyDown(lark::KeyEventTime{at});
        // Measured from the first block on: opening the stream is not recording.
        if (!waitUntil([&] { return engines.frames > 0; }, 10000)) {
            state.SkipWithError("no sound reached the recorder");
            break;
        }
        const long framesBefore = engines.frames;
        const QMap<QString, long> threadsBefore = wakeupsByThread();
        const ProcessUsage before = ProcessUsage::now();
        const Clock::time_point began = Clock::now();
        // The take's length: nothing is waited for, the event loop runs as the application's does.
        waitUntil([] { return false; }, takeMilliseconds);
        const double wallSeconds = std::chrono::duration<double>(Clock::now() - began).count();
        const ProcessUsage after = ProcessUsage::now();
        const QMap<QString, long> threadsAfter = wakeupsByThread();
        QList<std::pair<long, QString>> byThread;
        for (auto thread = threadsAfter.begin(); thread != threadsAfter.end(); ++thread)
            byThread.append({thread.value() - threadsBefore.value(thread.key()), thread.key()});
        std::sort(byThread.rbegin(), byThread.rend());
        QStringList busiest;
        for (const auto& [count, name] : byThread.first(std::min<qsizetype>(4, byThread.size())))
            busiest << name + "=" + QString::number(qRound(double(count) * 60 / wallSeconds)) + "/min";
        state.SetLabel(busiest.join(' ').toStdString());
        const double blocks = double(engines.frames - framesBefore) / lark::AudioRecorder::tapBufferFrames;
        capture.lines.clear();
        const Clock::time_point released = Clock::now();
        app.keyUp(lark::KeyEventTime{at + quint32(takeMilliseconds) + 500});
        // The stop waits for what the server still holds of the take: up to a block's worth.
        if (!waitUntil([&] { return !capture.lines.filter(takeEnded).isEmpty(); }, 10000)) {
            state.SkipWithError("the take was not handed on");
            break;
        }
        handedOn += milliseconds(Clock::now() - released);

        const double percent = 100 * (after.cpuSeconds - before.cpuSeconds) / wallSeconds;
        state.SetIterationTime(after.cpuSeconds - before.cpuSeconds);
        cpuPercent += percent;
        busiestPercent = std::max(busiestPercent, percent);
        const double perMinute = 60 / wallSeconds;
        voluntaryPerMinute += double(after.voluntarySwitches - before.voluntarySwitches) * perMinute;
        switchesPerMinute += double(after.voluntarySwitches - before.voluntarySwitches +
                                    after.involuntarySwitches - before.involuntarySwitches) *
                             perMinute;
        blocksPerMinute += blocks * perMinute;

        // The take goes on (no key: it is dropped) before the next one.
        waitUntil([&] { return app.dictation() == lark::DictationState::idle(); }, 10000);
        app.recorder().waitForCapture();
        app.storeThread().waitForIdle();
        QCoreApplication::processEvents();
        at += takeMilliseconds + 5000;
    }
    const auto average = [](double sum) {
        return benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    };
    state.counters["cpu_percent"] = average(cpuPercent);
    state.counters["cpu_percent_highest"] = busiestPercent;
    // Voluntary switches are the threads going to sleep, each one a wake-up later; involuntary ones
    // are the machine's load taking the processor away.
    state.counters["wakeups_per_min"] = average(voluntaryPerMinute);
    state.counters["switches_per_min"] = average(switchesPerMinute);
    // What the capture's block size needs: one wake of the capture thread and one of the main thread
    // (the level) per block.
    state.counters["blocks_per_min"] = average(blocksPerMinute);
    // From the release to the take handed on, which the larger blocks from the server may lengthen.
    state.counters["handed_on_ms"] = average(handedOn);
}
BENCHMARK(BM_RecordingCPU)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
