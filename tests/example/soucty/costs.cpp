// What the cost report measures in soucty: two overloads of soucet, picked
// by their arguments as a call picks them, against the formula.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

COSTS_DECLARATION(program)
{
    program.describe(
        "Sums 1 to 20,000 three ways: by a recursion of 20,001 calls adding on the way back, by "
        "an overload of the same name adding on the way down into an accumulator, and by the "
        "formula n (n + 1) / 2 in one call.");

    auto& plain = program.measure(COSTS_COMPUTATION(soucet, 20000));
    auto& accumulated = program.measure(COSTS_COMPUTATION(soucet, 20000, 0));
    auto& formula = program.measure(COSTS_COMPUTATION(vzorcem, 20000));
    program.compare(plain, formula);
    program.compare(accumulated, formula);

    // Their stacks stay in the second-level cache at these sizes.
    program.sweep(COSTS_SWEEP(soucet, size), "n", costs::Class::linear)
        .over(costs::geometric(64, 4096, 2))
        .counting_calls();
    program.sweep(COSTS_SWEEP(soucet, size, 0), "n, acc = 0", costs::Class::linear)
        .over(costs::geometric(64, 4096, 2))
        .counting_calls();
}
