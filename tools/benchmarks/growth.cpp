// The growth sweeps: each routine of the programs timed over a range of
// sizes, so that the growth report can find from the data how its cost
// grows. Names are "growth/<program>/<routine>[/<input>]", and Google
// Benchmark adds the size; where the size is not the argument itself (the
// gcd sweep), the counter "n" holds it.
//
// Like the computations, the routines keep the programs' unoptimised build
// and this file is optimised.

#include "growth.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "routines.h"
#include "sweeps.h"

namespace {

int size_of(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// ---------------------------------------------------------------------------
// One call at each size.

// One call of routine(n) at each size n; routine is known when this is
// compiled, so the loop calls it directly.
template <int (*routine)(int)> void member(benchmark::State& state)
{
    const int n = size_of(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(routine(n));
    }
}

// The routines whose size is one of two arguments, as one-argument calls.
int accumulator_factorial(int n)
{
    return faktorialOpt(n, 1);
}

int power_of_three(int b)
{
    return mocnenikladnym(3, b);
}

void gcd_worst_case(benchmark::State& state)
{
    const int k = size_of(state);
    const int first = gcd_worst_case_first(k);
    const int second = gcd_worst_case_second(k);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gcd(first, second));
    }
    state.counters["n"] = first;
}

// ---------------------------------------------------------------------------
// rekurze: the generator over pocet elements, and the sorts on arrays of
// the generator's kind of values (1 to RAND_MAX / 1000 + 1, drawn from the
// unseeded start), refilled outside the timing before every sort that
// changes them.

void generation(benchmark::State& state)
{
    const int saved = rekurze::element_count();
    rekurze::set_element_count(size_of(state));
    for (auto _ : state) {
        state.PauseTiming();
        std::fill_n(rekurze::test_array(), rekurze::capacity(), 0);
        std::srand(1);
        state.ResumeTiming();
        generujpole();
    }
    rekurze::set_element_count(saved);
}

std::vector<int> random_values(int count)
{
    std::srand(1);
    std::vector<int> values(static_cast<std::size_t>(count));
    for (int& value : values) {
        // NOLINTNEXTLINE(cert-msc30-c,cert-msc50-cpp): the programs' own draws
        value = std::rand() / 1000 + 1;
    }
    return values;
}

template <void (*sort)(int*, int)> void on_random(benchmark::State& state)
{
    const std::vector<int> input = random_values(size_of(state));
    std::vector<int> values = input;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), values.begin());
        state.ResumeTiming();
        sort(values.data(), size_of(state));
    }
}

// An input already in the sort's order: no exchange happens, so it stays
// as it is from one timed sort to the next.
template <void (*sort)(int*, int), bool descending> void on_ordered(benchmark::State& state)
{
    std::vector<int> values = random_values(size_of(state));
    std::sort(values.begin(), values.end());
    if (descending) {
        std::reverse(values.begin(), values.end());
    }
    for (auto _ : state) {
        sort(values.data(), size_of(state));
    }
    benchmark::DoNotOptimize(values.data());
}

// Sizes n = from, from * factor, ... up to to.
std::vector<int64_t> geometric(int64_t from, int64_t to, int64_t factor)
{
    std::vector<int64_t> sizes;
    for (int64_t n = from; n <= to; n *= factor) {
        sizes.push_back(n);
    }
    return sizes;
}

std::vector<int64_t> arithmetic(int64_t from, int64_t to, int64_t step)
{
    std::vector<int64_t> sizes;
    for (int64_t n = from; n <= to; n += step) {
        sizes.push_back(n);
    }
    return sizes;
}

struct Sweep {
    const char* name;
    void (*run)(benchmark::State&);
    std::vector<int64_t> sizes;
};

}  // namespace

void register_growth()
{
    // Each sweep is long enough to show its class and short enough that
    // the whole set runs in seconds on a few cores; the recursion's stack
    // stays in the second-level cache.
    const Sweep sweeps[] = {
        {"growth/fibonaci/Fibonacci_rekurzivne", member<Fibonacci_rekurzivne>, arithmetic(12, 32, 2)},
        {"growth/fibonaci/Fibonacci_iteraci", member<Fibonacci_iteraci>, geometric(64, 65536, 2)},
        {"growth/vypocty/fib", member<fib>, arithmetic(12, 32, 2)},
        {"growth/vypocty/faktorial", member<faktorial>, geometric(64, 8192, 2)},
        {"growth/vypocty/faktorialOpt", member<accumulator_factorial>, geometric(64, 8192, 2)},
        {"growth/vypocty/mocnenikladnym", member<power_of_three>, geometric(64, 1 << 20, 4)},
        {"growth/vypocty/gcd", gcd_worst_case, arithmetic(6, 45, 3)},
        {"growth/rekurze/generujpole", generation, geometric(625, 20000, 2)},
        {"growth/rekurze/bubbleSort/random", on_random<bubbleSort>, geometric(625, 20000, 2)},
        {"growth/rekurze/bubbleSort/sorted", on_ordered<bubbleSort, false>,
         geometric(1024, 1 << 20, 4)},
        {"growth/rekurze/bubbleSortShakerSort/random", on_random<bubbleSortShakerSort>,
         geometric(625, 20000, 2)},
        {"growth/rekurze/bubbleSortShakerSort/non-increasing",
         on_ordered<bubbleSortShakerSort, true>, geometric(1024, 1 << 20, 4)},
    };
    for (const Sweep& sweep : sweeps) {
        auto* benchmark = benchmark::RegisterBenchmark(sweep.name, sweep.run);
        for (int64_t n : sweep.sizes) {
            benchmark->Arg(n);
        }
        benchmark->Repetitions(5)->MinTime(0.02);
    }
}
