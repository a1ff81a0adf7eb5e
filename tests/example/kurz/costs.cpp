// What the cost report measures in kurz: the recursive template against the
// loop over the same array; the insertion sort in both orders, its order a
// comparison passed as a function; the countdown through a function
// pointer; the routine whose calls differ, as main makes its first; the
// counter's member function; and the sum of a std::vector the declaration
// fills. The template's sum grows as n, and so does the routine whose every
// call does one pass more (each point its first call).

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

namespace {

// The sweep's input: as long as any size the instructions job runs it at
// (where its stack would run out, too).
const int kNejvic = 1 << 20;
int velke[kNejvic];

std::vector<int> vektor;

void priprav_velke(std::int64_t n)
{
    napln(velke, static_cast<int>(n < kNejvic ? n : kNejvic));
}

void priprav_pole()
{
    napln(pole, kPocet);
}

void priprav_k_razeni()
{
    napln(kSerazeni, kPocet);
}

void priprav_odpocet()
{
    dalsi = odpocet;
}

void priprav_vektor()
{
    vektor.assign(pole, pole + kPocet);
    napln(vektor.data(), kPocet);
}

}  // namespace

COSTS_DECLARATION(program)
{
    program.describe(
        "Sums 1,000 numbers by a recursive function template and by a loop, sorts them both "
        "ways with a comparison passed as a function, counts down through a function "
        "pointer, and makes a routine whose every call does one pass more.");

    auto& recursive = program.measure(COSTS_COMPUTATION(soucet<int>, pole, kPocet))
                          .prepared_by(priprav_pole);
    auto& loop = program.measure(COSTS_COMPUTATION(soucet_cyklem, pole, kPocet))
                     .prepared_by(priprav_pole);
    program.compare(recursive, loop);
    auto& ascending = program.measure(COSTS_COMPUTATION(setrid, kSerazeni, kPocet, mensi))
                          .restored_by(priprav_k_razeni);
    auto& descending = program.measure(COSTS_COMPUTATION(setrid, kSerazeni, kPocet, vetsi))
                           .restored_by(priprav_k_razeni);
    program.compare(ascending, descending);
    program.measure(COSTS_COMPUTATION(odpocet, 100)).prepared_by(priprav_odpocet);
    program.measure(COSTS_COMPUTATION(prace, 100));
    program.measure(COSTS_MEMBER(citac, pricti, 10));
    program.measure(COSTS_COMPUTATION(soucet_vektoru, vektor)).prepared_by(priprav_vektor);

    program.sweep(COSTS_SWEEP(soucet<int>, velke, static_cast<int>(size)), "n",
                  costs::Class::linear)
        .over(costs::geometric(16, 4096, 2))
        .prepared_by(priprav_velke)
        .counting_calls();
    // Its calls are not alike: each point is its first call.
    program.sweep(COSTS_SWEEP(prace, static_cast<int>(size)), "n", costs::Class::linear)
        .over(costs::geometric(16, 4096, 2));
}
