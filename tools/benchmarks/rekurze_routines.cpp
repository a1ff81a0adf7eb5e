// rekurze's routines for the benchmarks: the program's own source, and
// access to the file-scope test array that its routines work on.

#include "routines.h"

#define main rekurze_main
#include "rekurze/main.cpp"
#undef main

namespace rekurze {

int* test_array()
{
    return a;
}

int capacity()
{
    return kapacita;
}

int element_count()
{
    return pocet;
}

void set_element_count(int count)
{
    pocet = count;
}

}  // namespace rekurze
