// The call counter's count of a recursion: the entries of a routine and of
// every routine that calls it back, so that routines that call one another
// are one recursion, and a helper that the recursion calls is not part of
// it; and how deep it went and the stack it took there, exactly.

#include <gtest/gtest.h>

#include <vector>

#include "call_counter.h"

// In recursion_fixture.cpp, which the hooks count.
void helper(int n);
bool even(int n);
bool odd(int n);
int self(int n);

TEST(CallCounter, RoutinesThatCallOneAnotherAreOneRecursion)
{
    // (At n = 1 even calls odd, which returns without calling even back:
    // no cycle is seen, and even's one entry is the recursion.)
    for (int n : {0, 2, 9, 3000}) {
        call_counter::record_recursion();
        EXPECT_EQ(even(n), n % 2 == 0);
        // n + 1 activations: even's and odd's, never the helper's.
        EXPECT_EQ(call_counter::recursion_calls(call_counter::address(&even)), n + 1) << n;
        EXPECT_EQ(call_counter::recursion_calls(call_counter::address(&helper)),
                  n / 2 + 1) << n;
    }
    call_counter::record_recursion();
    EXPECT_EQ(self(10), 55);
    EXPECT_EQ(call_counter::recursion_calls(call_counter::address(&self)), 177);
    EXPECT_EQ(call_counter::recursion_calls(call_counter::address(&odd)), -1)
        << "a routine not entered since the record began";
}

TEST(CallCounter, DepthAndStackOfARecursion)
{
    // self(n) is n routines deep (self(1) calls none). even(9) to odd(0)
    // are ten, and even(1)'s helper is the tenth level too; even(8)'s chain
    // ends at even(0), whose helper is one deeper. Each level of self takes
    // one frame more, the same bytes at every level, the same on each run.
    struct Case {
        int n;
        long depth;
        long stack;
    };
    std::vector<Case> measured;
    for (int n : {2, 3, 4, 10, 20, 20}) {
        call_counter::record_recursion();
        self(n);
        measured.push_back({n, call_counter::recursion_depth(),
                            call_counter::recursion_stack_bytes()});
        EXPECT_EQ(measured.back().depth, n) << n;
    }
    const long frame = measured[1].stack - measured[0].stack;
    EXPECT_GT(frame, 0);
    for (const Case& c : measured) {
        EXPECT_EQ(c.stack, measured[0].stack + (c.n - measured[0].n) * frame) << c.n;
    }
    EXPECT_EQ(measured.back().stack, measured[measured.size() - 2].stack);
    EXPECT_GE(measured[0].stack, 2 * frame) << "the first frame is counted whole";

    call_counter::record_recursion();
    even(9);
    EXPECT_EQ(call_counter::recursion_depth(), 10);
    call_counter::record_recursion();
    even(8);
    EXPECT_EQ(call_counter::recursion_depth(), 10);
    call_counter::record_depth();
    self(20);
    EXPECT_EQ(call_counter::recursion_depth(), 20) << "measured without the record";
    EXPECT_EQ(call_counter::recursion_stack_bytes(), measured.back().stack);
    call_counter::record_recursion();
    EXPECT_EQ(call_counter::recursion_stack_bytes(), -1) << "nothing entered";
}
