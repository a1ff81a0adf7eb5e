// The benchmark harness of one program: Google Benchmark on the program's own
// routines, as its declaration (<program>/costs.cpp) states them.
//
//   harness --list              the declaration as JSON, for the report
//   harness [benchmark flags]   "<program>/<call>" for every compared
//                               computation, "growth/<program>/<routine>
//                               [/<input>]/<n>" for every size of every sweep
//   harness --rounds=N --rounds-out=FILE [--long-rounds=M --short-filter=F]
//           [benchmark flags]
//                               the selected computations once each in each
//                               of N rounds (in random order within a round,
//                               with --benchmark_enable_random_interleaving),
//                               from round M on only those F selects;
//                               FILE gets {"rounds": [Google Benchmark's JSON
//                               of each round, in the order they ran]}
//
// The routines keep the build the declaration gets (the programs' own
// options); this file is built with optimisation, so that the loop around
// a routine adds as little as it can: one indirect call of the routine with
// its arguments read from memory, which also keeps the compiler from folding
// the computation away.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "costs.h"
#include "listing.h"

namespace {

// Between a restore and the call, and after the call: every store made
// before it is done, and nothing after it starts before it, so that the
// processor cannot run the restore's work under the call's (or the next
// restore's under this call). Without it, (restore + call) less the restore
// alone is not the call: a memoised recursion of 19 calls, restored by
// clearing 93 numbers, read as half its true time (2.3 against 4.4 ns per
// member at n = 10, here), and the restore's own time varied by a quarter.
[[gnu::always_inline]] inline void barrier()
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("mfence\n\tlfence" : : : "memory");
#else
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
#endif
}

// Times call: repeatedly, with restore (when there is one) before each
// call. The loop around the call is the whole overhead: one indirect call
// of the routine's invoker, which reads the arguments and calls the
// routine. A restore is timed with the call, a barrier on each side of the
// call, and the restore alone with the same barriers is timed beside it and
// taken off by the report (see kRestoreOverhead): the timer's own pause and
// resume around it would cost some 280 ns a call, and vary by more than
// many a routine takes. A computation that takes a good part of a second
// pauses the timer around its restore instead (paused), since that is
// nothing against it.
void time_calls(benchmark::State& state, const costs::Call& call, void (*restore)(),
                bool paused = false)
{
    void (*const invoke)(const costs::Call&) = call.invoke;
    if (restore == nullptr) {
        for (auto _ : state) {
            invoke(call);
        }
    } else if (paused) {
        for (auto _ : state) {
            state.PauseTiming();
            restore();
            state.ResumeTiming();
            invoke(call);
        }
    } else {
        for (auto _ : state) {
            restore();
            barrier();
            invoke(call);
            barrier();
        }
    }
}

// The restore alone, in the same loop with the same barriers: its
// benchmark, beside each restored one ("<name>/restore-overhead", at every
// size of a sweep), is what the report takes off the restored one's time,
// round by round.
constexpr const char* kRestoreOverhead = "/restore-overhead";

void time_restore_overhead(benchmark::State& state, void (*restore)())
{
    for (auto _ : state) {
        restore();
        barrier();
        barrier();
    }
}

// Builds the computation's input the first time it is timed in this process.
void prepare_once(const costs::Computation& computation)
{
    static std::set<const costs::Computation*> prepared;
    if (computation.prepare != nullptr && prepared.insert(&computation).second) {
        computation.prepare();
    }
}

// Every computation is timed in several repetitions, so that each time
// comes with its spread, and a ratio of two with its interval. One that
// takes well under a millisecond runs many times in each of ten, after a
// short warm-up; one that takes a good part of a second runs once in each
// of five (two such computations' 25 ratios bound a 97 % interval of their
// ratio, robust to two slowed repetitions).
constexpr int kRepetitions = 10;
constexpr int kLongRepetitions = 5;
constexpr int kSweepRepetitions = 5;
// A short computation is timed for 5 ms in each repetition, after 5 ms of
// warm-up: thousands of calls even of one that takes a microsecond, and a
// round of several such computations in a tenth of a second.
constexpr double kShortSeconds = 0.005;

