// The windows with a long history, on Qt's offscreen platform: a new dictation while the main window
// shows the Dictations list (goal: at most 16 ms of main-thread processor time at 500 and at 50,000
// dictations, the two within 2x of each other), opening the main window on Dictations at 5,000 (goal:
// 100 ms) and one character typed in its search (goal: 16 ms).
#include "app/platform/AudioOutput.h"
#include "app/platform/DesktopOpener.h"
#include "app/windows/DictationsView.h"
#include "app/windows/KeptAudioPlayer.h"
#include "app/windows/MainWindow.h"
#include "app/controller/MainWindowModel.h"
#include "bench/support/LivedInLibrary.h"
#include "bench/support/QuietServices.h"
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/StoreThread.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

using namespace lark;

class SilentOutput final : public AudioOutput {
public:
    std::unique_ptr<AudioPlayback> play(PcmAudio, std::function<void()>) override { return nullptr; }
};

class NoOpener final : public DesktopOpener {
public:
    bool openURL(const QUrl&) override { return false; }
    void revealFile(const QString&) override {}
};

// A synced history of `count` typical dictations a minute apart, kept a year (the default month would
// cut a long one short), written on a store thread as the application writes it.
struct Library {
    explicit Library(int count) {
        KeptAudio::setDirectoryOverride(folder.filePath("recent-audio"));
        AtomicFile::write(folder.filePath("history.json"),
                          joinJsonArray(bench::typicalHistory(count, QDateTime::currentDateTimeUtc())));
        defaults.setInteger(HistoryStore::retentionDaysKey, 365);
        history = std::make_unique<HistoryStore>(folder.path(), defaults, &cloud);
        history->setWriter([this](std::function<bool()> write) { store.run([write] { write(); }); });
    }
    ~Library() {
        store.waitForIdle();
        KeptAudio::setDirectoryOverride({});
    }

    std::unique_ptr<MainWindow> openMainWindow() {
        model.setSection(MainSection::dictations);
        auto window = std::make_unique<MainWindow>(model, MainWindow::Parts{
                                                              .history = *history,
                                                              .player = player,
                                                              .opener = opener,
                                                              .defaults = defaults,
                                                              .makeDictionary = {},
                                                              .makeUsage = {},
                                                          });
        window->bringToFront();
        QApplication::processEvents(); // laid out and drawn
        return window;
    }

    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    bench::MemoryCloudStore cloud;
    std::unique_ptr<HistoryStore> history;
    MainWindowModel model{defaults};
    SilentOutput output;
    KeptAudioPlayer player{output, [](const QString&) {}};
    NoOpener opener;
    StoreThread store;
};

// The main thread's processor time in nanoseconds: what it did itself, whatever else the machine runs.
qint64 threadNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The whole add, and as counters the main thread's processor time: "main cpu ms" for all of it (the
// store's own work, the windows' answer to its signal, then the layout and drawing it leads to) and
// "windows ms" for the windows' part. The file itself is written on the store thread, as in the
// application, outside the timing.
void BM_NewDictationWithDictationsOpen(benchmark::State& state) {
    Library library(int(state.range(0)));
    struct {
        qint64 nsecsElapsed() const { return threadNanoseconds(); }
    } clock;
    qint64 signalled = 0;
    qint64 windows = 0;
    qint64 main = 0;
    // Connected before the window's own, to the first of the history's two signals, so it runs first.
    QObject::connect(library.history.get(), &HistoryStore::rowsChanged,
                     [&] { signalled = clock.nsecsElapsed(); });
    const std::unique_ptr<MainWindow> window = library.openMainWindow();
    QObject::connect(library.history.get(), &HistoryStore::entriesChanged,
                     [&] { windows += clock.nsecsElapsed() - signalled; });
    HistoryEntry entry{{}, "A new dictation, said just now.", {}, QStringLiteral("Text Editor")};
    for (auto _ : state) {
        entry.id = QUuid::createUuid();
        entry.date = QDateTime::currentDateTimeUtc();
        const qint64 started = clock.nsecsElapsed();
        library.history->add(entry);
        const qint64 drawing = clock.nsecsElapsed();
        QApplication::processEvents();
        const qint64 done = clock.nsecsElapsed();
        windows += done - drawing;
        main += done - started;
        state.PauseTiming();
        // The write of this dictation is done before the next one comes, as between two takes.
        library.store.waitForIdle();
        state.ResumeTiming();
    }
    state.counters["windows ms"] =
        benchmark::Counter(double(windows) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["main cpu ms"] =
        benchmark::Counter(double(main) / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NewDictationWithDictationsOpen)
    ->Arg(500)
    ->Arg(5'000)
    ->Arg(20'000)
    ->Arg(50'000)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

void BM_OpenMainWindowOnDictations(benchmark::State& state) {
    Library library(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<MainWindow> window = library.openMainWindow();
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMainWindowOnDictations)->Arg(5'000)->Unit(benchmark::kMillisecond);

// One key typed into the search until the list shows what it lets through. The first search of a
// window works out each text's upper case; later ones reuse it.
void BM_TypeOneCharacterInSearch(benchmark::State& state) {
    const bool first = state.range(1) != 0;
    Library library(int(state.range(0)));
    std::unique_ptr<MainWindow> window = library.openMainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        if (first) window = library.openMainWindow();
        auto* search = static_cast<DictationsView*>(window->sectionView())->searchField();
        search->setFocus();
        search->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
        QApplication::sendEvent(search, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
        QApplication::sendEvent(search, &release);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TypeOneCharacterInSearch)
    ->ArgNames({"entries", "first"})
    ->Args({5'000, 1})
    ->Args({5'000, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
