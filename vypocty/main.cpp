// vypocty: recursive and iterative integer routines, run once each on fixed
// arguments after the user agrees to start.
//
// The program is built for gprof (-pg, no optimisation, no inlining of the
// program's routines): the call counts of an "a" run are what it shows, so
// every recursion level below is a real call and every loop pass is made.
//
// Integers are 32-bit and wrap modulo 2^32 (35! is 0). The wrapping is
// spelled out in unsigned arithmetic by the two helpers below, which the
// compiler always folds into their caller, so they never appear in the
// profile.

#include <csignal>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <strings.h>
// The platform's case-insensitive comparison; here POSIX provides it. Only a
// zero result (equal once ASCII letters are folded) is relied on.
#define _stricmp strcasecmp  // NOLINT(cert-dcl37-c,cert-dcl51-cpp): the platform's name
#endif

// ---------------------------------------------------------------------------
// Wrapping arithmetic: the sum and product modulo 2^32, converted back to
// int. Written as expressions, not as helpers: at -O0 even an always-inlined
// helper stores its arguments to the stack and loads them back, a cost of
// the helper in every recursive call, not of the formulation.

#define SOUCET(x, y) (static_cast<int>(static_cast<unsigned>(x) + static_cast<unsigned>(y)))
#define SOUCIN(x, y) (static_cast<int>(static_cast<unsigned>(x) * static_cast<unsigned>(y)))

// ---------------------------------------------------------------------------
// Arithmetic routines. None checks its arguments: each states the domain its
// callers keep to.

// f! modulo 2^32, built on the way back out of f + 1 nested calls. f >= 0.
int faktorial(int f)
{
    if (f == 0) {
        return 1;
    }
    return SOUCIN(faktorial(f - 1), f);
}

// x! * p modulo 2^32, built on the way in; the recursive call is the last
// action and stays a real call. x >= 0; callers start with p = 1.
int faktorialOpt(int x, int p)
{
    if (x == 0) {
        return p;
    }
    return faktorialOpt(x - 1, SOUCIN(x, p));
}

// The n-th Fibonacci number (fib(1) = fib(2) = 1) modulo 2^32, recomputing
// every sub-result: 2 * F(n) - 1 calls in all. n >= 1.
int fib(int n)
{
    if (n == 1 || n == 2) {
        return 1;
    }
    int prvni = fib(n - 1);
    return SOUCET(prvni, fib(n - 2));
}

// a^b modulo 2^32 by b - 1 multiplications, one factor at a time; a itself
// for b <= 1.
int mocnenikladnym(int a, int b)
{
    int c = a;
    while (b > 1) {
        c = SOUCIN(c, a);
        b--;
    }
    return c;
}

// a^b for any sign of b: 1 for b = 0 (without calling mocnenikladnym), and
// 1 / a^(-b), truncated, for b < 0. b != INT_MIN, and a^(-b) mod 2^32 != 0.
int mocneni(int a, int b)
{
    if (b > 0) {
        return mocnenikladnym(a, b);
    }
    if (b < 0) {
        return 1 / mocnenikladnym(a, -b);
    }
    return 1;
}

// The a-th root of b by exactly 100 integer Newton steps, with no
// convergence test: k := (a - 1) * k / a + b / (k^(a - 1) * a). a >= 1, and
// no step may divide by zero.
int odmocneni(int a, int b)
{
    int k = b;
    for (int i = 0; i < 100; i++) {
        int t = SOUCIN(a - 1, k) / a;
        int d = SOUCIN(mocneni(k, a - 1), a);
        k = SOUCET(t, b / d);
    }
    return k;
}

// Euclid's greatest common divisor by remainders; gcd(a, 0) is a. The
// remainder takes the sign of the dividend. No step may be INT_MIN % -1.
int gcd(int a, int b)
{
    if (b == 0) {
        return a;
    }
    return gcd(b, a % b);
}

// ---------------------------------------------------------------------------
// Test sequence.

void startProgramu()
{
    putchar('\n');
    puts("\nStart programu testovaci aplikace.");
}

void konecProgramu()
{
    putchar('\n');
    puts("\nKonec programu testovaci aplikace.");
}

// A result, alone: the next message's leading line feed ends its line.
void Vypis(int v)
{
    printf("%i", v);
}

// Each message is written before its computation; the two factorials are run
// for their cost alone and never printed.
void manager()
{
    int v = 0;
    startProgramu();
    puts("\nVypocet Faktorialu rekurzi cisla 35");
    v = faktorial(35);  // NOLINT(clang-analyzer-deadcode.DeadStores): run for its cost
    puts("\nVypocet Faktorialu optimalizovaneho cisla 35");
    v = faktorialOpt(35, 1);  // NOLINT(clang-analyzer-deadcode.DeadStores): ditto
    puts("\nFibonaci cisla 10");
    v = fib(10);
    Vypis(v);
    puts("\nNejvetsi spolecny delitel cisel 9, 21");
    v = gcd(9, 21);
    Vypis(v);
    puts("\nMocnina cisla 5 na 3:");
    v = mocneni(5, 3);
    Vypis(v);
    puts("\nOdmocnina 2 z cisla 25:");
    v = odmocneni(2, 25);
    Vypis(v);
    konecProgramu();
}

// ---------------------------------------------------------------------------
// Driver: ask, read one word, run the sequence on "a" or "A".

// The answer is read into a buffer of ODPOVED_SIRKA characters and its
// terminator; the scanf width is made from the same constant.
#define ODPOVED_SIRKA 15
#define RETEZEC(x) #x
#define SIRKA(x) RETEZEC(x)

int main(int, char**)
{
    // A failed write must change nothing in the run, and a reader that goes
    // away must not kill it before the profile is written.
#ifdef SIGPIPE
    signal(SIGPIPE, SIG_IGN);
#endif
    // Each message must be out before its computation starts, also when
    // standard output is a pipe.
    setvbuf(stdout, nullptr, _IONBF, 0);

    char in[ODPOVED_SIRKA + 1] = "";
    puts("\nZacit testovat(a/n)?");
    // Skips leading white space and reads at most ODPOVED_SIRKA characters
    // of the first word; the rest of the input is never read. A longer word
    // is cut to its first ODPOVED_SIRKA characters, which are never just
    // "a", so it never starts the tests. No word at all leaves `in` empty.
    if (scanf("%" SIRKA(ODPOVED_SIRKA) "s", in) == 1 && _stricmp(in, "a") == 0) {
        manager();
    }
    return 0;
}
