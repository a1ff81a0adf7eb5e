// Registration of the growth sweeps.

#pragma once

#include <benchmark/benchmark.h>

// "growth/<program>/<routine>[/<input>]", one benchmark per size.
void register_growth();
