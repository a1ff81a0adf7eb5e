// What the cost report needs to know about a program, declared once, in C++,
// beside the program's source (<program>/costs.cpp): what the program
// computes, what it reads on standard input, the computations it compares and
// how often a run makes each, which of them are compared, and the sweeps
// that show how a routine's cost grows with n.
//
// A declaration includes the program's own main.cpp (with main renamed), so
// that every call it declares is compiled against the program's routines and
// built with the program's options. The tools build it several ways: into
// the benchmark harness (tools/benchmarks), which times the computations and
// sweeps and prints the whole declaration as JSON (--list) for the report, and
// with the call counter's hooks, which counts a recursion's calls at every
// size of its sweep.
//
// A declaration looks like this:
//
//     #include "costs.h"
//
//     #define main program_main
//     #include "main.cpp"
//     #undef main
//
//     COSTS_DECLARATION(program)
//     {
//         program.describe("Computes ...");
//         auto& slow = program.measure(COSTS_COMPUTATION(slow_way, 30)).taking_long();
//         auto& fast = program.measure(COSTS_COMPUTATION(fast_way, 30));
//         program.compare(slow, fast);
//         program.sweep(COSTS_SWEEP(slow_way, size), "n", costs::Class::phi_to_the_n)
//             .over(costs::arithmetic(10, 30, 2))
//             .counting_calls();
//     }

// Besides routines of scalars, a declaration calls routines given one of the
// program's functions (a comparator) or containers
// (COSTS_COMPUTATION(total, values)), function templates' instances
// (COSTS_COMPUTATION(sum<int>, values, kCount)) and member functions of the
// program's objects (COSTS_MEMBER(counter, add, 5)); costs/call.h says
// which signatures, and a declaration of another fails to compile, saying
// what to do instead.
//
// The declaration API in three topics, each a header of its own: the call
// machinery (costs/call.h), the declaration model and its macros
// (costs/declaration.h) and the size generators (costs/sizes.h).

#pragma once

#include "costs/call.h"
#include "costs/declaration.h"
#include "costs/sizes.h"
