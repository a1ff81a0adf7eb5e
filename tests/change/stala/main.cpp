// Stala: a program the edit leaves as it is.

#include <cstdio>

int dvakrat(int n)
{
    return 2 * n;
}

int main()
{
    std::printf("%d\n", dvakrat(21));
    return 0;
}
