// What the cost report measures in pamet: a remembering recursion, whose
// memory is cleared before every timed call, and an accumulator recursion,
// each against the loop; all of them in long long.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

COSTS_DECLARATION(program)
{
    program.describe(
        "Computes the 90th Fibonacci number in long long three ways: by a recursion that "
        "remembers each number it computed (179 calls, its memory cleared first), by a "
        "recursion that carries the last two numbers (91 calls), and by a loop of 90 passes.");

    auto& remembering = program.measure(COSTS_COMPUTATION(fib_pamet, 90)).restored_by(vymaz_pamet);
    auto& accumulating = program.measure(COSTS_COMPUTATION(fib_akumulator, 0, 1, 90));
    auto& loop = program.measure(COSTS_COMPUTATION(fib_cyklem, 90));
    program.compare(remembering, loop);
    program.compare(accumulating, loop);

    program.sweep(COSTS_SWEEP(fib_pamet, size), "member n", costs::Class::linear)
        .over(costs::arithmetic(10, 90, 10))
        .restored_by(vymaz_pamet)
        .counting_calls();
    program.sweep(COSTS_SWEEP(fib_akumulator, 0, 1, size), "member n", costs::Class::linear)
        .over(costs::arithmetic(10, 90, 10))
        .counting_calls();
}
