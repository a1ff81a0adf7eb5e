// What the reports measure in stala: its one computation.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

COSTS_DECLARATION(program)
{
    program.describe("Doubles 21.");
    program.measure(COSTS_COMPUTATION(dvakrat, 21));
}
