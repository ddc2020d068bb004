// The catalog work on the road of a dictation: resolving the selected models (every take, on worker
// threads) and parsing and merging a downloaded catalog (once a day).
#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelCatalog.h"
#include "kit/models/ModelsFile.h"
#include "kit/models/STTCatalog.h"
#include "kit/storage/ResourceBundle.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

QByteArray builtInFile() {
    QFile file(lark::LarkKit::resourceBundle() + "/models.json");
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_StrictBuildOfTheBuiltInFile(benchmark::State& state) {
    const QByteArray bytes = builtInFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(lark::ModelsFile::buildCatalog(bytes));
}
BENCHMARK(BM_StrictBuildOfTheBuiltInFile)->Unit(benchmark::kMicrosecond);

void BM_MergeADownloadedFile(benchmark::State& state) {
    const QByteArray bytes = builtInFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(lark::ModelsFile::merge(bytes, lark::ModelCatalog::bundled()));
}
BENCHMARK(BM_MergeADownloadedFile)->Unit(benchmark::kMicrosecond);

void BM_ResolveTheSelectedModels(benchmark::State& state) {
    const QString speech = lark::STTCatalog::defaultModel().id();
    const QString cleanup = lark::CleanupCatalog::defaultModel().id();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lark::STTCatalog::model(speech));
        benchmark::DoNotOptimize(lark::CleanupCatalog::model(cleanup));
    }
}
BENCHMARK(BM_ResolveTheSelectedModels)->Threads(1)->Threads(4)->Unit(benchmark::kMicrosecond);

} // namespace
