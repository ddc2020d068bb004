#include <QCoreApplication>

#include <benchmark/benchmark.h>

// Every benchmark runs with an application object, as the library's main-thread hops need one.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
