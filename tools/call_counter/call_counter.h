// Counts how often chosen routines are entered, through the hooks that
// -finstrument-functions places at the entry of every compiled function.
// The routine tests build the programs' sources with it, so that a claim
// such as "a recursion of n makes 2n + 1 calls" is checked on the routine itself, and
// the growth sweeps count the recursions' calls at every size with it.

#pragma once

#include <initializer_list>

namespace call_counter {

// Starts counting the entries of the given routines (at most twelve), from
// zero, and forgets what was recorded at their entries.
void watch(std::initializer_list<void*> routines);

// Entries of routine since watch(); -1 when it is not watched.
long calls(void* routine);

// From now on, at the first entry of each watched routine, records what
// probe returns (for example how much output is written by then); nullptr
// stops it. The probe is called from inside the hooks: it must not be
// instrumented itself ([[gnu::no_instrument_function]]).
void record_at_first_entry(long (*probe)());

// What the probe returned at the routine's first entry since watch(); -1
// when it has not been entered or nothing was recorded.
long at_first_entry(void* routine);

// Starts recording, from zero, every routine entered and which routine
// entered it, so that recursion_calls() can count a recursion whose
// routines call one another (at most kRecorded routines; the watched
// routines of watch() are counted as before).
void record_recursion();

// The entries, since record_recursion(), of routine and of every routine
// that calls it back, directly or through others (its cycle; a routine
// that calls only itself is its cycle alone); -1 where the record
// overflowed or routine was never entered.
long recursion_calls(void* routine);

// The routines entered since record_recursion() outside routine's cycle
// (those it calls that do not call it back, and what they call), each with
// its entries: up to capacity of them into others and counts, in the order
// they were first entered. Returns how many there are, or -1 where the
// record overflowed or routine was never entered.
long other_entries(void* routine, void** others, long* counts, unsigned long capacity);

// Starts measuring, from zero, the depth and stack of what is entered
// (recursion_depth(), recursion_stack_bytes()), without the record of
// record_recursion(): a few instructions in each hook.
void record_depth();

// The most routines active at once since record_recursion() (the first
// one's own call included); -1 where the record overflowed.
long recursion_depth();

// The stack the routines entered since record_recursion() took at their
// deepest, in bytes: from their first one's caller's stack pointer down to
// the lowest frame of one of them (each frame whole: its return address,
// saved registers and locals; what library code they call is not counted).
// The routines must keep a frame pointer, as at -O0; -1 where none was
// entered.
long recursion_stack_bytes();

// A routine's address, as the hooks see it.
template <typename Function> void* address(Function* function)
{
    return reinterpret_cast<void*>(function);
}

}  // namespace call_counter
