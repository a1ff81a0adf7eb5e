// Pamet: the 90th Fibonacci number, in long long, three ways. A recursion
// that remembers every number it has computed (so each is computed once),
// a recursion that carries the last two numbers in accumulators, and a
// loop. The remembering recursion and the loop add with the same helper.

#include <cstdio>

const int kNejvice = 92;     // F(92) is the last that fits in a long long

long long pamet[kNejvice + 1];   // 0: not computed yet

long long secti(long long a, long long b)
{
    return a + b;
}

void vymaz_pamet()
{
    for (int k = 0; k <= kNejvice; k++) {
        pamet[k] = 0;
    }
}

long long fib_pamet(int n)
{
    if (n < 2) {
        return n;
    }
    if (pamet[n] == 0) {
        pamet[n] = secti(fib_pamet(n - 1), fib_pamet(n - 2));
    }
    return pamet[n];
}

long long fib_akumulator(long long predchozi, long long posledni, int zbyva)
{
    if (zbyva == 0) {
        return predchozi;
    }
    return fib_akumulator(posledni, predchozi + posledni, zbyva - 1);
}

long long fib_cyklem(int n)
{
    long long predchozi = 0;
    long long posledni = 1;
    for (int k = 0; k < n; k++) {
        const long long dalsi = secti(predchozi, posledni);
        predchozi = posledni;
        posledni = dalsi;
    }
    return predchozi;
}

int main()
{
    const int n = 90;
    vymaz_pamet();
    std::printf("Fibonacci(%d) rekurzi s pameti:\n%lld\n", n, fib_pamet(n));
    std::printf("Fibonacci(%d) rekurzi s akumulatory:\n%lld\n", n, fib_akumulator(0, 1, n));
    std::printf("Fibonacci(%d) cyklem:\n%lld\n", n, fib_cyklem(n));
    return 0;
}
