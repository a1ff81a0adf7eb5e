// Counts the calls that one call of a recursive routine makes at each size
// of its growth sweep, with the call counter: the programs' routines are
// built into this program with the counter's hooks.
//
// usage: growth_calls <routine> <size>...   (prints "<size> <calls>" lines)

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "call_counter.h"
#include "routines.h"
#include "sweeps.h"

namespace {

struct Recursion {
    const char* name;
    void* routine;
    void (*call)(int size);
};

void fibonacci_recursively(int n)
{
    static_cast<void>(Fibonacci_rekurzivne(n));
}

void fibonacci_number(int n)
{
    static_cast<void>(fib(n));
}

void factorial(int n)
{
    static_cast<void>(faktorial(n));
}

void accumulator_factorial(int n)
{
    static_cast<void>(faktorialOpt(n, 1));
}

void gcd_worst_case(int k)
{
    static_cast<void>(gcd(gcd_worst_case_first(k), gcd_worst_case_second(k)));
}

}  // namespace

int main(int argc, char** argv)
{
    const Recursion recursions[] = {
        {"Fibonacci_rekurzivne", call_counter::address(Fibonacci_rekurzivne), fibonacci_recursively},
        {"fib", call_counter::address(fib), fibonacci_number},
        {"faktorial", call_counter::address(faktorial), factorial},
        {"faktorialOpt", call_counter::address(faktorialOpt), accumulator_factorial},
        {"gcd", call_counter::address(gcd), gcd_worst_case},
    };
    if (argc < 2) {
        std::fprintf(stderr, "usage: growth_calls <routine> <size>...\n");
        return 2;
    }
    for (const Recursion& recursion : recursions) {
        if (std::strcmp(argv[1], recursion.name) != 0) {
            continue;
        }
        for (int k = 2; k < argc; k++) {
            const int size = std::atoi(argv[k]);
            call_counter::watch({recursion.routine});
            recursion.call(size);
            std::printf("%d %ld\n", size, call_counter::calls(recursion.routine));
        }
        return 0;
    }
    std::fprintf(stderr, "growth_calls: no recursion named %s\n", argv[1]);
    return 2;
}
