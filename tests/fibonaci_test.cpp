// fibonaci's two routines, compiled from the program's own source with main
// renamed: the same members of the sequence, at very different cost.

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>

#include "call_counter.h"

// The headers come before this define, so only the program's main is renamed and gtest_main or the
// test build can keep its own.
#define main fibonaci_main
#include "fibonaci/main.cpp"
#undef main

namespace {

using call_counter::address;

// The counter is told which routines to follow by address, so both are kept here once for every
// test.
void* const REKURZIVNE = address(Fibonacci_rekurzivne);
void* const ITERACI = address(Fibonacci_iteraci);

// One row of the table that both parameterised tests run over.
struct Member {
    int to;
    int value;
    // An argument of 0 or 1 takes one call, and a larger one takes one plus the calls of its two
    // predecessors. For 7 that is 2 * 21 - 1 = 41.
    long activations;  // of Fibonacci_rekurzivne: 2 * F(to + 1) - 1
};

void PrintTo(const Member& m, std::ostream* os)
{
    *os << "F(" << m.to << ")";
}

class Members : public testing::TestWithParam<Member> {};

TEST_P(Members, RecursionMakesEveryCallOfTheRecurrence)
{
    // Both routines are watched, so that the zero expected below shows that the recursion never
    // falls back on the loop.
    call_counter::watch({REKURZIVNE, ITERACI});
    EXPECT_EQ(Fibonacci_rekurzivne(GetParam().to), GetParam().value);
    EXPECT_EQ(call_counter::calls(REKURZIVNE), GetParam().activations);
    EXPECT_EQ(call_counter::calls(ITERACI), 0);
}

TEST_P(Members, LoopGivesTheSameInOneCall)
{
    call_counter::watch({REKURZIVNE, ITERACI});
    EXPECT_EQ(Fibonacci_iteraci(GetParam().to), GetParam().value);
    EXPECT_EQ(call_counter::calls(ITERACI), 1);
    EXPECT_EQ(call_counter::calls(REKURZIVNE), 0);
}

INSTANTIATE_TEST_SUITE_P(Small, Members,
                         testing::Values(Member{0, 0, 1}, Member{1, 1, 1}, Member{2, 1, 3},
                                         Member{3, 2, 5}, Member{7, 13, 41}, Member{10, 55, 177},
                                         Member{25, 75025, 242785}));

TEST(Loop, ReachesMembersTooCostlyForTheRecursion)
{
    struct Case {
        int to;
        int value;
    };
    // F(46) is the last member that fits an int. F(47) is 2971215073, which less 2^32 is
    // -1323752223, and F(48) is 4807526976, which less 2^32 is 512559680.
    for (Case c :
         {Case{40, 102334155}, Case{46, 1836311903}, Case{47, -1323752223}, Case{48, 512559680}}) {
        EXPECT_EQ(Fibonacci_iteraci(c.to), c.value) << "F(" << c.to << ")";
    }
}

TEST(NegativeArgument, GivesZeroAtOnce)
{
    for (int to : {-1, -2, INT_MIN}) {
        // The watch is renewed on each pass because the count of 1 below is meant for one argument
        // alone.
        call_counter::watch({REKURZIVNE, ITERACI});
        EXPECT_EQ(Fibonacci_iteraci(to), 0) << to;
        EXPECT_EQ(Fibonacci_rekurzivne(to), 0) << to;
        // A single activation means that the routine returned without recursing, which matters
        // most for INT_MIN, where to - 1 would overflow.
        EXPECT_EQ(call_counter::calls(REKURZIVNE), 1) << to;
    }
}

}  // namespace
