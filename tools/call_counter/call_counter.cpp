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
bool measuring = false;     // depth and stack alone, without the record
bool overflowed = false;
void* recorded[kRecorded];
long entries[kRecorded];
bool entered_by[kRecorded][kRecorded];     // [callee][caller]
std::size_t known = 0;
std::size_t active[kDepth];
std::size_t depth = 0;
// The deepest the routines went since record_recursion(), and the stack
// they took: from the stack pointer of the first routine's caller down to
// the lowest stack pointer of a routine's frame, as each routine stands
// when it enters the hook (after its prologue has made its whole frame).
std::size_t deepest = 0;
char* stack_base = nullptr;
char* stack_lowest = nullptr;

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

// Marks in members the routines of routine's cycle: those it reaches by
// calls that reach it back (itself at least). False where the record
// overflowed or routine was never entered.
[[gnu::no_instrument_function]] bool cycle_of(void* routine, bool* members)
{
    std::size_t start = kRecorded;
    for (std::size_t k = 0; k < known; k++) {
        if (recorded[k] == routine) {
            start = k;
        }
    }
    if (overflowed || start == kRecorded) {
        return false;
    }
    static bool callees[kRecorded];
    static bool callers[kRecorded];
    for (std::size_t k = 0; k < kRecorded; k++) {
        callees[k] = callers[k] = false;
    }
    reach(start, callees, false);
    reach(start, callers, true);
    for (std::size_t k = 0; k < kRecorded; k++) {
        members[k] = callees[k] && callers[k];
    }
    return true;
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
    deepest = 0;
    stack_base = stack_lowest = nullptr;
    overflowed = false;
    recording = true;
    measuring = true;
}

[[gnu::no_instrument_function]] void record_depth()
{
    record_recursion();
    recording = false;
}

[[gnu::no_instrument_function]] long recursion_depth()
{
    return overflowed ? -1 : static_cast<long>(deepest);
}

[[gnu::no_instrument_function]] long recursion_stack_bytes()
{
    return stack_base == nullptr ? -1 : static_cast<long>(stack_base - stack_lowest);
}

[[gnu::no_instrument_function]] long recursion_calls(void* routine)
{
    static bool members[kRecorded];
    if (!cycle_of(routine, members)) {
        return -1;
    }
    long calls = 0;
    for (std::size_t k = 0; k < known; k++) {
        if (members[k]) {
            calls += entries[k];
        }
    }
    return calls;
}

[[gnu::no_instrument_function]] long other_entries(void* routine, void** others, long* counts,
                                                    unsigned long capacity)
{
    static bool members[kRecorded];
    if (!cycle_of(routine, members)) {
        return -1;
    }
    long found = 0;
    for (std::size_t k = 0; k < known; k++) {
        if (!members[k] && entries[k] > 0) {
            if (static_cast<unsigned long>(found) < capacity) {
                others[found] = recorded[k];
                counts[found] = entries[k];
            }
            found++;
        }
    }
    return found;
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
    if (measuring) {
        // This hook's frame lies right below the routine's: its saved frame
        // pointer, then the return address into the routine, whose stack
        // pointer is just above; the saved one is the routine's own frame
        // pointer, below its caller's saved frame pointer and return address.
        char* const frame = static_cast<char*>(__builtin_frame_address(0));
        char* const routine_stack = frame + 2 * sizeof(void*);
        if (depth == 0 && stack_base == nullptr) {
            stack_base = *reinterpret_cast<char**>(frame) + 2 * sizeof(void*);
            stack_lowest = routine_stack;
        }
        if (routine_stack < stack_lowest) {
            stack_lowest = routine_stack;
        }
        if (depth + 1 > deepest) {
            deepest = depth + 1;
        }
        if (!recording) {
            depth++;
            return;
        }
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
    if (measuring && depth > 0) {
        depth--;
    }
}
}
