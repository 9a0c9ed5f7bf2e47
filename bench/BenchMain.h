#pragma once

// The main of the Google Benchmark programs. A benchmark whose run fails (SkipWithError: the
// program or service under test did not start, a call failed) makes the whole program fail: it
// prints the errors and no figure, and exits with 1. Figures are printed only once every benchmark
// has run without an error, so that none stands for a run that did not work.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace marovane::bench {

// Holds the results until the end, then hands them to the display reporter, or reports the errors.
class WholeRunReporter final : public benchmark::BenchmarkReporter
{
public:
    explicit WholeRunReporter(benchmark::BenchmarkReporter *display)
        : display(display)
    {
    }

    bool ReportContext(const Context &c) override
    {
        context.emplace(c);
        return true;
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                errors.push_back(run.benchmark_name() + ": " + run.error_message);
            kept.push_back(run);
        }
    }
    void Finalize() override
    {
        if (!errors.empty()) {
            for (const std::string &error : errors)
                std::fprintf(stderr, "failed: %s\n", error.c_str());
            std::fprintf(stderr, "no figures: %zu benchmark run(s) failed\n", errors.size());
            return;
        }
        if (!context || !display->ReportContext(*context))
            return;
        display->ReportRuns(kept);
        display->Finalize();
    }

    bool failed() const { return !errors.empty(); }

private:
    benchmark::BenchmarkReporter *display;
    std::optional<Context> context;
    std::vector<Run> kept;
    std::vector<std::string> errors;
};

// Initialises Google Benchmark with the command line, runs the benchmarks and returns the exit code.
inline int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    // The library keeps the display reporter it makes.
    WholeRunReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

} // namespace marovane::bench
