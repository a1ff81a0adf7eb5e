// rekurze: the cost of two exchange sorts, next to the cost of generating
// their input, on a 20000-element array.
//
// The program is built for gprof (-pg, no optimisation, no inlining): the
// profile of a run, not its output, is the result. Every comparison and every
// pass below is therefore real work that must stay in the run, and no helper
// routine may be added, since it would show up in the call graph.

#include <csignal>
#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Test array. Static storage: 80,000 bytes, nothing on the stack or heap.

constexpr int kapacita = 20000;

static int pocet = kapacita;  // elements generated, listed and sorted
static int a[kapacita];       // the test array
static int n = 0;             // generation cursor; equals pocet after generujpole

// ---------------------------------------------------------------------------
// Routines.

// Fills a[0..pocet) with fresh draws of the unseeded rand(), one per element,
// in draw order. For every element the scan walks all positions up to the
// cursor: that quadratic scan is part of what the run measures, so it always
// runs in full, and only its last step may store (and only when the element
// does not already hold the draw). An equal value earlier in the array never
// causes a redraw.
void generujpole()
{
    n = 0;
    while (n < pocet) {
        // NOLINTNEXTLINE(cert-msc30-c,cert-msc50-cpp): the same unseeded draws on every run
        int prvek = rand() / 1000 + 1;
        for (int j = 0; j <= n; j++) {
            if (a[j] == prvek) {
                continue;
            }
            if (j == n) {
                a[n] = prvek;
            }
        }
        n++;
    }
}

// The parameter `a` of the listing and `n` of bubbleSort hide the file-scope
// array and cursor on purpose: these routines work only on what they are
// given.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"

// Writes the first pocet elements of `a` (the parameter, which hides the
// file-scope array) on one line: an empty line, 37 asterisks, then every
// element followed by " -- ". Kept for inspecting a sort; a run never calls it.
void VypisSetridenouPosloupnost(int* a)
{
    puts("\n*************************************");
    for (int j = 0; j < pocet; j++) {
        printf("%i -- ", a[j]);
    }
    putchar('\n');
}

// Sorts arr[0..n) into non-decreasing order. Pass j compares the n - j
// adjacent pairs at the front; the loop ends after the first pass without an
// exchange, which is always made. Strict comparison: equal neighbours stay.
void bubbleSort(int* arr, int n)
{
    bool swapped = true;
    int j = 0;
    while (swapped) {
        swapped = false;
        j++;
        for (int i = 0; i < n - j; i++) {
            if (arr[i] > arr[i + 1]) {
                int tmp = arr[i];
                arr[i] = arr[i + 1];
                arr[i + 1] = tmp;
                swapped = true;
            }
        }
    }
}

#pragma GCC diagnostic pop

// Sorts array[0..size) into non-increasing order in at most size / 2 cycles,
// each a forward pass (carrying the smallest value of the open range to its
// end) and a backward pass (carrying the largest to its start). Stops after
// the first cycle without an exchange, or at the cycle bound without a
// confirming cycle. Strict comparisons: equal neighbours stay.
void bubbleSortShakerSort(int* array, int size)
{
    for (int i = 0; i < size / 2; i++) {
        bool swapped = false;
        for (int j = i; j < size - i - 1; j++) {
            if (array[j] < array[j + 1]) {
                int tmp = array[j];
                array[j] = array[j + 1];
                array[j + 1] = tmp;
                swapped = true;
            }
        }
        for (int j = size - 2 - i; j > i; j--) {
            if (array[j] > array[j - 1]) {
                int tmp = array[j];
                array[j] = array[j - 1];
                array[j - 1] = tmp;
                swapped = true;
            }
        }
        if (!swapped) {
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Driver: announce each step, then do it. Arguments are ignored.

int main(int, char**)
{
    // A failed write must change nothing in the run, and a reader that goes
    // away must not kill it before the profile is written.
#ifdef SIGPIPE
    signal(SIGPIPE, SIG_IGN);
#endif
    // No message ends with a line feed, and each must be visible while the
    // step it announces runs: write every output call out at once.
    setvbuf(stdout, nullptr, _IONBF, 0);

    printf("\nUkazka efektivnosti rekurze na algoritmech trideni pro 20000 prvku pole.");
    printf("\nGeneruji pole.");
    generujpole();
    printf("\nPole setrideno pomoci BubleSortSlow.");
    bubbleSort(a, pocet);
    printf("\nGeneruji pole.");
    generujpole();
    printf("\nPole setrideno pomoci bubbleSortShakerSort.");
    bubbleSortShakerSort(a, pocet);
    return 0;
}
