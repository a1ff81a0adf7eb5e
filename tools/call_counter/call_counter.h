// Counts how often chosen routines are entered, through the hooks that
// -finstrument-functions places at the entry of every compiled function.
// The routine tests build the programs' sources with it, so that a claim
// such as "fib(20) makes 13529 calls" is checked on the routine itself, and
// the growth sweeps count the recursions' calls at every size with it.

#pragma once

#include <initializer_list>

namespace call_counter {

// Starts counting the entries of the given routines (at most four), from zero.
void watch(std::initializer_list<void*> routines);

// Entries of routine since watch(); -1 when it is not watched.
long calls(void* routine);

// A routine's address, as the hooks see it.
template <typename Function> void* address(Function* function)
{
    return reinterpret_cast<void*>(function);
}

}  // namespace call_counter
