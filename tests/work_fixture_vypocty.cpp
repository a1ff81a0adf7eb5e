// vypocty's routines for the work fixture: the program's own source, in a
// file of its own, where its names hide nothing of rekurze's.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>

#define main vypocty_main
#include "vypocty/main.cpp"
#undef main
