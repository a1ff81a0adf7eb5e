// Parita: whether a number is even, by two routines that call each other
// (sudy asks lichy about n - 1, which asks sudy about n - 2, ...) and by
// the remainder after division by two, which costs the same for any n.

#include <cstdio>

int lichy(int n);

// 1 where n is even: n = 0 is, else n is even where n - 1 is odd.
int sudy(int n)
{
    if (n == 0) {
        return 1;
    }
    return lichy(n - 1);
}

// 1 where n is odd: n = 0 is not, else n is odd where n - 1 is even.
int lichy(int n)
{
    if (n == 0) {
        return 0;
    }
    return sudy(n - 1);
}

// 1 where n is even, from its remainder after division by two.
int zbytkem(int n)
{
    return n % 2 == 0 ? 1 : 0;
}

int main()
{
    const int cislo = 30000;
    std::printf("Parita cisla %d, vzajemnou rekurzi:\n%s\n", cislo,
                sudy(cislo) ? "sude" : "liche");
    std::printf("Parita cisla %d, zbytkem po deleni dvema:\n%s\n", cislo,
                zbytkem(cislo) ? "sude" : "liche");
    return 0;
}
