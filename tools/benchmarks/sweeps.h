// The inputs of the growth sweeps that need more than a size: shared by the
// benchmarks that time the sweeps and by the counter of their calls, so
// that both run exactly the same calls.

#pragma once

// F(k), counted from F(0) = 0, by a loop of the harness's own (not the
// program's routine, which is what is measured). k <= 46.
inline int fibonacci_member(int k)
{
    int previous = 0;
    int current = k > 0 ? 1 : 0;
    for (int i = 1; i < k; i++) {
        int next = previous + current;
        previous = current;
        current = next;
    }
    return current;
}

// gcd's worst case for numbers up to F(k + 1): two consecutive Fibonacci
// numbers, for which every remainder step goes one member down.
inline int gcd_worst_case_first(int k)
{
    return fibonacci_member(k + 1);
}

inline int gcd_worst_case_second(int k)
{
    return fibonacci_member(k);
}
