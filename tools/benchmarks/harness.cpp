// The benchmark harness of one program: Google Benchmark on the program's own
// routines, as its declaration (<program>/costs.cpp) states them.
//
//   harness --list              the declaration as JSON, for the report
//   harness [benchmark flags]   "<program>/<call>" for every compared
//                               computation, "growth/<program>/<routine>
//                               [/<input>]/<n>" for every size of every sweep
//
// The routines keep the build the declaration gets (the programs' own
// options); this file is built with optimisation, so that the loop around
// a routine adds as little as it can: one indirect call of the routine with
// its arguments read from memory, which also keeps the compiler from folding
// the computation away.

#include <benchmark/benchmark.h>

#include <cstring>
#include <set>
#include <type_traits>

#include "costs.h"
#include "listing.h"

namespace {

// Times call: repeatedly, with restore (when there is one) before each call
// and out of the timing. The loop around the call is the whole overhead.
void time_calls(benchmark::State& state, const costs::Call& call, void (*restore)())
{
    costs::visit(call, [&state, restore](auto routine, auto... arguments) {
        using Result = decltype(routine(arguments...));
        benchmark::DoNotOptimize(routine);
        if (restore == nullptr) {
            for (auto _ : state) {
                if constexpr (std::is_void_v<Result>) {
                    routine(arguments...);
                } else {
                    benchmark::DoNotOptimize(routine(arguments...));
                }
            }
            return;
        }
        for (auto _ : state) {
            state.PauseTiming();
            restore();
            state.ResumeTiming();
            routine(arguments...);
        }
    });
}

// Builds the computation's input the first time it is timed in this process.
void prepare_once(const costs::Computation& computation)
{
    static std::set<const costs::Computation*> prepared;
    if (computation.prepare != nullptr && prepared.insert(&computation).second) {
        computation.prepare();
    }
}

// Every computation is timed in five repetitions, so that each time comes
// with its spread. One that takes well under a millisecond runs many times
// in each, after a short warm-up; one that takes a good part of a second
// runs once in each.
constexpr int kRepetitions = 5;

void register_computations(const costs::Program& program)
{
    for (const costs::Computation& computation : program.computations) {
        auto* benchmark = benchmark::RegisterBenchmark(
            costs::benchmark_name(computation).c_str(), [&computation](benchmark::State& state) {
                prepare_once(computation);
                if (computation.restore != nullptr) {
                    computation.restore();
                }
                time_calls(state, computation.make(), computation.restore);
            });
        benchmark->Repetitions(kRepetitions);
        if (computation.takes_long) {
            benchmark->Iterations(1);
        } else {
            benchmark->MinTime(0.05)->MinWarmUpTime(0.02);
        }
    }
}

// Each size of a sweep builds its input anew, outside the timing.
void register_sweeps(const costs::Program& program)
{
    for (const costs::Sweep& sweep : program.sweeps) {
        auto* benchmark = benchmark::RegisterBenchmark(
            costs::family(program, sweep).c_str(), [&sweep](benchmark::State& state) {
                const std::int64_t n = state.range(0);
                if (sweep.prepare != nullptr) {
                    sweep.prepare(n);
                }
                time_calls(state, sweep.at(n), sweep.restore);
            });
        for (std::int64_t n : sweep.sizes) {
            benchmark->Arg(n);
        }
        benchmark->Repetitions(kRepetitions)->MinTime(0.02);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const costs::Program& program = costs::declared_program();
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        costs::print_list(program, stdout);
        return 0;
    }
    register_computations(program);
    register_sweeps(program);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
