// A benchmark program with one benchmark that works and one whose run fails, as when the service it
// measures does not start: the shared main must then fail and print no figure at all.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Works(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(++n);
}
BENCHMARK(BM_Works);

void BM_ServiceDidNotStart(benchmark::State &state)
{
    state.SkipWithError("the service did not start");
    for (auto _ : state) { }
}
BENCHMARK(BM_ServiceDidNotStart);

} // namespace

int main(int argc, char **argv)
{
    return marovane::bench::runBenchmarks(argc, argv);
}
