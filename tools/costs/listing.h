// The names under which the tools know a program's declaration, and the
// declaration as JSON: what the harness prints for the report (--list).

#pragma once

#include <cstdio>
#include <string>

#include "costs.h"

namespace costs {

// "<program>/<call>": the computation's benchmark.
std::string benchmark_name(const Computation& computation);

// "growth/<program>/<routine>", with "/<first word of the input>" where the
// routine has more than one sweep: the sweep's benchmarks, less the size.
std::string family(const Program& program, const Sweep& sweep);

// "1", "log n", "n", "n log n", "n^2", "n^3", "phi^n",
// "2^n".
const char* class_name(Class growth);

// The whole declaration as one JSON document.
void print_list(const Program& program, std::FILE* out);

// The computation's call, ready to be made as its driver makes it: its
// input built (prepared_by) and put back (restored_by), then its arguments
// evaluated.
Call ready_call(const Computation& computation);

// The sweep's call at size n: its input of size n built, its arguments
// evaluated, then its input put back.
Call ready_call(const Sweep& sweep, std::int64_t n);

// The declaration, checked: a program with nothing to measure, a sweep
// without sizes or a comparison of a computation with itself stops here,
// with a message naming it.
const Program& declared_program();

}  // namespace costs
