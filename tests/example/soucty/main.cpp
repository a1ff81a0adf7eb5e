// Soucty: the sum 1 + 2 + ... + n three ways. Two routines of one name,
// soucet: the plain recursion, which adds on the way back, and the
// recursion with an accumulator, which adds on the way down; and the
// formula n (n + 1) / 2, which costs the same for any n.

#include <cstdio>

// n + (n - 1) + ... + 1, adding each term once the rest is known.
int soucet(int n)
{
    if (n == 0) {
        return 0;
    }
    return n + soucet(n - 1);
}

// The same, each term added to the accumulator on the way down.
int soucet(int n, int akumulator)
{
    if (n == 0) {
        return akumulator;
    }
    return soucet(n - 1, akumulator + n);
}

int vzorcem(int n)
{
    return n * (n + 1) / 2;
}

int main()
{
    const int n = 20000;
    std::printf("Soucet 1 az %d, rekurzi:\n%d\n", n, soucet(n));
    std::printf("Soucet 1 az %d, rekurzi s akumulatorem:\n%d\n", n, soucet(n, 0));
    std::printf("Soucet 1 az %d, vzorcem:\n%d\n", n, vzorcem(n));
    return 0;
}
