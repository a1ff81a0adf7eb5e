// What the cost report measures in hanoi: the recursion against the loop,
// and how the recursion grows with the number of disks.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

COSTS_DECLARATION(program)
{
    program.describe(
        "Counts the moves that carry 22 disks of the towers of Hanoi from one peg to another: by "
        "the recursion, in 8,388,607 calls, and by a loop over the moves, in one.");

    auto& recursive = program.measure(COSTS_COMPUTATION(presun, 22, 1, 3, 2));
    auto& loop = program.measure(COSTS_COMPUTATION(tahy, 22));
    program.compare(recursive, loop);

    program.sweep(COSTS_SWEEP(presun, size, 1, 3, 2), "disks n", costs::Class::two_to_the_n)
        .over(costs::arithmetic(4, 20, 2))
        .counting_calls();
}
