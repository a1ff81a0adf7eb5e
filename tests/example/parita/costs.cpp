// What the cost report measures in parita: the mutual recursion against
// the remainder, how the recursion grows with n, and that the remainder
// does not grow at all.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

COSTS_DECLARATION(program)
{
    program.describe(
        "Tells whether 30,000 is even twice: by two routines that call each other down to 0, "
        "in 30,001 calls, and by the remainder after division by two, in one.");

    auto& recursive = program.measure(COSTS_COMPUTATION(sudy, 30000));
    auto& remainder = program.measure(COSTS_COMPUTATION(zbytkem, 30000));
    program.compare(recursive, remainder);

    // Its stack stays in the second-level cache at these sizes.
    program.sweep(COSTS_SWEEP(sudy, size), "n", costs::Class::linear)
        .over(costs::geometric(64, 4096, 2))
        .counting_calls();
    program.sweep(COSTS_SWEEP(zbytkem, size), "n", costs::Class::constant)
        .over(costs::geometric(64, 1048576, 4));
}
