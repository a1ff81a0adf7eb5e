// What the reports measure in dvojnasobek: its two computations, and how
// the sum of 1 to n grows.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

COSTS_DECLARATION(program)
{
    program.describe("A sum of a million numbers, and the sum of 1 to n.");
    program.measure(COSTS_COMPUTATION(prace, 1000000));
    program.measure(COSTS_COMPUTATION(trojuhelnik, 1000));
    program.sweep(COSTS_SWEEP(trojuhelnik, size), "n", costs::Class::linear)
        .over(costs::geometric(64, 4096, 2));
}
