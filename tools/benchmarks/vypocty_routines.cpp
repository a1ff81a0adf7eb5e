// vypocty's routines for the benchmarks: the program's own source.

#include "routines.h"

#define main vypocty_main
#include "vypocty/main.cpp"
#undef main
