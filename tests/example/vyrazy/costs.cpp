// What the cost report measures in vyrazy: the recursive descent against
// the loop with its own stacks, on the short expression that main evaluates
// first (main evaluates a nested one too, which is no part of it), and both
// over the nesting depth of an expression.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

namespace {

const int kNejhloubeji = 256;
char hluboky[2 * kNejhloubeji + 2];     // "((...(1)...))", n deep

// Builds the expression of nesting depth n.
void postav_vnoreny(std::int64_t n)
{
    int k = 0;
    for (std::int64_t i = 0; i < n; i++) {
        hluboky[k++] = '(';
    }
    hluboky[k++] = '1';
    for (std::int64_t i = 0; i < n; i++) {
        hluboky[k++] = ')';
    }
    hluboky[k] = '\0';
}

}  // namespace

COSTS_DECLARATION(program)
{
    program.describe(
        "Evaluates 2*(3+4)+5*(1+1) by a recursive descent of three routines that call one "
        "another, and by a loop with two stacks of its own; main evaluates a nested expression "
        "too.");

    auto& recursive = program.measure(COSTS_COMPUTATION(vyraz, vstup, delka))
                          .restored_by(na_zacatek);
    auto& loop = program.measure(COSTS_COMPUTATION(zasobnikem, vstup, delka));
    program.compare(recursive, loop);
    program.measure(COSTS_COMPUTATION(pocet_znaku, "1&2<3*4", 7, '&'));

    program.sweep(COSTS_SWEEP(vyraz, hluboky, static_cast<int>(2 * size + 1)), "nesting depth n",
                  costs::Class::linear)
        .over(costs::geometric(4, kNejhloubeji, 2))
        .prepared_by(postav_vnoreny)
        .restored_by(na_zacatek)
        .counting_calls();
    program.sweep(COSTS_SWEEP(zasobnikem, hluboky, static_cast<int>(2 * size + 1)),
                  "nesting depth n", costs::Class::linear)
        .over(costs::geometric(4, kNejhloubeji, 2))
        .prepared_by(postav_vnoreny);
}
