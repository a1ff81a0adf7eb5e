// fibonaci's routines for the benchmarks: the program's own source.

#include "routines.h"

#define main fibonaci_main
#include "fibonaci/main.cpp"
#undef main
