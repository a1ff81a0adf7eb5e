// Kurz: the shapes of a first C++ course. A sum over an array written once
// as a recursive function template, against a loop; an insertion sort whose
// order is a comparison passed to it as a function pointer, ascending and
// descending; a countdown whose recursion goes through a global function
// pointer; a routine whose static counter makes each call do one pass more
// than the one before; a counter object with a member function; and the sum
// of a std::vector, which main builds.

#include <cstdio>
#include <vector>

const int kPocet = 1000;

int pole[kPocet];
int kSerazeni[kPocet];

// The sum of a[0..n), recursively, for any element type.
template <typename T> T soucet(const T* a, int n)
{
    if (n == 0) {
        return T{};
    }
    return a[n - 1] + soucet(a, n - 1);
}

int soucet_cyklem(const int* a, int n)
{
    int celkem = 0;
    for (int i = 0; i < n; i++) {
        celkem += a[i];
    }
    return celkem;
}

bool mensi(int a, int b)
{
    return a < b;
}

bool vetsi(int a, int b)
{
    return a > b;
}

// Insertion sort of a[0..n) in the order before gives.
void setrid(int* a, int n, bool (*before)(int, int))
{
    for (int i = 1; i < n; i++) {
        const int klic = a[i];
        int j = i - 1;
        while (j >= 0 && before(klic, a[j])) {
            a[j + 1] = a[j];
            j--;
        }
        a[j + 1] = klic;
    }
}

// A countdown whose every step is a call through dalsi.
int (*dalsi)(int) = nullptr;

int odpocet(int n)
{
    if (n == 0) {
        return 0;
    }
    return 1 + dalsi(n - 1);
}

// Each call makes one pass more than the call before: its first does one.
int prace(int n)
{
    static int volani = 0;
    volani++;
    int vysledek = 0;
    for (int k = 0; k < volani; k++) {
        for (int i = 0; i < n; i++) {
            vysledek += i % 7;
        }
    }
    return vysledek;
}

struct Citac {
    int stav = 0;
    int pricti(int kolik);
};

int Citac::pricti(int kolik)
{
    for (int i = 0; i < kolik; i++) {
        stav += i;
    }
    return stav;
}

Citac citac;

long long soucet_vektoru(const std::vector<int>& hodnoty)
{
    long long celkem = 0;
    for (int hodnota : hodnoty) {
        celkem += hodnota;
    }
    return celkem;
}

void napln(int* a, int n)
{
    for (int i = 0; i < n; i++) {
        a[i] = (i * 37) % 101;
    }
}

int main()
{
    std::puts("Kurz: soucet rekurzi a cyklem");
    napln(pole, kPocet);
    std::printf("soucet %d, cyklem %d\n", soucet<int>(pole, kPocet), soucet_cyklem(pole, kPocet));

    std::puts("Razeni vzestupne a sestupne");
    napln(kSerazeni, kPocet);
    setrid(kSerazeni, kPocet, mensi);
    std::printf("nejmensi %d, nejvetsi %d\n", kSerazeni[0], kSerazeni[kPocet - 1]);
    setrid(kSerazeni, kPocet, vetsi);
    std::printf("nejvetsi %d, nejmensi %d\n", kSerazeni[0], kSerazeni[kPocet - 1]);

    std::puts("Odpocet pres ukazatel na funkci");
    dalsi = odpocet;
    std::printf("odpocet %d\n", odpocet(100));

    std::puts("Prace, ktera roste s kazdym volanim");
    for (int k = 0; k < 3; k++) {
        std::printf("prace %d\n", prace(100));
    }

    std::puts("Citac");
    std::printf("citac %d\n", citac.pricti(10));

    std::puts("Vektor");
    std::vector<int> hodnoty;
    for (int i = 0; i < kPocet; i++) {
        hodnoty.push_back(pole[i]);
    }
    std::printf("soucet vektoru %lld\n", soucet_vektoru(hodnoty));
    std::puts("Konec");
    return 0;
}
