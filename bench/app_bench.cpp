// The application's start: building and starting the application state with a lived-in library
// (goal: ready within 100 ms), and the resident memory of the running program once it idles
// (goal: at most 45 MB).
#include "app/controller/AppState.h"
#include "app/platform/QtTimers.h"
#include "bench/support/LivedInLibrary.h"
#include "bench/support/QuietServices.h"
#include "kit/history/HistorySyncPayload.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>

namespace {

using namespace lark::bench;

void BM_AppStateReady(benchmark::State& state) {
    QTemporaryDir folder;
    const QString library = folder.filePath("library");
    writeLivedInLibrary(library);
    lark::KeptAudio::setDirectoryOverride(folder.filePath("recent-audio"));
    lark::Defaults defaults(folder.filePath("defaults.json"));
    defaults.setBoolean("lark.onboarded", true);
    MemorySecretStore secrets;
    lark::Keychain keychain(secrets);
    NoAudio audio;
    lark::GrantedMicrophoneAccess microphone;
    NoLoginItem loginItem;
    Trusted accessibility;
    StillWorkspace workspace;
    Online network;
    Taskbar taskbar;
    lark::MainWindowModel mainWindow(defaults);
    NoWindows windows;
    lark::QtTimers timers;
    NoKeys keys;
    NoInsertion insertion;

    for (auto _ : state) {
        state.PauseTiming();
        MemoryCloudStore cloud;
        state.ResumeTiming();
        {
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
                .keyTap = keys,
                .insertion = insertion,
                .editWatch = insertion,
                .libraryFolder = library,
                .log = [](const QString&) {},
            });
            app.start();
            QCoreApplication::processEvents(); // work the start posted for later
            benchmark::DoNotOptimize(app.history().entries().size());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    lark::KeptAudio::setDirectoryOverride({});
}
BENCHMARK(BM_AppStateReady)->Unit(benchmark::kMillisecond);

// --- the running program

qint64 residentKilobytes(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The program on the test display (scripts/test's WORDLARK_TEST_DISPLAY), else on $DISPLAY, else on
// Qt's offscreen platform, with a home of its own; time to the "launch" line, then the resident
// memory after two idle seconds.
void BM_IdleResidentMemory(benchmark::State& state) {
    QByteArray display = qgetenv("WORDLARK_TEST_DISPLAY");
    if (display.isEmpty()) display = qgetenv("DISPLAY");
    for (auto _ : state) {
        QTemporaryDir sandbox;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", display);
        }
        for (const char* name : {"home", "data", "config", "cache", "state"})
            QDir().mkpath(sandbox.filePath(name));
        environment.insert("HOME", sandbox.filePath("home"));
        environment.insert("XDG_DATA_HOME", sandbox.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", sandbox.filePath("config"));
        environment.insert("XDG_CACHE_HOME", sandbox.filePath("cache"));
        environment.insert("XDG_STATE_HOME", sandbox.filePath("state"));
        environment.remove("WORDLARK_SYNC_DIR");
        writeLivedInLibrary(sandbox.filePath("data/Wordlark"));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto started = std::chrono::steady_clock::now();
        program.start(QStringLiteral(LARK_WORDLARK_BINARY), {});
        if (!program.waitForStarted(10000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        QFile log(sandbox.filePath("data/Wordlark/hotkey-debug.log"));
        QDeadlineTimer deadline(30000);
        while (!(log.open(QIODevice::ReadOnly) && log.readAll().contains(" launch\n"))) {
            log.close();
            if (deadline.hasExpired() || program.state() == QProcess::NotRunning) {
                state.SkipWithError("the program wrote no launch line");
                return;
            }
            program.waitForFinished(5);
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        program.waitForFinished(2000); // idle
        const qint64 kilobytes = residentKilobytes(program.processId());
        ::kill(pid_t(program.processId()), SIGTERM);
        program.waitForFinished(10000);
        state.counters["idle MB"] = double(kilobytes) / 1024;
    }
    state.SetLabel(display.isEmpty() ? "offscreen" : "xcb " + display.toStdString());
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
