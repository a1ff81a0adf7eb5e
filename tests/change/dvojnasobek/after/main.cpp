// Dvojnasobek, after the edit: the same sum made twice, and the sum of 1 to
// n by a loop.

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
    return soucet(n) + soucet(n);
}

long long trojuhelnik(long long n)
{
    long long s = 0;
    for (long long k = 1; k <= n; k++) {
        s += k;
    }
    return s;
}

int main()
{
    std::printf("Prace dvakrat: %lld\n", prace(1000000));
    std::printf("Trojuhelnik: %lld\n", trojuhelnik(1000));
    return 0;
}
