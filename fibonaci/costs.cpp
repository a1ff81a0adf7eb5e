// What the cost report measures in fibonaci: F(40) by the recurrence against
// F(40) by the loop, and how each grows with the member n.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

COSTS_DECLARATION(program)
{
    program.describe(
        "Computes the 40th Fibonacci number twice: by the defining recurrence, which calls "
        "itself 331,160,280 times, and by a loop of 39 passes in one call.");

    auto& recursive = program.measure(COSTS_COMPUTATION(Fibonacci_rekurzivne, 40)).taking_long();
    auto& iterative = program.measure(COSTS_COMPUTATION(Fibonacci_iteraci, 40));
    program.compare(recursive, iterative);

    // The recursion's stack stays in the second-level cache at these sizes.
    program.sweep(COSTS_SWEEP(Fibonacci_rekurzivne, size), "member n", costs::Class::phi_to_the_n)
        .over(costs::arithmetic(12, 32, 2))
        .counting_calls()
        .predicting(50);
    program.sweep(COSTS_SWEEP(Fibonacci_iteraci, size), "member n", costs::Class::linear)
        .over(costs::geometric(64, 65536, 2))
        .predicting(1000000000);
}
