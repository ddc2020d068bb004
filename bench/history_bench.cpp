// The history's cost per dictation as it grows, with the default retention as users have it: each add
// prunes against the retention period, rewrites "history.json" whole and uploads the payload, which a
// long history must shorten to the cloud store's cap.
#include "bench/support/LivedInLibrary.h"
#include "bench/support/QuietServices.h"
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/StoreThread.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using lark::bench::MemoryCloudStore;

struct Fixture {
    explicit Fixture(int count) {
        lark::KeptAudio::setDirectoryOverride(folder.filePath("recent-audio"));
        lark::AtomicFile::write(
            folder.filePath("history.json"),
            lark::joinJsonArray(lark::bench::typicalHistory(count, QDateTime::currentDateTimeUtc())));
        store = std::make_unique<lark::HistoryStore>(folder.path(), defaults, &cloud);
    }
    QTemporaryDir folder;
    lark::Defaults defaults{folder.filePath("defaults.json")};
    MemoryCloudStore cloud;
    std::unique_ptr<lark::HistoryStore> store;
};

void BM_HistoryAdd(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    lark::HistoryEntry entry{QUuid(), "A new dictation.", QDateTime::currentDateTimeUtc()};
    for (auto _ : state) {
        entry.id = QUuid::createUuid();
        fixture.store->add(entry);
    }
    state.counters["payload bytes"] =
        double(fixture.cloud.values.value(lark::HistoryStore::cloudKey).toByteArray().size());
}
BENCHMARK(BM_HistoryAdd)->Arg(1'000)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// The first add after a start, with the history read as the application reads it: away from the main
// thread, each entry's JSON along with it (here the read runs in place, untimed).
void BM_HistoryFirstAddAfterStart(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    lark::HistoryEntry entry{QUuid(), "A new dictation.", QDateTime::currentDateTimeUtc()};
    for (auto _ : state) {
        state.PauseTiming();
        fixture.store = std::make_unique<lark::HistoryStore>(fixture.folder.path(), fixture.defaults,
                                                             &fixture.cloud, lark::Clock::system(), nullptr,
                                                             lark::HistoryStore::Reading::later);
        fixture.store->load([](auto read, auto done) { done(read()); });
        entry.id = QUuid::createUuid();
        state.ResumeTiming();
        fixture.store->add(entry);
    }
}
BENCHMARK(BM_HistoryFirstAddAfterStart)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

double threadProcessorMilliseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6;
}

// A dictation's history write as the application makes it: read on the store thread at start, then each
// add written there, with a retention period that keeps every entry. "store cpu ms" is the store
// thread's processor time per dictation, the system's work for it included (the upload is the cloud
// writer's, not counted); "store wall ms" the time the write took, waits for the disk included. The
// first write after the start is counted too, and "first write cpu ms" says what it took.
void BM_HistoryWriteOnStoreThread(benchmark::State& state) {
    QTemporaryDir folder;
    lark::KeptAudio::setDirectoryOverride(folder.filePath("recent-audio"));
    lark::AtomicFile::write(folder.filePath("history.json"),
                            lark::joinJsonArray(lark::bench::typicalHistory(
                                int(state.range(0)), QDateTime::currentDateTimeUtc())));
    lark::Defaults defaults(folder.filePath("defaults.json"));
    defaults.setInteger(lark::HistoryStore::retentionDaysKey, 3650);
    MemoryCloudStore cloud;
    lark::StoreThread thread;
    lark::HistoryStore store(folder.path(), defaults, &cloud, lark::Clock::system(), nullptr,
                             lark::HistoryStore::Reading::later);
    double used = 0;
    std::vector<double> each;
    double waited = 0;
    store.setWriter([&](std::function<bool()> write) {
        thread.run([&, write] {
            const double before = threadProcessorMilliseconds();
            const auto started = std::chrono::steady_clock::now();
            write();
            each.push_back(threadProcessorMilliseconds() - before);
            waited +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        });
    });
    store.load([&](std::function<lark::HistoryStore::Files()> read,
                   std::function<void(lark::HistoryStore::Files)> done) {
        thread.run<lark::HistoryStore::Files>(&store, std::move(read), std::move(done));
    });
    while (!store.isLoaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    lark::HistoryEntry entry{QUuid(), "A new dictation.", QDateTime::currentDateTimeUtc()};
    for (auto _ : state) {
        entry.id = QUuid::createUuid();
        entry.date = QDateTime::currentDateTimeUtc();
        store.add(entry);
        thread.waitForIdle();
    }
    for (double ms : each)
        used += ms;
    state.counters["store cpu ms"] = each.empty() ? 0 : used / double(each.size());
    state.counters["store wall ms"] = each.empty() ? 0 : waited / double(each.size());
    state.counters["first write cpu ms"] = each.empty() ? 0 : each.front();
    state.counters["entries"] = double(store.entries().size());
}
BENCHMARK(BM_HistoryWriteOnStoreThread)
    ->Arg(500)
    ->Arg(5'000)
    ->Arg(20'000)
    ->Arg(50'000)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

void BM_HistoryPushShortening(benchmark::State& state) {
    Fixture fixture(6'000);
    for (auto _ : state)
        fixture.store->push();
    const auto payload = lark::HistorySyncPayload::decode(
        fixture.cloud.values.value(lark::HistoryStore::cloudKey).toByteArray());
    state.counters["uploaded entries"] = double(payload ? payload->entries.size() : 0);
}
BENCHMARK(BM_HistoryPushShortening)->Unit(benchmark::kMillisecond);

// The shortening as first described: re-encode the whole payload after every pass. For comparison.
void BM_PayloadShorteningByReencoding(benchmark::State& state) {
    QList<lark::HistoryEntry> entries;
    for (const QByteArray& bytes : lark::bench::typicalHistory(6'000, QDateTime::currentDateTimeUtc()))
        entries << *lark::HistoryEntry::fromJson(QJsonDocument::fromJson(bytes).object());
    for (auto _ : state) {
        QList<lark::HistoryEntry> kept = entries;
        const auto encode = [&] {
            QJsonArray array;
            for (const lark::HistoryEntry& entry : kept)
                array << entry.toJson();
            return QJsonDocument(QJsonObject{{"entries", array}, {"deleted", QJsonArray()}})
                .toJson(QJsonDocument::Compact);
        };
        QByteArray payload = encode();
        while (payload.size() > lark::HistorySyncPayload::cap && kept.size() >= 2) {
            kept.resize(kept.size() - std::max<qsizetype>(1, kept.size() / 8));
            payload = encode();
        }
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_PayloadShorteningByReencoding)->Unit(benchmark::kMillisecond);

} // namespace
