/*
 * Registers benchmarks that each run one step per repetition, with an optional preparation step
 * before it, and runs them with the command line's options. Only the aggregates across repetitions
 * are reported, in milliseconds.
 */
#include "rounds.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace pw::bench {

void addRounds(const char* name, int rounds, std::function<void(int)> step, std::function<void(int)> prepare)
{
    // round lives in the mutable lambda and counts repetitions, so prepare and step both get 0 in
    // the first repetition and 1 in the next.
    auto run = [step = std::move(step), prepare = std::move(prepare), round = 0](benchmark::State& state) mutable {
        if (prepare)
            prepare(round);
        // With Iterations(1), this loop calls step exactly once per repetition.
        for (auto _ : state)
            step(round);
        ++round;
    };
    benchmark::RegisterBenchmark(name, std::move(run))
        ->Iterations(1)
        ->Repetitions(rounds)
        ->ReportAggregatesOnly()
        ->Unit(benchmark::kMillisecond);
}

int runRounds(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Exits with 2 when arguments the library does not know are left over.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace pw::bench
