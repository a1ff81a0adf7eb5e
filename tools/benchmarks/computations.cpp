// The computations that the programs compare, each timed as its program's
// driver makes it, on the programs' own routines without any profiling.
// The names, "<program>/<call>", are what the profile report looks for.
//
// This file is built with optimisation: what is timed is the routines,
// which keep the programs' unoptimised build (<program>_routines.cpp), and
// the loop around them should add as little as it can.

#include "computations.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "routines.h"

namespace {

// Times one computation that takes its fixed arguments: the computation is
// a function known when this is compiled, so the loop calls the routine
// directly.
template <auto computation> void timed(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(computation());
    }
}

// ---------------------------------------------------------------------------
// rekurze: each step on the array the run gives it. The generator is
// unseeded, so the run's first generation draws from the generator's start
// over an array of zeros, and the second draws the next pocet values. Each
// sort gets the array its generation leaves, restored before every timed
// sort; the restoring stays out of the timing.

void start_of_run()
{
    std::fill_n(rekurze::test_array(), rekurze::capacity(), 0);
    std::srand(1);  // where an unseeded generator starts
}

std::vector<int> first_array()
{
    start_of_run();
    generujpole();
    return {rekurze::test_array(), rekurze::test_array() + rekurze::element_count()};
}

// The second generation gives the draws after the first pocet, whatever the
// array held before.
std::vector<int> second_array()
{
    start_of_run();
    for (int k = 0; k < rekurze::element_count(); k++) {
        // NOLINTNEXTLINE(cert-msc30-c,cert-msc50-cpp): the run's own draws
        static_cast<void>(std::rand());
    }
    generujpole();
    return {rekurze::test_array(), rekurze::test_array() + rekurze::element_count()};
}

void generation(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        start_of_run();
        state.ResumeTiming();
        generujpole();
    }
}

void sort_of(benchmark::State& state, void (*sort)(int*, int), const std::vector<int>& input)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), rekurze::test_array());
        state.ResumeTiming();
        sort(rekurze::test_array(), rekurze::element_count());
    }
}

void bubble_sort(benchmark::State& state)
{
    sort_of(state, bubbleSort, first_array());
}

void shaker_sort(benchmark::State& state)
{
    sort_of(state, bubbleSortShakerSort, second_array());
}

// Every computation is timed in five repetitions, so that each time comes
// with its spread. One that takes well under a millisecond runs many times
// in each, after a short warm-up; one that takes a good part of a second
// runs once in each.
enum class Weight { light, heavy };

struct Computation {
    const char* name;
    void (*run)(benchmark::State&);
    Weight weight;
};

constexpr Computation kComputations[] = {
    {"fibonaci/Fibonacci_rekurzivne(40)", timed<+[] { return Fibonacci_rekurzivne(40); }>,
     Weight::heavy},
    {"fibonaci/Fibonacci_iteraci(40)", timed<+[] { return Fibonacci_iteraci(40); }>,
     Weight::light},
    // vypocty: the six computations of its test sequence.
    {"vypocty/faktorial(35)", timed<+[] { return faktorial(35); }>, Weight::light},
    {"vypocty/faktorialOpt(35, 1)", timed<+[] { return faktorialOpt(35, 1); }>, Weight::light},
    {"vypocty/fib(10)", timed<+[] { return fib(10); }>, Weight::light},
    {"vypocty/gcd(9, 21)", timed<+[] { return gcd(9, 21); }>, Weight::light},
    {"vypocty/mocneni(5, 3)", timed<+[] { return mocneni(5, 3); }>, Weight::light},
    {"vypocty/odmocneni(2, 25)", timed<+[] { return odmocneni(2, 25); }>, Weight::light},
    {"rekurze/generujpole()", generation, Weight::heavy},
    {"rekurze/bubbleSort(a, pocet)", bubble_sort, Weight::heavy},
    {"rekurze/bubbleSortShakerSort(a, pocet)", shaker_sort, Weight::heavy},
};

constexpr int kRepetitions = 5;

}  // namespace

void register_computations()
{
    for (const Computation& computation : kComputations) {
        auto* benchmark = benchmark::RegisterBenchmark(computation.name, computation.run);
        benchmark->Repetitions(kRepetitions);
        if (computation.weight == Weight::heavy) {
            benchmark->Iterations(1);
        } else {
            benchmark->MinTime(0.05)->MinWarmUpTime(0.02);
        }
    }
}