void register_computations(const costs::Program& program, bool in_rounds)
{
    for (const costs::Computation& computation : program.computations) {
        auto* benchmark = benchmark::RegisterBenchmark(
            costs::benchmark_name(computation).c_str(), [&computation](benchmark::State& state) {
                prepare_once(computation);
                if (computation.restore != nullptr) {
                    computation.restore();
                }
                time_calls(state, computation.make(), computation.restore,
                           computation.takes_long);
            });
        if (computation.takes_long) {
            // Once per repetition where one call takes the minimum time or
            // more; a computation declared long that an edit made short
            // runs as many times as the minimum time takes, so that its
            // time is not the timer's.
            benchmark->Repetitions(in_rounds ? 1 : kLongRepetitions)->MinTime(kShortSeconds);
            continue;
        }
        benchmark->Repetitions(in_rounds ? 1 : kRepetitions)
            ->MinTime(kShortSeconds)
            ->MinWarmUpTime(kShortSeconds);
        if (computation.restore != nullptr) {
            benchmark::RegisterBenchmark(
                (costs::benchmark_name(computation) + kRestoreOverhead).c_str(),
                [&computation](benchmark::State& state) {
                    prepare_once(computation);
                    time_restore_overhead(state, computation.restore);
                })
                ->Repetitions(in_rounds ? 1 : kRepetitions)
                ->MinTime(kShortSeconds)
                ->MinWarmUpTime(kShortSeconds);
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
        benchmark->Repetitions(kSweepRepetitions)->MinTime(0.02);
        if (sweep.restore != nullptr) {
            // At every size: a restore may cost as its input's size does.
            auto* overhead = benchmark::RegisterBenchmark(
                (costs::family(program, sweep) + kRestoreOverhead).c_str(),
                [&sweep](benchmark::State& state) {
                    if (sweep.prepare != nullptr) {
                        sweep.prepare(state.range(0));
                    }
                    time_restore_overhead(state, sweep.restore);
                });
            for (std::int64_t n : sweep.sizes) {
                overhead->Arg(n);
            }
            overhead->Repetitions(kSweepRepetitions)->MinTime(0.02);
        }
    }
}

// Takes "--<name>=<value>" out of the arguments: its value, or "".
std::string take_option(int& argc, char** argv, const char* name)
{
    const std::string prefix = std::string("--") + name + "=";
    for (int k = 1; k < argc; k++) {
        if (std::strncmp(argv[k], prefix.c_str(), prefix.size()) == 0) {
            std::string value = argv[k] + prefix.size();
            for (int j = k; j + 1 < argc; j++) {
                argv[j] = argv[j + 1];
            }
            argc--;
            return value;
        }
    }
    return "";
}

// Each round runs every selected benchmark once; from round long_rounds on
// (where it is given), only those short_filter selects, so that a
// computation that takes long is timed in as few rounds as its time
// allows and the others in as many as theirs do. The rounds' JSON
// documents go to the file together, in the order they ran.
int run_in_rounds(int rounds, const std::string& out, int long_rounds,
                  const std::string& short_filter)
{
    std::vector<std::string> documents;
    for (int round = 0; round < rounds; round++) {
        std::ostringstream json;
        benchmark::JSONReporter reporter;
        reporter.SetOutputStream(&json);
        reporter.SetErrorStream(&std::cerr);
        const bool short_only = long_rounds > 0 && round >= long_rounds;
        if (short_only && short_filter.empty()) {
            break;
        }
        const std::size_t ran = short_only
                                    ? benchmark::RunSpecifiedBenchmarks(&reporter, short_filter)
                                    : benchmark::RunSpecifiedBenchmarks(&reporter);
        if (ran == 0) {
            std::cerr << "no benchmark matches the filter\n";
            return 1;
        }
        documents.push_back(json.str());
    }
    std::ofstream file(out);
    file << "{\"rounds\": [\n";
    for (std::size_t k = 0; k < documents.size(); k++) {
        file << documents[k] << (k + 1 < documents.size() ? ",\n" : "\n");
    }
    file << "]}\n";
    return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const costs::Program& program = costs::declared_program();
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        costs::print_list(program, stdout);
        return 0;
    }
    const std::string rounds = take_option(argc, argv, "rounds");
    const std::string rounds_out = take_option(argc, argv, "rounds-out");
    const std::string long_rounds = take_option(argc, argv, "long-rounds");
    const std::string short_filter = take_option(argc, argv, "short-filter");
    if (!rounds.empty() && (std::atoi(rounds.c_str()) < 1 || rounds_out.empty())) {
        std::cerr << argv[0] << ": --rounds=N needs N >= 1 and --rounds-out=FILE\n";
        return 2;
    }
    register_computations(program, !rounds.empty());
    register_sweeps(program);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    int status = 0;
    if (rounds.empty()) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        status = run_in_rounds(std::atoi(rounds.c_str()), rounds_out,
                               std::atoi(long_rounds.c_str()), short_filter);
    }
    benchmark::Shutdown();
    return status;
}
