// The call counter's count of a recursion: the entries of a routine and of
// every routine that calls it back, so that routines that call one another
// are one recursion, and a helper that the recursion calls is not part of
// it.

#include <gtest/gtest.h>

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
