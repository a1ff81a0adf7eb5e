// hanoi: the moves that carry 22 disks of the towers of Hanoi from one peg to
// another, counted once by the recursion and once by a loop over the moves.
// An example of a program added to the cost report: its folder holds this
// source and costs.cpp, and the build's list of programs names it.

#include <cstdio>

// The moves of `disky` disks from peg z to peg na over peg pres, by the
// recursion: 2^disky - 1 moves in 2^(disky + 1) - 1 calls.
int presun(int disky, int z, int na, int pres)
{
    if (disky == 0) {
        return 0;
    }
    int pred = presun(disky - 1, z, pres, na);
    return pred + 1 + presun(disky - 1, pres, na, z);
}

// The same moves in one call: move k (from 1) carries a disk from peg
// (k & (k - 1)) % 3 to peg ((k | (k - 1)) + 1) % 3.
int tahy(int disky)
{
    int pocet = 0;
    for (int tah = 1; tah < (1 << disky); tah++) {
        int z = (tah & (tah - 1)) % 3;
        int na = ((tah | (tah - 1)) + 1) % 3;
        if (z != na) {
            pocet++;
        }
    }
    return pocet;
}

int main(int, char**)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    puts("Hanojske veze, 22 disku, rekurzi:");
    printf("%i tahu\n", presun(22, 1, 3, 2));
    puts("Hanojske veze, 22 disku, cyklem:");
    printf("%i tahu\n", tahy(22));
    return 0;
}
