// What the cost report measures in vypocty: the six computations of its test
// sequence, the recursive factorial against the accumulator one, and how the
// recursions, the power and gcd grow with n.

#include "costs.h"

#define main program_main
#include "main.cpp"
#undef main

namespace {

// gcd's worst case below a size: two consecutive Fibonacci numbers, for which
// every remainder step goes one member down. The members come from a loop of
// this file's own, not from the program's fib, which is what is measured.
std::vector<std::int64_t> fibonacci_members(int first, int last, int step)
{
    std::vector<std::int64_t> members;
    std::int64_t previous = 0;
    std::int64_t current = 1;
    for (int k = 1; k <= last; k++) {
        if (k >= first && (k - first) % step == 0) {
            members.push_back(current);
        }
        std::int64_t next = previous + current;
        previous = current;
        current = next;
    }
    return members;
}

// The Fibonacci member before n, itself a member greater than 1.
std::int64_t member_before(std::int64_t n)
{
    std::int64_t previous = 1;
    std::int64_t current = 2;
    while (current < n) {
        std::int64_t next = previous + current;
        previous = current;
        current = next;
    }
    return previous;
}

}  // namespace

COSTS_DECLARATION(program)
{
    program.describe(
        "Asks whether to start; answered a, it computes factorial 35 recursively and with an "
        "accumulator, the 10th Fibonacci number recursively, the greatest common divisor of 9 "
        "and 21, 5 to the power 3 and the square root of 25 by integer Newton steps, and prints "
        "the last four results.");
    program.reads("a\n");

    auto& factorial = program.measure(COSTS_COMPUTATION(faktorial, 35));
    auto& accumulated = program.measure(COSTS_COMPUTATION(faktorialOpt, 35, 1));
    program.measure(COSTS_COMPUTATION(fib, 10));
    program.measure(COSTS_COMPUTATION(gcd, 9, 21));
    program.measure(COSTS_COMPUTATION(mocneni, 5, 3));
    program.measure(COSTS_COMPUTATION(odmocneni, 2, 25));
    program.compare(factorial, accumulated);

    // The recursions' stacks stay in the second-level cache at these sizes.
    program.sweep(COSTS_SWEEP(fib, size), "member n", costs::Class::phi_to_the_n)
        .over(costs::arithmetic(12, 32, 2))
        .counting_calls()
        .predicting(50);
    program.sweep(COSTS_SWEEP(faktorial, size), "n", costs::Class::linear)
        .over(costs::geometric(64, 8192, 2))
        .counting_calls()
        .predicting(100000);
    program.sweep(COSTS_SWEEP(faktorialOpt, size, 1), "n, p = 1", costs::Class::linear)
        .over(costs::geometric(64, 8192, 2))
        .counting_calls()
        .predicting(100000);
    program.sweep(COSTS_SWEEP(mocnenikladnym, 3, size), "exponent b, base 3", costs::Class::linear)
        .over(costs::geometric(64, 1 << 20, 4))
        .predicting(1000000000);
    program.sweep(COSTS_SWEEP(gcd, size, member_before(size)), "consecutive Fibonacci numbers",
                  costs::Class::logarithmic)
        .over(fibonacci_members(7, 46, 3))
        .counting_calls()
        .predicting(1000000000000000000);
}
