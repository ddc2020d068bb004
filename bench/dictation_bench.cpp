// The dictation road's own pace.
// - Key press to capture running: from a press of Right Ctrl, injected through XTest, through the real
//   key tap and the controller to the recorder running on the sound server (goal: at most 20 ms).
//   Needs an X display and a sound server: scripts/bench provides both.
// - Key release to the text handed to insertion, for a 10 s take with 1,000 dictations in the
//   history and an instant loopback provider, and the same road split into its steps: recorder stop
//   and WAV, pending save, key read, HTTP exchange, pipeline, history write (goal: all local work, that
//   is everything but the HTTP exchange, at most 30 ms).
// - Key release to the text read back from another application's field (a Qt application, through
//   AT-SPI), for a 10 s take with 5,000 dictations in the history and an instant loopback provider, with
//   the median of each step: recorder stop, sending, the provider's answer back on the main thread,
//   insertion (goal: median at most 15 ms besides the provider's own time).
// - The main thread's longest stall from key release to idle, for a 60 s take with 5,000 dictations,
//   inserted through AT-SPI into a Qt application; also with a clipboard owner that never answers and
//   with an application that stops answering (goal: at most 16 ms).
// - The main thread's longest stall on a slow disk: every sync held back 250 ms, five dictations with AI
//   cleanup and a correction learned from the user's edits (goal: at most 16 ms), and then the usage
//   ledger, the dictionary and the history all on disk.
// The desktop's real services throughout, on a display of the benchmark's own with the session's
// accessibility bus (scripts/bench provides the bus and the sound server).
#include "app/LinuxServices.h"
#include "app/controller/LearnedCorrections.h"
#include "app/controller/TakeProcessor.h"
#include "bench/support/FieldsDesktop.h"
#include "bench/support/Heartbeat.h"
#include "bench/support/LivedInLibrary.h"
#include "bench/support/QuietServices.h"
#include "bench/support/WaitUntil.h"
#include "kit/capture/AudioRecorder.h"
#include "kit/dictionary/VocabularyEntry.h"
#include "kit/history/HistoryStore.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/PendingTakes.h"
#include "kit/storage/UsageLedger.h"
#include "tests/helpers/FsyncDelay.h"
#include "tests/support/CleanupProviderServer.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/ProviderServer.h"
#include "tests/support/X11ClipboardOwner.h"

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace lark::bench;
using Clock = std::chrono::steady_clock;

constexpr unsigned rightControlKeycode = 105;

// The desktop's services on a library of the benchmark's own in `folder`, a keyring in memory and,
// where given, a scripted sound server and insertion.
lark::LinuxServices::Options servicesIn(const QTemporaryDir& folder, lark::SecretStore& secrets,
                                        lark::AudioEngineFactory* audioEngines = nullptr,
                                        lark::TextInsertion* insertion = nullptr) {
    return {.defaultsFile = folder.filePath("defaults.json"),
            .cloudFolder = folder.filePath("cloud"),
            .libraryFolder = folder.filePath("library"),
            .secrets = &secrets,
            .audioEngines = audioEngines,
            .insertion = insertion};
}

using lark::bench::waitUntil;

