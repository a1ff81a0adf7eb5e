// What the cost report measures in rekurze: the generator and the two sorts
// on the arrays a run gives them, and how each grows with the number of
// elements, on random input and on each sort's best case.

#include "costs.h"

#include <algorithm>

#define main program_main
#include "main.cpp"
#undef main

namespace {

// ---------------------------------------------------------------------------
// The run's arrays. The generator is unseeded, so a run's first generation
// draws from the generator's start over an array of zeros, and the second
// draws the next pocet values. Each sort gets the array its generation
// leaves, put back before every timed sort.

std::vector<int> first_array;
std::vector<int> second_array;

// The state a run starts in: the array zeroed, every element in use, the
// generator at its start.
void start_of_run()
{
    std::fill_n(a, kapacita, 0);
    pocet = kapacita;
    std::srand(1);
}

void keep_first_array()
{
    start_of_run();
    generujpole();
    first_array.assign(a, a + pocet);
}

// The second generation gives the draws after the first pocet, whatever the
// array held before.
void keep_second_array()
{
    start_of_run();
    for (int k = 0; k < pocet; k++) {
        // NOLINTNEXTLINE(cert-msc30-c,cert-msc50-cpp): the run's own draws
        static_cast<void>(std::rand());
    }
    generujpole();
    second_array.assign(a, a + pocet);
}

void put_back(const std::vector<int>& values)
{
    pocet = kapacita;
    std::copy(values.begin(), values.end(), a);
}

// ---------------------------------------------------------------------------
// The sweeps' inputs: n values of the generator's kind (1 to RAND_MAX / 1000
// + 1, drawn from its start), kept apart from the run's array.

std::vector<int> random_values;
std::vector<int> values;

void draw_values(std::int64_t n)
{
    std::srand(1);
    random_values.resize(static_cast<std::size_t>(n));
    for (int& value : random_values) {
        // NOLINTNEXTLINE(cert-msc30-c,cert-msc50-cpp): the programs' own draws
        value = std::rand() / 1000 + 1;
    }
    values = random_values;
}

void put_back_random_values()
{
    std::copy(random_values.begin(), random_values.end(), values.begin());
}

// A sort's best case: n values of the generator's kind, already in the
// sort's order, so that no exchange happens and the input stays as it is
// from one timed sort to the next. A pass over ordered values compares
// every neighbour and exchanges none, whatever the values are, so they are
// spread evenly over the generator's range rather than drawn and sorted:
// sorting a million values in this file, built without optimisation, would
// cost more than the sweep itself.
void ordered_values(std::int64_t n, bool descending)
{
    const std::int64_t largest = RAND_MAX / 1000 + 1;
    values.resize(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; k++) {
        const std::int64_t rank = descending ? n - 1 - k : k;
        values[static_cast<std::size_t>(k)] = static_cast<int>(1 + rank * (largest - 1) / n);
    }
}

void ascending_values(std::int64_t n)
{
    ordered_values(n, false);
}

void descending_values(std::int64_t n)
{
    ordered_values(n, true);
}

// The generator over n elements, from the state a run starts in.
void generator_over(std::int64_t n)
{
    start_of_run();
    pocet = static_cast<int>(n);
}

void generator_restart()
{
    std::fill_n(a, kapacita, 0);
    std::srand(1);
}

}  // namespace

COSTS_DECLARATION(program)
{
    program.describe(
        "Fills an array of 20000 integers with pseudo-random values, scanning the array up to "
        "each new element (quadratic work), sorts it ascending with a bubble sort, refills it "
        "and sorts it descending with a shaker (bidirectional bubble) sort.");

    auto& generation =
        program.measure(COSTS_COMPUTATION(generujpole)).made(2).taking_long().restored_by(
            start_of_run);
    auto& bubble = program.measure(COSTS_COMPUTATION(bubbleSort, a, pocet))
                       .taking_long()
                       .prepared_by(keep_first_array)
                       .restored_by([] { put_back(first_array); });
    auto& shaker = program.measure(COSTS_COMPUTATION(bubbleSortShakerSort, a, pocet))
                       .taking_long()
                       .prepared_by(keep_second_array)
                       .restored_by([] { put_back(second_array); });
    program.compare(bubble, shaker);
    program.compare(bubble, generation);
    program.compare(shaker, generation);

    program.sweep(COSTS_SWEEP(generujpole), "pocet elements", costs::Class::quadratic)
        .over(costs::geometric(625, 20000, 2))
        .prepared_by(generator_over)
        .restored_by(generator_restart)
        .predicting(1000000);
    program.sweep(COSTS_SWEEP(bubbleSort, values.data(), size), "random", costs::Class::quadratic)
        .over(costs::geometric(625, 20000, 2))
        .prepared_by(draw_values)
        .restored_by(put_back_random_values)
        .predicting(1000000);
    program.sweep(COSTS_SWEEP(bubbleSort, values.data(), size), "sorted", costs::Class::linear)
        .over(costs::geometric(1024, 1 << 20, 4))
        .prepared_by(ascending_values)
        .predicting(100000000);
    program.sweep(COSTS_SWEEP(bubbleSortShakerSort, values.data(), size), "random",
                  costs::Class::quadratic)
        .over(costs::geometric(625, 20000, 2))
        .prepared_by(draw_values)
        .restored_by(put_back_random_values)
        .predicting(1000000);
    program.sweep(COSTS_SWEEP(bubbleSortShakerSort, values.data(), size),
                  "non-increasing (its best case)", costs::Class::linear)
        .over(costs::geometric(1024, 1 << 20, 4))
        .prepared_by(descending_values)
        .predicting(100000000);
}
