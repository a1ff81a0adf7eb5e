// The hooks run inside every instrumented call and so call nothing
// themselves but the probe they are given: a fixed table and a plain loop.

#include "call_counter.h"

#include <cstddef>

namespace {

constexpr std::size_t kSlots = 12;

struct Slot {
    void* routine;
    long calls;
    long at_first_entry;
};

Slot slots[kSlots];
long (*probe)() = nullptr;

// The record of a recursion: each routine entered, its entries, which
// routine entered which, and the routines active now. Fixed tables: the
// hooks allocate nothing.
constexpr std::size_t kRecorded = 128;
constexpr std::size_t kDepth = std::size_t{1} << 20;

bool recording = false;
bool overflowed = false;
void* recorded[kRecorded];
long entries[kRecorded];
bool entered_by[kRecorded][kRecorded];     // [callee][caller]
std::size_t known = 0;
std::size_t active[kDepth];
std::size_t depth = 0;

[[gnu::no_instrument_function]] std::size_t index_of(void* routine)
{
    for (std::size_t k = 0; k < known; k++) {
        if (recorded[k] == routine) {
            return k;
        }
    }
    if (known == kRecorded) {
        overflowed = true;
        return kRecorded;
    }
    recorded[known] = routine;
    entries[known] = 0;
    for (std::size_t k = 0; k < kRecorded; k++) {
        entered_by[known][k] = false;
        entered_by[k][known] = false;
    }
    return known++;
}

// Marks in seen every routine that from reaches by calls (with callers,
// every routine that reaches from).
[[gnu::no_instrument_function]] void reach(std::size_t from, bool* seen, bool callers)
{
    seen[from] = true;
    for (std::size_t next = 0; next < known; next++) {
        const bool arc = callers ? entered_by[from][next] : entered_by[next][from];
        if (arc && !seen[next]) {
            reach(next, seen, callers);
        }
    }
}

}  // namespace

namespace call_counter {

[[gnu::no_instrument_function]] void watch(std::initializer_list<void*> routines)
{
    std::size_t k = 0;
    for (void* routine : routines) {
        if (k < kSlots) {
            slots[k++] = Slot{routine, 0, -1};
        }
    }
    for (; k < kSlots; k++) {
        slots[k] = Slot{nullptr, 0, -1};
    }
}

[[gnu::no_instrument_function]] long calls(void* routine)
{
    for (const Slot& slot : slots) {
        if (slot.routine == routine) {
            return slot.calls;
        }
    }
    return -1;
}

[[gnu::no_instrument_function]] void record_at_first_entry(long (*recorder)())
{
    probe = recorder;
}

[[gnu::no_instrument_function]] long at_first_entry(void* routine)
{
    for (const Slot& slot : slots) {
        if (slot.routine == routine) {
            return slot.at_first_entry;
        }
    }
    return -1;
}

[[gnu::no_instrument_function]] void record_recursion()
{
    known = 0;
    depth = 0;
    overflowed = false;
    recording = true;
}

[[gnu::no_instrument_function]] long recursion_calls(void* routine)
{
    std::size_t start = kRecorded;
    for (std::size_t k = 0; k < known; k++) {
        if (recorded[k] == routine) {
            start = k;
        }
    }
    if (overflowed || start == kRecorded) {
        return -1;
    }
    // Its cycle: the routines it reaches by calls that reach it back.
    static bool callees[kRecorded];
    static bool callers[kRecorded];
    for (std::size_t k = 0; k < kRecorded; k++) {
        callees[k] = callers[k] = false;
    }
    reach(start, callees, false);
    reach(start, callers, true);
    long calls = 0;
    for (std::size_t k = 0; k < known; k++) {
        if (callees[k] && callers[k]) {
            calls += entries[k];
        }
    }
    return calls;
}

}  // namespace call_counter

extern "C" {

[[gnu::no_instrument_function]] void __cyg_profile_func_enter(void* routine, void*)
{
    for (Slot& slot : slots) {
        if (slot.routine != nullptr && slot.routine == routine) {
            if (slot.calls == 0 && probe != nullptr) {
                slot.at_first_entry = probe();
            }
            slot.calls++;
        }
    }
    if (recording) {
        const std::size_t k = index_of(routine);
        if (k == kRecorded) {
            return;
        }
        entries[k]++;
        if (depth > 0 && depth <= kDepth) {
            entered_by[k][active[depth - 1]] = true;
        }
        if (depth < kDepth) {
            active[depth] = k;
        } else {
            overflowed = true;
        }
        depth++;
    }
}

[[gnu::no_instrument_function]] void __cyg_profile_func_exit(void*, void*)
{
    if (recording && depth > 0) {
        depth--;
    }
}
}
