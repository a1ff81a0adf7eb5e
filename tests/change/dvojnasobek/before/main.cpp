// Dvojnasobek, before the edit: a sum of a million numbers, and the sum of
// 1 to n by its formula.

#include <cstdio>

long long soucet(long long n)
{
    long long s = 0;
    for (long long k = 0; k < n; k++) {
        s += k;
    }
    return s;
}

long long prace(long long n)
{
    return soucet(n);
}

long long trojuhelnik(long long n)
{
    return n * (n + 1) / 2;
}

int main()
{
    std::printf("Prace: %lld\n", prace(1000000));
    std::printf("Trojuhelnik: %lld\n", trojuhelnik(1000));
    return 0;
}