void BM_KeyPressToCaptureRunning(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    QTemporaryDir folder;
    MemorySecretStore secrets;
    lark::LinuxServices services(servicesIn(folder, secrets));
    try {
        services.audioEngines.makeEngine();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    services.defaults.setBoolean("lark.onboarded", true);
    services.defaults.setString("lark.hotkey", "rightControl");
    services.defaults.setBoolean("lark.doubleTap", false); // every tap is discarded alike
    NoWindows windows;
    lark::AppState app(services.services(windows));
    app.start();
    if (!app.hotkey().isTapActive()) {
        state.SkipWithError("the key tap cannot watch Right Ctrl on this display");
        return;
    }
    // The display of the key tap.
    Display* injector = XOpenDisplay(nullptr);
    if (!injector) {
        state.SkipWithError("cannot open the X display");
        return;
    }

    // Capture runs once the recorder has answered its start (the pill shows recording at the press).
    std::optional<Clock::time_point> recording, firstBlock;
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
        if (!waitUntil([&] { return app.recorder().isRecording(); })) {
            state.SkipWithError("the press did not start a recording");
            break;
        }
        recording = Clock::now();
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

// --- key release to insertion

// Ten seconds of speech as a provider writes them out.
const std::string tenSeconds =
    "So um I think we should move the planning meeting to Thursday afternoon and, uh, "
    "invite the design team too, because they asked about the new onboarding flow.";

// A microphone that delivers what the benchmark gives it: a tone at 48 kHz, in the blocks a sound
// server delivers.
class ScriptedMicrophone final : public lark::AudioEngineFactory {
public:
    std::unique_ptr<lark::AudioEngine> makeEngine() override { return std::make_unique<Engine>(*this); }

    void deliver(double seconds) {
        std::vector<float> block(lark::AudioRecorder::tapBufferFrames);
        const float* channels[] = {block.data()};
        const long frames = std::lround(seconds * 48000);
        for (long done = 0; done < frames; done += long(block.size())) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = 0.25f * float(std::sin(double(done + long(i)) * 2 * M_PI * 440 / 48000));
            if (handler) handler(lark::AudioTapBuffer{channels, 1, int(block.size())});
        }
    }

    lark::AudioTapHandler handler;

private:
    class Engine final : public lark::AudioEngine {
    public:
        explicit Engine(ScriptedMicrophone& microphone)
            : microphone_(microphone) {}
        lark::AudioInputFormat inputFormat() override { return {48000, 1}; }
        void installTap(int, lark::AudioTapHandler handler) override {
            microphone_.handler = std::move(handler);
        }
        void start() override {}
        void stop() override {}
        void removeTap() override { microphone_.handler = nullptr; }

    private:
        ScriptedMicrophone& microphone_;
    };
};

// Takes every text at once, and notes when it came.
class TimedInsertion final : public lark::TextInsertion {
public:
    void insert(const QString&, Done done) override {
        handed = Clock::now();
        done({true, {}, std::nullopt});
    }
    void enableManualAccessibility() override {}

    std::optional<Clock::time_point> handed;
};

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A lived-in library with its defaults and keyring, the services the steps take, and an instant
// provider with its key.
struct Road {
    Road() {
        const QString library = folder.filePath("library");
        writeLivedInLibrary(library);
        defaults.setBoolean("lark.onboarded", true);
        // The services read the file again.
        defaults.flush();
        keychain.set("gsk_bench", "groq-api-key");
        provider.setTranscript(tenSeconds);
    }

    QTemporaryDir folder;
    lark::Defaults defaults{folder.filePath("defaults.json")};
    MemorySecretStore secrets;
    lark::Keychain keychain{secrets};
    lark::HttpClient http;
    lark::QtTimers timers;
    lark::StoreThread store;
    lark::test::ProviderServer provider{lark::STTProvider::groq};
};

// The application state on the desktop's services and the road's library, keyring and provider, with a
// scripted microphone; the insertion is the desktop's unless one is given.
struct RoadApp {
    // `log` gets the debug log's lines, when given.
    explicit RoadApp(Road& road, lark::TextInsertion* insertion = nullptr,
                     std::function<void(const QString&)> log = nullptr)
        : services(servicesIn(road.folder, road.secrets, &microphone, insertion))
        , app(withLog(services.services(windows), std::move(log))) {
        // The history is read on the store thread once the event loop runs; dictations wait for it. On a
        // busy machine 5,000 entries take longer than the usual wait, and the benchmark then ended at once.
        waitUntil([&] { return app.history().isLoaded(); }, 60000);
    }

    ScriptedMicrophone microphone;
    NoWindows windows;
    lark::LinuxServices services;
    lark::AppState app;

private:
    static lark::AppState::Services withLog(lark::AppState::Services services,
                                            std::function<void(const QString&)> log) {
        if (log) services.log = std::move(log);
        return services;
    }
};

void BM_KeyReleaseToInsertion(benchmark::State& state) {
    Road road;
    TimedInsertion insertion;
    RoadApp roadApp(road, &insertion);
    lark::AppState& app = roadApp.app;
    ScriptedMicrophone& microphone = roadApp.microphone;
    if (app.history().entries().size() != 1000) {
        state.SkipWithError("the lived-in library did not load");
        return;
    }
    double historyWrite = 0;
    for (auto _ : state) {
        insertion.handed.reset();
        app.beginDictation(true);
        app.recorder().waitForCapture(); // the microphone runs
        microphone.deliver(10);
        const Clock::time_point released = Clock::now();
        app.finishTake();
        if (!waitUntil([&] { return insertion.handed.has_value(); })) {
            state.SkipWithError("the take never reached insertion");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*insertion.handed - released).count());
        waitUntil([&] { return app.dictation() == lark::DictationState::idle(); });
        historyWrite += milliseconds(Clock::now() - *insertion.handed);
    }
    // What follows the insertion on the main thread: the history entry written to disk.
    state.counters["then_history_ms"] = benchmark::Counter(historyWrite, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyReleaseToInsertion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The desktop's insertion, noting when it reports the text inserted and seen in the field (it reads
// the field back through AT-SPI before it says so).
class VerifiedInsertion final : public lark::TextInsertion {
public:
    void insert(const QString& text, Done done) override {
        inner->insert(text, [this, done = std::move(done)](lark::InsertionOutcome outcome) {
            if (outcome.inserted && !outcome.unconfirmed) verified = Clock::now();
            done(std::move(outcome));
        });
    }
    void enableManualAccessibility() override { inner->enableManualAccessibility(); }

    lark::TextInsertion* inner = nullptr;
    std::optional<Clock::time_point> verified;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Key release to the text in the Qt application's line edit, read back there, for a 10 s take with
// 5,000 dictations in the history; the provider is a loopback server that answers at once. The user
// speaks for ten seconds before the release, so the benchmark lets the key read begun with the
// recording answer before it releases. Counters, medians in ms: the whole road (`median_ms`), and its
// steps: the recorder's stop and WAV (`stop_ms`); from there to the provider holding the whole request
// (`send_ms`: key, request, upload); from there to the transcript back on the main thread (`answer_ms`:
// the provider's answer, the pipeline, the one hop); the insertion into the field (`insert_ms`). The
// provider's own time is its handler's, which answers at once: it is left in `answer_ms`, so every figure is
// an upper bound of the program's share.
void BM_KeyReleaseToTextInField(benchmark::State& state) {
    Road road;
    const QString library = road.folder.filePath("library");
    lark::AtomicFile::write(library + "/history.json",
                            lark::joinJsonArray(typicalHistory(5000, QDateTime::currentDateTimeUtc())));
    VerifiedInsertion insertion;
    std::optional<Clock::time_point> takeEnded, transcribed;
    RoadApp roadApp(road, &insertion, [&](const QString& line) {
        if (line.startsWith(QLatin1String("take ended"))) takeEnded = Clock::now();
        if (line.startsWith(QLatin1String("transcribed "))) transcribed = Clock::now();
    });
    lark::AppState& app = roadApp.app;
    lark::LinuxServices& services = roadApp.services;
    insertion.inner = &services.desktopInsertion;
    if (app.history().entries().size() != 5000) {
        state.SkipWithError("the history did not load");
        return;
    }
    FieldsDesktop desktop(&services.accessibilityTree);
    if (desktop.problem.isEmpty() && !waitUntil([&] {
            const std::optional<lark::FrontmostApp> frontmost = services.workspace.frontmostApplication();
            return frontmost && frontmost->pid == desktop.pid();
        }))
        desktop.problem = "the workspace never saw the application's window";
    if (desktop.problem.isEmpty() && !desktop.focusEmpty("line"))
        desktop.problem = "the field could not be focused";
    if (!desktop.problem.isEmpty()) {
        state.SkipWithError(desktop.problem.toStdString().c_str());
        return;
    }

    std::vector<double> totals, stops, sends, answers, inserts;
    for (auto _ : state) {
        insertion.verified.reset();
        takeEnded.reset();
        transcribed.reset();
        app.beginDictation(true);
        app.recorder().waitForCapture(); // the microphone runs
        roadApp.microphone.deliver(10);
        // Ten seconds of speech give the key read begun with the recording time to answer.
        services.keychain.waitForLane(QDeadlineTimer(5000));
        QCoreApplication::processEvents();
        const size_t requestsBefore = road.provider.requests().size();
        const Clock::time_point released = Clock::now();
        app.finishTake();
        if (!waitUntil([&] { return insertion.verified.has_value(); }, 10000) || !takeEnded || !transcribed) {
            state.SkipWithError("the text never arrived in the field");
            break;
        }
        const std::vector<lark::test::RecordedRequest> requests = road.provider.requests();
        if (requests.size() != requestsBefore + 1) {
            state.SkipWithError("the provider did not get exactly one request");
            break;
        }
        const Clock::time_point received = requests.back().received;
        const double total = milliseconds(*insertion.verified - released);
        state.SetIterationTime(total / 1000);
        totals.push_back(total);
        stops.push_back(milliseconds(*takeEnded - released));
        sends.push_back(milliseconds(received - *takeEnded));
        answers.push_back(milliseconds(*transcribed - received));
        inserts.push_back(milliseconds(*insertion.verified - *transcribed));

        waitUntil([&] { return app.dictation() == lark::DictationState::idle(); });
        const QString text = app.history().entries().first().text;
        if (desktop.fixture->contents("line") != text) {
            state.SkipWithError("the field does not hold the dictation");
            break;
        }
        if (!desktop.clear("line")) {
            state.SkipWithError("the field could not be cleared");
            break;
        }
    }
    state.counters["median_ms"] = median(totals);
    state.counters["stop_ms"] = median(stops);
    state.counters["send_ms"] = median(sends);
    state.counters["answer_ms"] = median(answers);
    state.counters["insert_ms"] = median(inserts);
}
BENCHMARK(BM_KeyReleaseToTextInField)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The main thread's longest stall from the key's release to idle again, for a 60 s take with 5,000
// dictations in the history and an instant loopback provider (goal: at most 16 ms, one frame). A
// heartbeat every millisecond on the main thread: the longest gap between its beats, or the release's
// own call when that is longer, is the stall. On a busy machine a gap also holds the time other
// processes had the processor, so the main thread's own processor time in its busiest gap is kept too.
// Where the dictation's text went, once the road is idle again.
enum class Arrival { nowhere, field, clipboard };

// The text goes through AT-SPI into the line edit of the Qt application; with a clipboard owner that
// never answers, into the field that takes only a paste; and with an application that stops answering
// (SIGSTOP) at the release, into its line edit, where it arrives once the application answers again,
// or else onto the clipboard. Counters: how many dictations arrived in the field and how many on the
// clipboard; the label holds the last status line.
void BM_KeyReleaseToIdleLongestStall(benchmark::State& state) {
    const auto trouble = Trouble(state.range(0));
    Road road;
    const QString library = road.folder.filePath("library");
    lark::AtomicFile::write(library + "/history.json",
                            lark::joinJsonArray(typicalHistory(5000, QDateTime::currentDateTimeUtc())));
    RoadApp roadApp(road);
    lark::AppState& app = roadApp.app;
    lark::LinuxServices& services = roadApp.services;
    ScriptedMicrophone& microphone = roadApp.microphone;
    if (app.history().entries().size() != 5000) {
        state.SkipWithError("the history did not load");
        return;
    }
    FieldsDesktop desktop(&services.accessibilityTree);
    const QString target = trouble == Trouble::clipboardOwnerNeverAnswers ? "refusing" : "line";
    if (desktop.problem.isEmpty() && !waitUntil([&] {
            const std::optional<lark::FrontmostApp> frontmost = services.workspace.frontmostApplication();
            return frontmost && frontmost->pid == desktop.pid();
        }))
        desktop.problem = "the workspace never saw the application's window";
    if (desktop.problem.isEmpty() && !desktop.focusEmpty(target))
        desktop.problem = "the field could not be focused";
    if (!desktop.problem.isEmpty()) {
        state.SkipWithError(desktop.problem.toStdString().c_str());
        return;
    }
    const auto arrival = [&](const QString& text) {
        if (desktop.fixture->contents(target) == text) return Arrival::field;
        // Only this process's own clipboard is read: another owner may never answer.
        if (services.pasteboard.holdsOwnContent() && QGuiApplication::clipboard()->text() == text)
            return Arrival::clipboard;
        return Arrival::nowhere;
    };

    Heartbeat heartbeat;
    double releaseCall = 0, afterRelease = 0, busiest = 0;
    int inField = 0, onClipboard = 0;
    for (auto _ : state) {
        std::optional<lark::test::X11ClipboardOwner> owner;
        if (trouble == Trouble::clipboardOwnerNeverAnswers)
            owner.emplace(lark::test::X11ClipboardOwner::Answers::nothing);
        app.beginDictation(true);
        app.recorder().waitForCapture(); // the microphone runs
        microphone.deliver(60);
        if (trouble == Trouble::applicationStopsAnswering) desktop.fixture->freeze();
        const Clock::time_point released = Clock::now();
        app.finishTake();
        const double release = milliseconds(Clock::now() - released);
        releaseCall += release;
        heartbeat.start();
        // An application that does not answer holds each insertion attempt for its calls' time-out.
        if (!waitUntil([&] { return app.dictation() == lark::DictationState::idle(); }, 30000)) {
            state.SkipWithError("the take never came through");
            break;
        }
        // The history write's answer arrives once the store thread is done.
        waitUntil([&] { return app.storeThread().waitForIdle(QDeadlineTimer(0)); });
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state.SetIterationTime(std::max(release, heartbeat.longestStallMilliseconds()) / 1000);
        afterRelease = std::max(afterRelease, heartbeat.longestStallMilliseconds());
        busiest = std::max(busiest, heartbeat.busiestGapMilliseconds());

        if (trouble == Trouble::applicationStopsAnswering) desktop.fixture->thaw();
        owner.reset();
        const QString text = app.history().entries().first().text;
        Arrival arrived = Arrival::nowhere;
        waitUntil([&] { return (arrived = arrival(text)) != Arrival::nowhere; }, 3000);
        if (arrived == Arrival::nowhere) {
            state.SkipWithError(("the text reached neither the field nor the clipboard; the field holds \"" +
                                 desktop.fixture->contents(target) + "\"")
                                    .toStdString()
                                    .c_str());
            break;
        }
        (arrived == Arrival::field ? inField : onClipboard) += 1;
        state.SetLabel(app.statusMessage().value_or(QString()).toStdString());
        // The paused application's calls are skipped for a while after it answers again.
        if (trouble == Trouble::applicationStopsAnswering)
            waitUntil([] { return false; }, int(lark::AtspiAccessibility::unresponsivePause.count()) + 500);
        if (!desktop.clear(target)) {
            state.SkipWithError("the field could not be cleared");
            break;
        }
    }
    // The longest stall once the release's call has returned: the road through transcription, insertion
    // and the history.
    state.counters["then_longest_ms"] = afterRelease;
    // The release's own call: stopping the recorder and converting the take.
    state.counters["release_call_ms"] = benchmark::Counter(releaseCall, benchmark::Counter::kAvgIterations);
    // The main thread's own processor time in its busiest gap between beats.
    state.counters["busiest_cpu_ms"] = busiest;
    state.counters["in_field"] = inField;
    state.counters["on_clipboard"] = onClipboard;
}
BENCHMARK(BM_KeyReleaseToIdleLongestStall)
    ->Apply(forEachTrouble)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The steps, one by one, on the same take. Each is timed by the clock: their work runs on other threads
// or waits for the disk while the main thread sleeps, and counted in the main thread's processor time
// (next to nothing) the library asked for about a thousand iterations of the recorder's step, each with
// 10 s of sound made untimed first: many minutes at full load on a busy machine.

// The recorder's stop, asked on the main thread and answered from the capture thread with the take.
std::optional<QByteArray> stopAndWait(lark::AudioRecorder& recorder) {
    std::optional<QByteArray> take;
    bool answered = false;
    recorder.stop([&](std::optional<QByteArray> stopped, std::exception_ptr) {
        take = std::move(stopped);
        answered = true;
    });
    waitUntil([&] { return answered; });
    return take;
}

void BM_Step1_RecorderStopAndWAV(benchmark::State& state) {
    ScriptedMicrophone microphone;
    lark::GrantedMicrophoneAccess access;
    lark::QtTimers timers;
    lark::AudioRecorder recorder(microphone, access, timers, [](double) {});
    for (auto _ : state) {
        state.PauseTiming();
        // The level updates of the take before, which would otherwise pile up for the next benchmark.
        QCoreApplication::processEvents();
        recorder.start();
        recorder.waitForCapture();
        microphone.deliver(10);
        state.ResumeTiming();
        benchmark::DoNotOptimize(stopAndWait(recorder));
    }
}
// Each iteration first makes a 10 s take (untimed): a fixed count, like the HTTP exchange's.
BENCHMARK(BM_Step1_RecorderStopAndWAV)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(30);

QByteArray tenSecondTake() {
    ScriptedMicrophone microphone;
    lark::GrantedMicrophoneAccess access;
    lark::QtTimers timers;
    lark::AudioRecorder recorder(microphone, access, timers, [](double) {});
    recorder.start();
    recorder.waitForCapture();
    microphone.deliver(10);
    return stopAndWait(recorder).value_or(QByteArray());
}

void BM_Step2_PendingSave(benchmark::State& state) {
    QTemporaryDir folder;
    lark::PendingTakes pending(folder.path());
    const QByteArray take = tenSecondTake();
    for (auto _ : state) {
        const std::optional<QString> path = pending.save(take, QDateTime::currentDateTimeUtc());
        state.PauseTiming();
        if (path) pending.discard(*path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Step2_PendingSave)->UseRealTime()->Unit(benchmark::kMillisecond);

// A take processor over the road's services; `receiver` gets its answers.
lark::TakeProcessor processorFor(Road& road, QObject& receiver) {
    return lark::TakeProcessor(
        &receiver,
        lark::TakeProcessor::Services{road.keychain, road.defaults, road.http, nullptr, lark::Clock::system(),
                                      road.timers, road.store, [](const QString&) {}, nullptr},
        [] {
            return lark::TakeProcessor::Settings{
                true, lark::FalseStartMode::basic, {}, {}, lark::Tone::formal};
        },
        [](const lark::ModelSwitch&) {});
}

void BM_Step3_KeyRead(benchmark::State& state) {
    Road road;
    QObject receiver;
    lark::TakeProcessor processor = processorFor(road, receiver);
    for (auto _ : state) {
        bool read = false;
        processor.readKey(lark::STTProvider::groq, [&](const lark::Keychain::Read&) { read = true; });
        waitUntil([&] { return read; });
    }
}
BENCHMARK(BM_Step3_KeyRead)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Step4_HttpExchange(benchmark::State& state) {
    Road road;
    QObject receiver;
    lark::TakeProcessor processor = processorFor(road, receiver);
    const lark::TranscriptionRequest request{tenSecondTake(), {}, std::nullopt};
    const lark::STTModel model = lark::TakeProcessor::resolveModel({});
    for (auto _ : state) {
        bool done = false;
        processor.transcribe(request, model, "gsk_bench",
                             [&](const lark::TakeProcessor::Transcription&) { done = true; });
        waitUntil([&] { return done; });
    }
}
BENCHMARK(BM_Step4_HttpExchange)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Step5_Pipeline(benchmark::State& state) {
    Road road;
    QObject receiver;
    lark::TakeProcessor processor = processorFor(road, receiver);
    const lark::TakeProcessor::Transcript transcript{QString::fromStdString(tenSeconds),
                                                     lark::TakeProcessor::resolveModel({}), 1};
    for (auto _ : state) {
        bool done = false;
        processor.runPipeline(transcript, "transcribed",
                              [&](const lark::TakeProcessor::Delivered&) { done = true; });
        waitUntil([&] { return done; });
    }
}
BENCHMARK(BM_Step5_Pipeline)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Step6_HistoryWrite(benchmark::State& state) {
    Road road;
    lark::HistoryStore history(road.folder.filePath("library"), road.defaults, nullptr);
    for (auto _ : state) {
        lark::HistoryEntry entry{QUuid::createUuid(), "So I think we should move the planning meeting.",
                                 QDateTime::currentDateTimeUtc()};
        entry.raw = QString::fromStdString(tenSeconds);
        entry.device = lark::HistoryEntry::currentDevice;
        benchmark::DoNotOptimize(history.add(entry));
    }
}
BENCHMARK(BM_Step6_HistoryWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- on a slow disk

// What the provider hears, with a word the user corrects afterwards.
const std::string misheard = "Please recieve the parcel for Anna before noon.";

// The usage ledger's totals of the month as stored in `defaultsFile`: requests of every model.
qint64 storedRequests(const QString& defaultsFile) {
    lark::Defaults stored(defaultsFile);
    lark::UsageLedger ledger(stored);
    qint64 requests = 0;
    for (const lark::UsageTotals& totals :
         ledger.totals(lark::UsageLedger::monthKey(QDateTime::currentDateTime())))
        requests += totals.requests;
    return requests;
}

// Five dictations with AI cleanup, each corrected by the user in the field it went into ("recieve" to
// "receive"): the second sighting of the correction adds it to the dictionary. Every fsync, fdatasync,
// syncfs and msync of the process is held back `range(0)` ms. The heartbeat runs from the first press
// until the last dictation is idle and its correction learned; then the benchmark waits for the disk and
// reads the usage ledger, the dictionary and the history back from their files. Counters: the longest
// stall after each release and the release calls themselves, the syncs made, and what was found on disk.
void BM_SlowDiskDictationsLongestStall(benchmark::State& state) {
    constexpr int dictations = 5;
    Road road;
    road.provider.setTranscript(misheard);
    road.defaults.setString("lark.falseStartMode", "ai");
    road.defaults.setString("lark.cleanupModel", "anthropic/claude-haiku-4-5");
    road.defaults.flush();
    road.keychain.set("sk-ant-bench", "anthropic-api-key");
    lark::test::CleanupProviderServer cleanup(lark::CleanupModel::Provider::anthropic);
    TimedInsertion insertion;
    RoadApp roadApp(road, &insertion);
    lark::AppState& app = roadApp.app;
    lark::LinuxServices& services = roadApp.services;
    if (app.history().entries().size() != 1000) {
        state.SkipWithError("the lived-in library did not load");
        return;
    }
    // The watch on the field the text went into, as the program wires it, over a field the benchmark
    // edits and timers it runs; the word list is the desktop's.
    lark::test::FakeAccessibility fields;
    lark::test::FakeWorkspace workspace;
    lark::test::FakeTimers watchTimers;
    lark::AutoLearnWatcher watcher(fields, workspace, services.lexicon, watchTimers, nullptr);
    lark::LearnedCorrections learned(app.vocabulary(), app.autoLearn(), nullptr);
    std::optional<QString> learnedStatus;
    watcher.onCandidates = [&](const lark::AutoLearnWatcher::Candidates& candidates,
                               const std::optional<QString>&) {
        if (std::optional<QString> status = learned.handle(candidates)) learnedStatus = status;
    };

    const long syncsBefore = lark_fsync_calls();
    lark_set_fsync_delay_ms(int(state.range(0)));
    Heartbeat heartbeat;
    double longest = 0, releaseCalls = 0;
    for (auto _ : state) {
        heartbeat.start();
        for (int i = 0; i < dictations; ++i) {
            insertion.handed.reset();
            app.beginDictation(true);
            app.recorder().waitForCapture(); // the microphone runs
            roadApp.microphone.deliver(3);
            const Clock::time_point released = Clock::now();
            app.finishTake();
            const double release = milliseconds(Clock::now() - released);
            releaseCalls += release;
            longest = std::max(longest, release);
            if (!waitUntil([&] { return app.dictation() == lark::DictationState::idle(); }, 30000) ||
                !insertion.handed) {
                state.SkipWithError("a dictation never came through");
                return;
            }
            // The user corrects the word in the field the text went into.
            const QString inserted = app.history().entries().first().text;
            auto field = lark::test::FakeAccessibility::textField(inserted);
            watcher.watch(lark::test::FakeAccessibility::handle(field), inserted);
            watchTimers.advance(std::chrono::seconds(1));
            field->value = QString(inserted).replace("recieve", "receive");
            watchTimers.advance(std::chrono::seconds(9));
            waitUntil([&] { return !watcher.isDiffing(); }, 10000);
            watchTimers.advance(std::chrono::seconds(60));
            waitUntil([&] { return !watcher.isDiffing(); }, 10000);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longest = std::max(longest, heartbeat.longestStallMilliseconds());
        state.SetIterationTime(longest / 1000);
    }
    state.counters["release_call_ms"] =
        benchmark::Counter(releaseCalls / dictations, benchmark::Counter::kAvgIterations);
    state.counters["busiest_cpu_ms"] = heartbeat.busiestGapMilliseconds();

    // Nothing lost: once the disk has caught up, every file holds what the dictations did.
    const Clock::time_point caughtUp = Clock::now();
    const bool flushed = services.defaults.flush(QDeadlineTimer(60000)) &&
                         app.storeThread().waitForIdle(QDeadlineTimer(60000));
    state.counters["catch_up_ms"] = milliseconds(Clock::now() - caughtUp);
    state.counters["syncs"] = double(lark_fsync_calls() - syncsBefore);
    lark_set_fsync_delay_ms(0);
    const QString library = road.folder.filePath("library");
    const qint64 requests = storedRequests(road.folder.filePath("defaults.json"));
    const std::optional<QList<lark::VocabularyEntry>> words =
        lark::decodeVocabulary(lark::AtomicFile::read(library + "/vocabulary.json").value_or(QByteArray()));
    const bool learnedOnDisk =
        words && std::any_of(words->begin(), words->end(), [](const auto& entry) {
            return entry.correct == "receive" && entry.misspellings.contains("recieve");
        });
    const QJsonArray history =
        QJsonDocument::fromJson(lark::AtomicFile::read(library + "/history.json").value_or(QByteArray()))
            .array();
    state.counters["ledger_requests"] = double(requests);
    state.counters["history_entries"] = double(history.size());
    state.counters["learned_on_disk"] = learnedOnDisk;
    state.SetLabel(learnedStatus.value_or(QStringLiteral("nothing learned")).toStdString());
    if (!flushed)
        state.SkipWithError("the disk did not catch up within a minute");
    else if (requests != 2 * dictations || history.size() != 1000 + dictations || !learnedOnDisk)
        state.SkipWithError("something did not reach the disk (see the counters)");
}
// 0: the same road on the disk as it is, for comparison.
BENCHMARK(BM_SlowDiskDictationsLongestStall)
    ->Arg(0)
    ->Arg(250)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
