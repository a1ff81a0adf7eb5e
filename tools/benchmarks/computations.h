// Registration of the benchmark groups of the harness.

#pragma once

#include <benchmark/benchmark.h>

// The computations the programs compare: "<program>/<call>".
void register_computations();
