// fibonaci: the 40th Fibonacci number, once by the defining recurrence and
// once by a loop, so that the profile can set 331160281 activations of the
// one against a single call of the other.
//
// The program is built for gprof (-pg, no optimisation, no inlining, no
// tail calls turned into jumps): every call of the recurrence is made at run
// time. Sums wrap modulo 2^32 (F(47) comes out negative); SOUCET below
// spells that out in unsigned arithmetic, in its caller's own code, so it
// never appears in the profile.

#include <csignal>
#include <cstdio>

// ---------------------------------------------------------------------------
// Wrapping arithmetic: the sum modulo 2^32, converted back to int. Written
// as an expression, not as a helper: at -O0 even an always-inlined helper
// stores its arguments to the stack and loads them back, and the recurrence
// would pay that in each of its 331 million activations, a cost of the
// helper, not of the formulation.

#define SOUCET(x, y) (static_cast<int>(static_cast<unsigned>(x) + static_cast<unsigned>(y)))

// ---------------------------------------------------------------------------
// Routines. The sequence counts from zero: F(0) = 0, F(1) = 1.

// F(to) by the recurrence, with nothing remembered between calls: 2 * F(to + 1)
// - 1 activations. The recurrence is defined for to >= 0 only; a negative
// argument would never reach a base case and would recurse until the stack
// overflows, so it is taken as the first base case and gives 0, as in
// Fibonacci_iteraci. That costs no comparison the recurrence did not make.
int Fibonacci_rekurzivne(int to)
{
    if (to <= 0) {
        return 0;
    }
    if (to == 1) {
        return 1;
    }
    int prvni = Fibonacci_rekurzivne(to - 1);
    return SOUCET(prvni, Fibonacci_rekurzivne(to - 2));
}

// F(to) by one loop of to - 1 passes that calls nothing; 0 for a negative
// argument, for which the loop does not run.
int Fibonacci_iteraci(int to)
{
    if (to == 0) {
        return 0;
    }
    if (to == 1) {
        return 1;
    }
    int last_last = 0;
    int last = 1;
    int result = 0;
    for (int i = 1; i < to; i++) {
        result = SOUCET(last_last, last);
        last_last = last;
        last = result;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Driver. Arguments are ignored; the 40 in the headings is fixed text.

int main(int, char**)
{
    // A failed write must change nothing in the run, and a reader that goes
    // away must not kill it before the profile is written.
#ifdef SIGPIPE
    signal(SIGPIPE, SIG_IGN);
#endif
    // The first heading must be visible while the recursion runs, also when
    // standard output is a pipe.
    setvbuf(stdout, nullptr, _IONBF, 0);

    int r = 0;
    int i = 0;
    int vstup = 40;

    puts("Rekurzivni vypocet fibonaciho cisla 40. clenu posloupnosti");
    r = Fibonacci_rekurzivne(vstup);
    printf("%i\n", r);
    puts("Iterativni vypocet fibonaciho cisla 40. clenu posloupnosti");
    i = Fibonacci_iteraci(vstup);
    printf("%i\n", i);
    return 0;
}
