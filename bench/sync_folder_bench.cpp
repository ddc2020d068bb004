// A minute of a history of 10,000 dictations on a sync folder that refuses writes (a read-only mount),
// from the start of its store and with one dictation, beside the same minute on a writable folder: the
// writes the folder refused (goal: at most 20), the log lines of the sync and the stored files (at most
// 3), the process's processor time (at most 1 %), and how late a 20 ms timer of the main thread fires
// (median and worst; goal: as with the writable folder).
#include "bench/support/LivedInLibrary.h"
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/StoreThread.h"
#include "platform/linux/cloudstore/FileCloudStore.h"
#include "tests/support/LogLines.h"
#include "tests/support/ReadOnlyMount.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// The processor time of the whole process so far, in seconds.
double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// How late each beat of a 20 ms timer on the main thread comes, in milliseconds.
class Lateness {
public:
    Lateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            lateness_.push_back(std::max(0.0, double(clock_.nsecsElapsed()) / 1e6 - interval));
            clock_.restart();
        });
        clock_.start();
        timer_.start(int(interval));
    }
    double median() { return at(0.5); }
    double worst() { return at(1.0); }

private:
    double at(double fraction) {
        if (lateness_.empty()) return 0;
        std::sort(lateness_.begin(), lateness_.end());
        return lateness_[std::min(lateness_.size() - 1, size_t(fraction * double(lateness_.size())))];
    }
    static constexpr double interval = 20;
    QTimer timer_;
    QElapsedTimer clock_;
    std::vector<double> lateness_;
};

void BM_SyncFolderForAMinute(benchmark::State& state) {
    const bool readOnly = state.range(0) != 0;
    const int seconds = int(state.range(1));
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString sync = folder.filePath("sync");
        QDir().mkpath(sync);
        std::optional<lark::test::ReadOnlyMount> mount;
        if (readOnly) {
            mount.emplace(sync, [](const QString&) {});
            if (!mount->available()) {
                state.SkipWithError("no right to mount a tmpfs");
                return;
            }
        }
        lark::KeptAudio::setDirectoryOverride(folder.filePath("recent-audio"));
        const QString library = folder.filePath("library");
        lark::AtomicFile::write(library + "/history.json", lark::joinJsonArray(lark::bench::typicalHistory(
                                                               10'000, QDateTime::currentDateTimeUtc())));
        lark::Defaults defaults(folder.filePath("defaults.json"));
        lark::test::LogLines log({"lark.cloudstore", "lark.storage"});
        auto cloud = std::make_unique<lark::FileCloudStore>(sync);
        lark::StoreThread storeThread;
        auto history =
            std::make_unique<lark::HistoryStore>(library, defaults, cloud.get(), lark::Clock::system(),
                                                 nullptr, lark::HistoryStore::Reading::later);
        // As the application runs it: the files read and written on the store thread.
        history->setWriter([&](std::function<bool()> write) { storeThread.run([write] { write(); }); });
        history->load([&](std::function<lark::HistoryStore::Files()> read,
                          std::function<void(lark::HistoryStore::Files)> done) {
            storeThread.run<lark::HistoryStore::Files>(history.get(), std::move(read), std::move(done));
        });

        const double processBefore = processSeconds();
        QElapsedTimer wall;
        wall.start();
        Lateness lateness;
        QTimer::singleShot(1000, [&] {
            history->add({QUuid::createUuid(), "A dictation while the sync folder refuses writes.",
                          QDateTime::currentDateTimeUtc()});
        });
        QEventLoop minute;
        QTimer::singleShot(seconds * 1000, &minute, &QEventLoop::quit);
        minute.exec();
        const double processUse = (processSeconds() - processBefore) / (double(wall.nsecsElapsed()) / 1e9);

        state.counters["refused writes"] = cloud->refusedWrites();
        state.counters["log lines"] = double(log.lines().size());
        state.counters["process CPU %"] = 100 * processUse;
        state.counters["timer late median ms"] = lateness.median();
        state.counters["timer late worst ms"] = lateness.worst();
        state.counters["entries"] = double(history->entries().size());
        history.reset();
        storeThread.waitForIdle();
        cloud.reset();
    }
    lark::KeptAudio::setDirectoryOverride({});
}
BENCHMARK(BM_SyncFolderForAMinute)
    ->ArgNames({"read-only", "seconds"})
    ->Args({0, 60})
    ->Args({1, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
